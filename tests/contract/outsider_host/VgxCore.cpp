// SPDX-License-Identifier: Apache-2.0
// The outsider host's graphics core: the application, one document with its nodes, selection,
// change bracket and undo, the object functions, and the preferences.
#include <algorithm>

#include "Outsider.h"

namespace outsider {

namespace {

// Compares addresses only and never looks into the node, so a handle this host did not make is
// simply not found.
bool Contains(const std::vector<Node*>& nodes, const WNodeHandle* node) {
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

class Frame final : public IQuilFrameComponent {
 public:
  DataContext* GetDataContext() override { return &TheWorld().frame; }
};

class App final : public IQuilAppComponent {
 public:
  IQuilDocComponent* GetActiveDocument() override { return TheWorld().pDocument; }
  IQuilFrameComponent* GetFrame() override { return &m_Frame; }
  WPrefsApp* GetAppPreferences() override { return &TheWorld().prefs; }

 private:
  Frame m_Frame;
};

}  // namespace

World& TheWorld() {
  // The World is made on the first call and never freed, so code that runs late, such as a
  // module's unload, can still reach it.
  static World* s_pWorld = [] {
    auto* world = new World;
    world->frame.m_strContextName = L"frame";
    // In order: arc set, direction clear, starting angle 0, ending angle 270000000. Angles are in
    // millionths of a degree, so a data source that starts on these shows 270.0.
    world->prefs.m_Prefs = ELLIPSEPREFS{1, 0, 0, 270000000};
    return world;
  }();
  return *s_pWorld;
}

Document::~Document() {
  for (Node* node : m_Nodes) {
    delete node;
  }
  for (Node* node : m_Backups) {
    Complain("a backup copy was neither put in the document nor deleted");
    delete node;
  }
  for (const UndoStep& step : m_Undo) {
    for (const Replacement& replacement : step.replacements) {
      // Only pOut is freed here, because pIn is still in m_Nodes or is the pOut of a later
      // replacement. With A replaced by B and then B by C, m_Nodes frees C and the undo steps free
      // A and B, each once.
      delete replacement.pOut;
    }
  }
}

Node* Document::AddEllipse(std::int32_t nStart, std::int32_t nEnd) {
  auto* node = new Node;
  node->m_pOwner = this;
  node->m_pRecord = reinterpret_cast<unsigned char*>(&node->record);
  node->record.ellpath.nStartAngle = nStart;
  node->record.ellpath.nEndAngle = nEnd;
  node->record.kind = 2;
  m_Nodes.push_back(node);
  return node;
}

bool Document::Holds(const WNodeHandle* node) const { return Contains(m_Nodes, node); }
bool Document::IsBackup(const WNodeHandle* node) const { return Contains(m_Backups, node); }

void Document::Undo() {
  UndoStep step = std::move(m_Undo.back());
  m_Undo.pop_back();
  // Newest first, so that chains unwind: after A to B and then B to C, C becomes B and then B
  // becomes A. The other order would find no B, delete it, and then put the deleted B in for C.
  for (auto it = step.replacements.rbegin(); it != step.replacements.rend(); ++it) {
    std::replace(m_Nodes.begin(), m_Nodes.end(), it->pIn, it->pOut);
    // The selection must follow before pIn is deleted, or it would keep a dangling pointer.
    std::replace(m_Selected.begin(), m_Selected.end(), it->pIn, it->pOut);
    delete it->pIn;
  }
}

int Document::NotifyEditStart() {
  ++m_nEditStarts;
  return 1;
}

int Document::NotifyNodeEdit(WNodeHandle* node, int nReserved) {
  if (nReserved != 0 || !Contains(m_Selected, node)) {
    Complain("NotifyNodeEdit of a node not selected, or not with 0");
  }
  return 1;
}

std::vector<WNodeHandle*> Document::GetSelectedNodes(int nReserved) {
  if (nReserved != 0) {
    Complain("GetSelectedNodes not with 0");
  }
  return std::vector<WNodeHandle*>(m_Selected.begin(), m_Selected.end());
}

void Document::BeginChange() {
  // Only the outermost call opens an undo step; nested brackets open no further one, so two begins
  // and two ends leave a single step.
  if (m_nBracket++ == 0) {
    m_Undo.emplace_back();
  }
}

void Document::EndChange(int nReserved) {
  // A refused call returns before the decrement, so the count cannot fall below zero.
  if (nReserved != 0 || m_nBracket == 0) {
    Complain("EndChange without a bracket, or not with 0");
    return;
  }
  --m_nBracket;
}

int Document::GetSelectionType() {
  // all_of is true for an empty range, so without this check an empty selection would count as 2,
  // all ellipses.
  if (m_Selected.empty()) {
    return 0;
  }
  return std::all_of(m_Selected.begin(), m_Selected.end(), [](const Node* node) { return node->record.kind == 2; }) ? 2
                                                                                                                    : 1;
}

int Document::IsValidSelection() {
  return std::any_of(m_Selected.begin(), m_Selected.end(), [](const Node* node) { return node->record.kind == 2; }) ? 1
                                                                                                                    : 0;
}

}  // namespace outsider

using outsider::Complain;
using outsider::Document;
using outsider::Node;

IQuilAppComponent* QUILGetAppInterface() {
  static outsider::App s_App;
  return &s_App;
}

void* GetObjectProp(WNodeHandle* node, unsigned int nPropId, unsigned int* pReserved) {
  if (node == nullptr || nPropId != 30 || pReserved != nullptr) {
    Complain("GetObjectProp without a node, or not for the ellipse record with null");
    return nullptr;
  }
  auto* pNode = static_cast<Node*>(node);
  // The pointer leads into the node itself, so a write through it changes the node; another kind
  // gives null without a complaint.
  return pNode->record.kind == 2 ? &pNode->record.ellpath : nullptr;
}

WNodeHandle* OBJBackupObject(IQuilDocComponent* doc, WNodeHandle* node) {
  auto* document = static_cast<Document*>(doc);
  if (!document->Holds(node)) {
    Complain("OBJBackupObject of a node not in the document");
    return nullptr;
  }
  auto* copy = new Node(*static_cast<Node*>(node));
  // The copied pointer still leads to the original's record; unless it is moved to the copy's own,
  // an edit of the copy through m_pRecord would change the original.
  copy->m_pRecord = reinterpret_cast<unsigned char*>(&copy->record);
  copy->bDisplayed = false;
  document->m_Backups.push_back(copy);
  return copy;
}

int OBJDeleteObject(IQuilDocComponent* doc, WNodeHandle* node) {
  auto* document = static_cast<Document*>(doc);
  auto it = std::find(document->m_Backups.begin(), document->m_Backups.end(), node);
  if (it == document->m_Backups.end()) {
    Complain("OBJDeleteObject of a node that is no backup copy outside the document");
    return 0;
  }
  delete *it;
  document->m_Backups.erase(it);
  return 1;
}

DISPOBJ* CreateDisplay(IQuilDocComponent* doc, WNodeHandle* node, TvoUtl::ITaskProgress* progress) {
  auto* document = static_cast<Document*>(doc);
  if (!document->IsBackup(node) || progress != nullptr) {
    Complain("CreateDisplay of a node that is no backup copy outside the document, or with progress");
    return nullptr;
  }
  // Null is the result on success too, so the flag is what shows that the call was accepted.
  static_cast<Node*>(node)->bDisplayed = true;
  return nullptr;
}

WPrefsApp0::~WPrefsApp0() = default;
ELLIPSEPREFS WPrefsApp0::GetEllipsePrefs() { return m_Prefs; }
void WPrefsApp0::SetEllipsePrefs(ELLIPSEPREFS prefs) { m_Prefs = prefs; }
