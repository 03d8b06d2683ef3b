// SPDX-License-Identifier: Apache-2.0
// The stand-in document: nodes, the ordered selection and its verdicts, brackets, undo and redo.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <hostsim/Calls.h>
#include <hostsim/Events.h>

#include "DocumentImpl.h"

namespace hostsim {
namespace {

// Keeps one document's nodes, selection and history in step, with the Document methods passing
// their work to Document::Impl. A change runs inside a bracket: Begin opens it, OpenStep starts a
// step when something is logged, and the outermost End closes the step, pushes it on the undo
// stack and raises the pending event. Undo and Redo move a step between the two stacks and play
// its records backwards or forwards. Nodes are addressed by number, which is their index in
// m_Nodes plus one, and m_SelectedAt, m_RightEdges and the selection snapshots all rest on that
// numbering. A node out of the document is owned by the step that can bring it back.
const CString kSelectionChange = L"SelectionChange";

// Bytes the module must carry along untouched; distinct per node and document so that a copy
// made from the wrong node, or a byte lost on the way, shows in a comparison.
void FillPattern(std::uint8_t* bytes, std::size_t count, std::uint32_t seed) {
  // Unsigned arithmetic wraps, so the same seed gives the same bytes on each run. The top byte of
  // the state is taken because the low bits of such a generator repeat after a short period.
  std::uint32_t state = seed * 2654435761U + 0x9E3779B9U;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525U + 1013904223U;
    bytes[i] = static_cast<std::uint8_t>(state >> 24);
  }
}

// Takes the number and not the node, since the number may already lie past the end of the document
// when a node was taken out.
void NodeChanged(const Document::Impl& doc, int number) {
  if (DocumentObserver* observer = g_pDocumentObserver) {
    observer->NodeChanged(*doc.m_pOwner, number);
  }
}

void SelectionChanged(const Document::Impl& doc) {
  if (DocumentObserver* observer = g_pDocumentObserver) {
    observer->SelectionChanged(*doc.m_pOwner);
  }
}

// Whether the step added a node, which an undo takes away again.
bool Inserts(const Document::Impl::Step& step) {
  return std::any_of(step.records.begin(), step.records.end(), [](const Document::Impl::Record& record) {
    return record.kind == Document::Impl::Record::Kind::kInsert;
  });
}

// A removal is a step of its own, holding nothing but its "remove" records.
bool Removes(const Document::Impl::Step& step) {
  return !step.records.empty() && step.records.front().kind == Document::Impl::Record::Kind::kRemove;
}

}  // namespace

// Compares addresses and never reads through `doc`, so a pointer to a document already closed
// gives null instead of a read of freed memory.
Document* OpenDocument(const IQuilDocComponent* doc) {
  if (doc == nullptr) {
    return nullptr;
  }
  for (Document* open : Application::Instance().Documents()) {
    if (open == doc) {
      return open;
    }
  }
  return nullptr;
}

std::string Name(const IQuilDocComponent* doc) {
  if (doc == nullptr) {
    return "null";
  }
  const Document* open = OpenDocument(doc);
  return open != nullptr ? "doc" + std::to_string(open->Number()) : "an unknown document";
}

// Reads the node, which must therefore still exist and be a Node. Node 3 is "n3" in the active
// document and "doc1 n3" in document 1 when another is active; a backup of it is "copy of n3".
std::string Name(const WNodeHandle* node) {
  if (node == nullptr) {
    return "null";
  }
  const auto* object = static_cast<const Node*>(node);
  const std::string number = "n" + std::to_string(object->number);
  if (object->m_pOwner == nullptr) {
    return object->backupOf != nullptr ? "copy of " + number : "a loose node " + number;
  }
  const auto* doc = static_cast<const Document*>(object->m_pOwner);
  const std::string prefix = doc == Application::Instance().ActiveDocument() ? "" : Name(doc) + " ";
  // A node that was replaced keeps its owner and number, so only the look-up in Holds tells it
  // from the node now in its place. A removed node has no owner and was named above as a loose
  // one.
  return prefix + (doc->Internals().Holds(node) ? number : "replaced " + number);
}

// True for a copy that has not entered a document and was made in `doc`. LogObjectReplace clears
// `backupOf` and Swap sets the owner, so a copy stops being fresh once it is used.
bool IsFreshBackup(const WNodeHandle* node, const IQuilDocComponent* doc) {
  if (node == nullptr || node->m_pOwner != nullptr) {
    return false;
  }
  const Document* madeIn = static_cast<const Node*>(node)->backupOf;
  return madeIn != nullptr && madeIn == doc;
}

// Each node is freed from exactly one place: m_Nodes for those in the document, the undo steps for
// those replaced or removed, the redo steps for those an undo took out. A step still open counts
// as an undo step, as its changes are already in the document.
Document::Impl::~Impl() {
  for (Node* node : m_Nodes) {
    FreeNode(node);
  }
  if (m_bStepOpen) {
    FreeUndoStep(m_OpenStep);
  }
  for (Step& step : m_UndoSteps) {
    FreeUndoStep(step);
  }
  for (Step& step : m_RedoSteps) {
    FreeRedoStep(step);
  }
}

bool Document::Impl::Holds(const WNodeHandle* node) const {
  if (node == nullptr || node->m_pOwner != m_pOwner) {
    return false;
  }
  // The owner alone does not settle it, because a replaced node keeps its owner. The node must
  // also be the very one found under its number.
  return NodeAt(static_cast<const Node*>(node)->number) == node;
}

// Null means no faults: SetFaults erases an entry whose flags are all false, so an entry found
// here has at least one set.
const NodeFaults* Document::Impl::FindFaults(int number) const {
  const auto it = m_Faults.find(number);
  return it == m_Faults.end() ? nullptr : &it->second;
}

Node* Document::Impl::Append(ObjectKind kind, const Geometry& geometry, std::int32_t start, std::int32_t end,
                             bool pie) {
  // An insertion is undone by taking the last node away; a node added behind it outside the
  // history would make that another node, so the history goes.
  if (m_nInsertingSteps > 0) {
    // With node 5 inserted and node 6 appended, undoing the insertion would pop node 6. The count
    // covers the redo stack too, where redoing an insertion of node 5 behind an appended node 5
    // would give two nodes that number.
    ClearHistory();
  }
  return NewNode(kind, geometry, start, end, pie);
}

// Opens its own bracket, so it is one step when called alone and joins the outer step when a
// bracket is already open. The document owns the node returned.
Node* Document::Impl::Insert(ObjectKind kind, const Geometry& geometry, std::int32_t start, std::int32_t end,
                             bool pie) {
  Begin();
  Node* node = NewNode(kind, geometry, start, end, pie);
  // The step is opened before the selection is set, so that its `before` still holds the earlier
  // selection.
  OpenStep().records.push_back(Record{Record::Kind::kInsert, node->number, nullptr, node});
  SetSelection({node});
  m_bSelectionEventPending = true;
  End();
  return node;
}

bool Document::Impl::Remove(std::vector<int> numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  // Once sorted, checking the two ends is enough: the document's numbers run from 1 without gaps,
  // so whatever lies between two valid numbers is valid. For example {4, 2, 4} becomes {2, 4}, and
  // nodes 2 and 4 are looked up.
  if (numbers.empty() || NodeAt(numbers.front()) == nullptr || NodeAt(numbers.back()) == nullptr) {
    return false;
  }
  Begin();
  std::vector<Record>& records = OpenStep().records;
  records.reserve(numbers.size());
  for (const int number : numbers) {
    // The numbers and nodes are noted before anything is detached, since the removal renumbers the
    // nodes behind the first gap.
    records.push_back(Record{Record::Kind::kRemove, number, NodeAt(number), nullptr});
  }
  DetachRemoved(records);
  m_bSelectionEventPending = true;
  End();
  return true;
}

// The shared end of DetachRemoved and AttachRemoved, called once m_Nodes has its new order and the
// selection has been cleared. `from` is the index of the first node that moved. `through` is the
// index at which the reports to the observer stop, and may lie past the end: removing node 2 of 5
// reports numbers 2 to 5, so that the place of the old node 5 is redrawn too.
void Document::Impl::Renumber(std::size_t from, std::size_t through, const std::vector<Node*>& selection) {
  // The right edges behind the first moved node are taken again, as the nodes under them moved.
  m_RightEdges.resize(std::min(from, m_RightEdges.size()));
  for (std::size_t i = from; i < m_Nodes.size(); ++i) {
    m_Nodes[i]->number = static_cast<int>(i) + 1;
    PushRightEdge(*m_Nodes[i]);
  }
  m_SelectedAt.assign(m_Nodes.size(), kNotSelected);
  for (Node* node : selection) {
    // A node just taken out has no owner and drops out of the selection here; the others keep
    // their order and get their new positions.
    if (node->m_pOwner == m_pOwner) {
      m_SelectedAt[node->number - 1] = m_Selection.size();
      m_Selection.push_back(node);
      m_nSelectedEllipses += node->IsEllipse() ? 1 : 0;
    }
  }
  // The cached snapshot holds the old numbers, which now name other nodes.
  m_pCurrentSnapshot.reset();
  m_EditedNodes.clear();
  for (std::size_t i = from; i < through; ++i) {
    NodeChanged(*this, static_cast<int>(i) + 1);
  }
  SelectionChanged(*this);
}

void Document::Impl::DetachRemoved(const std::vector<Record>& records) {
  // The step's records are in ascending order of number.
  if (NeedsBefore()) {
    // Taken before the marks are cleared and the nodes renumbered, while the numbers still fit the
    // selection.
    m_pPendingBefore = CurrentSnapshot();
  }
  const std::vector<Node*> selection = m_Selection;
  // Must come before the nodes move, because the marks are found through the old numbers.
  ClearSelectionMarks();
  const std::size_t count = m_Nodes.size();
  const auto first = static_cast<std::size_t>(records.front().value) - 1;
  std::size_t kept = first;
  std::size_t next = 0;
  for (std::size_t i = first; i < count; ++i) {
    // Closes the gaps in one pass. Removing 2 and 4 of five nodes starts at index 1: node 3 moves
    // to index 1, node 5 to index 2, and `kept` ends at 3. The removed nodes keep their numbers,
    // which AttachRemoved needs to put them back.
    if (next < records.size() && static_cast<std::size_t>(records[next].value) == i + 1) {
      m_Nodes[i]->m_pOwner = nullptr;
      ++next;
    } else {
      m_Nodes[kept++] = m_Nodes[i];
    }
  }
  m_Nodes.resize(kept);
  Renumber(first, count, selection);
}

// The inverse of DetachRemoved. The nodes behind the first gap are set aside, then merged with the
// removed ones, which must come in ascending order of number.
void Document::Impl::AttachRemoved(const std::vector<Record>& records) {
  const std::vector<Node*> selection = m_Selection;
  ClearSelectionMarks();
  const auto first = static_cast<std::size_t>(records.front().value) - 1;
  std::vector<Node*> behind(m_Nodes.begin() + static_cast<std::ptrdiff_t>(first), m_Nodes.end());
  m_Nodes.resize(first);
  std::size_t from = 0;
  for (const Record& record : records) {
    // Fills up to the place before the removed node. With three nodes left of five and records 2
    // and 4, node 2 goes straight behind node 1, one node set aside follows, then node 4, and the
    // last one set aside is added after the loop.
    while (m_Nodes.size() + 1 < static_cast<std::size_t>(record.value)) {
      m_Nodes.push_back(behind[from++]);
    }
    record.before->m_pOwner = m_pOwner;
    m_Nodes.push_back(record.before);
  }
  m_Nodes.insert(m_Nodes.end(), behind.begin() + static_cast<std::ptrdiff_t>(from), behind.end());
  Renumber(first, m_Nodes.size(), selection);
}

// Makes the node at the end of the document without touching the history; Append and Insert decide
// what the history needs. The observer is told last, when the node, its selection mark and its
// right edge are all in place.
Node* Document::Impl::NewNode(ObjectKind kind, const Geometry& geometry, std::int32_t start, std::int32_t end,
                              bool pie) {
  auto* node = new Node{};
  ++Live().nodes;
  node->number = static_cast<int>(m_Nodes.size()) + 1;
  node->m_pOwner = m_pOwner;
  // The handle points into the node itself, so a copy of a node needs this pointer set anew, as
  // LogObjectReplace does.
  node->m_pRecord = reinterpret_cast<unsigned char*>(&node->record);
  ObjectRecord& record = node->record;
  // Node 3 of document 1 gets seed 1000006, and its three patterns use 1000006, 1000007 and
  // 1000008. The same field thus has a different seed in neighbouring nodes.
  const auto seed = static_cast<std::uint32_t>(m_nNumber) * 1000003U + static_cast<std::uint32_t>(node->number);
  if (kind == ObjectKind::kEllipse) {
    FillPattern(record.ellpath.reserved, sizeof record.ellpath.reserved, seed);
    record.ellpath.nStartAngle = start;
    record.ellpath.nEndAngle = end;
    record.ellpath.bPie = pie ? 1 : 0;
  }
  FillPattern(record.pad0, sizeof record.pad0, seed + 1);
  record.geometry = geometry;
  FillPattern(record.reserved, sizeof record.reserved, seed + 2);
  record.kind = static_cast<std::int32_t>(kind);
  m_Nodes.push_back(node);
  m_SelectedAt.push_back(kNotSelected);
  PushRightEdge(*node);
  NodeChanged(*this, node->number);
  return node;
}

// m_RightEdges[i] is the greatest edge among nodes 0 to i, so edges of 40, 100 and 70 are kept as
// 40, 100, 100. The last entry answers RightEdge, and taking the last node away needs just a pop.
void Document::Impl::PushRightEdge(const Node& node) {
  const double edge = node.record.geometry.cx + std::abs(node.record.geometry.rx);
  // The order of the arguments matters: std::max gives its first argument when the comparison is
  // false, so an edge that is NaN leaves the running maximum as it was.
  m_RightEdges.push_back(m_RightEdges.empty() ? std::max(-std::numeric_limits<double>::max(), edge)
                                              : std::max(m_RightEdges.back(), edge));
}

// Must run while the selected nodes still have the numbers under which they were marked. It leaves
// m_pCurrentSnapshot alone, so the caller has to reset or replace it.
void Document::Impl::ClearSelectionMarks() {
  for (const Node* node : m_Selection) {
    m_SelectedAt[node->number - 1] = kNotSelected;
  }
  m_Selection.clear();
  m_nSelectedEllipses = 0;
}

// Sets the selection and tells the observer, but raises no application event; that is left to the
// caller. m_SelectedAt maps a node's index to its position in m_Selection, which lets Swap replace
// a selected node without a search.
void Document::Impl::SetSelection(std::vector<Node*> nodes) {
  // The step being built must undo to the selection its bracket began with.
  if (NeedsBefore()) {
    m_pPendingBefore = CurrentSnapshot();
  }
  ClearSelectionMarks();
  std::size_t kept = 0;
  for (Node* node : nodes) {
    // Null, nodes not in this document and repeats are dropped without an error, so {b, a, b}
    // becomes {b, a}. The list is packed in place, as `kept` never runs ahead of the node being
    // read.
    if (!Holds(node) || m_SelectedAt[node->number - 1] != kNotSelected) {
      continue;
    }
    m_SelectedAt[node->number - 1] = kept;
    nodes[kept++] = node;
    m_nSelectedEllipses += node->IsEllipse() ? 1 : 0;
  }
  nodes.resize(kept);
  m_Selection = std::move(nodes);
  m_pCurrentSnapshot.reset();
  m_EditedNodes.clear();
  SelectionChanged(*this);
}

// Builds the list once and shares it until the selection changes, so that steps made under one
// selection share one vector. It holds numbers and not nodes, because a replacement takes over the
// number and the snapshot stays true. An empty selection gives an empty list, not null.
Document::Impl::Snapshot Document::Impl::CurrentSnapshot() {
  if (!m_pCurrentSnapshot) {
    auto numbers = std::make_shared<std::vector<int>>();
    numbers->reserve(m_Selection.size());
    for (const Node* node : m_Selection) {
      numbers->push_back(node->number);
    }
    m_pCurrentSnapshot = std::move(numbers);
  }
  return m_pCurrentSnapshot;
}

void Document::Impl::RestoreSelection(const Snapshot& snapshot) {
  // The same pointer means the same selection, and Swap has already put the current nodes into it,
  // so there is nothing to rebuild.
  if (!snapshot || snapshot == m_pCurrentSnapshot) {
    return;
  }
  ClearSelectionMarks();
  m_Selection.reserve(snapshot->size());
  for (const int number : *snapshot) {
    // The numbers are used unchecked: Undo and Redo must have brought back the nodes the snapshot
    // was taken with before they call this.
    Node* node = m_Nodes[number - 1];
    m_SelectedAt[number - 1] = m_Selection.size();
    m_Selection.push_back(node);
    m_nSelectedEllipses += node->IsEllipse() ? 1 : 0;
  }
  m_pCurrentSnapshot = snapshot;
  m_EditedNodes.clear();
  SelectionChanged(*this);
}

// Puts `in` at the place of `out` and returns whether that place was selected. `in` must already
// carry the same number. `out` keeps its owner and number and is not freed, since a step holds it
// for undo or redo.
bool Document::Impl::Swap(Node* out, Node* in) {
  const std::size_t index = static_cast<std::size_t>(out->number) - 1;
  m_Nodes[index] = in;
  in->m_pOwner = m_pOwner;
  // A replacement is a copy in the same place; one that is not has the edges after it taken again.
  if (in->record.geometry.cx != out->record.geometry.cx || in->record.geometry.rx != out->record.geometry.rx) {
    m_RightEdges.resize(index);
    for (std::size_t i = index; i < m_Nodes.size(); ++i) {
      PushRightEdge(*m_Nodes[i]);
    }
  }
  NodeChanged(*this, in->number);
  const std::size_t at = m_SelectedAt[index];
  if (at == kNotSelected) {
    return false;
  }
  m_Selection[at] = in;
  // The old node is subtracted first: it was counted if it is an ellipse, so the unsigned count
  // cannot go below zero.
  m_nSelectedEllipses = m_nSelectedEllipses - (out->IsEllipse() ? 1 : 0) + (in->IsEllipse() ? 1 : 0);
  return true;
}

// Nodes are deleted through here so that the count of live nodes, stepped up in NewNode, comes
// down with them.
void Document::Impl::FreeNode(Node* node) {
  delete node;
  --Live().nodes;
}

// Frees what a step on the undo stack owns: the nodes it took out of the document. The `after`
// nodes are in the document or are the `before` of a later step, and must not be freed here. The
// caller settles m_nHeldBytes.
void Document::Impl::FreeUndoStep(Step& step) {
  for (const Record& record : step.records) {
    if (record.kind == Record::Kind::kReplace || record.kind == Record::Kind::kRemove) {
      FreeNode(record.before);
    }
  }
  step.records.clear();
}

void Document::Impl::FreeRedoStep(Step& step) {
  // A removed node is back in the document while its step waits to be redone.
  for (const Record& record : step.records) {
    if (record.kind == Record::Kind::kReplace || record.kind == Record::Kind::kInsert) {
      FreeNode(record.after);
    }
  }
  step.records.clear();
}

void Document::Impl::ClearHistory() {
  for (Step& step : m_UndoSteps) {
    FreeUndoStep(step);
  }
  m_UndoSteps.clear();
  for (Step& step : m_RedoSteps) {
    FreeRedoStep(step);
  }
  m_RedoSteps.clear();
  m_nInsertingSteps = 0;
  m_nHeldBytes = 0;
  m_bTopMergeable = false;
}

std::size_t Document::Impl::StepBytes(const Step& step, bool redo) {
  // A replaced node is held by either stack; an inserted one only by the redo stack, while it is
  // out of the document.
  std::size_t bytes = sizeof(Step) + step.records.capacity() * sizeof(Record);
  for (const Record& record : step.records) {
    const bool held = record.kind == Record::Kind::kReplace || (redo && record.kind == Record::Kind::kInsert);
    bytes += held ? sizeof(Node) : 0;
  }
  // A snapshot is counted in full for each step that shares it, so that a step's cost does not
  // depend on its neighbours and can be subtracted again when the step goes.
  for (const Snapshot& snapshot : {step.before, step.after}) {
    if (snapshot) {
      bytes += sizeof(*snapshot) + snapshot->capacity() * sizeof(int);
    }
  }
  return bytes;
}

// The size is kept in the step, so that PopCounted takes off exactly what was added here. It is
// counted anew on each move between the stacks, as the nodes a step holds differ with the stack.
void Document::Impl::PushCounted(std::deque<Step>& stack, Step step, bool redo) {
  step.bytes = StepBytes(step, redo);
  m_nHeldBytes += step.bytes;
  stack.push_back(std::move(step));
}

Document::Impl::Step Document::Impl::PopCounted(std::deque<Step>& stack) {
  Step step = std::move(stack.back());
  stack.pop_back();
  m_nHeldBytes -= step.bytes;
  return step;
}

void Document::Impl::HoldToBudget() {
  const std::size_t budget = Application::Instance().UndoBudget();
  // With a budget of 1000 and three steps of 400, one is dropped and 800 remain. PushStep has
  // emptied the redo stack by now, so the bytes held belong to undo steps.
  while (budget != 0 && m_nHeldBytes > budget && m_UndoSteps.size() > 1) {
    Step& oldest = m_UndoSteps.front();
    m_nHeldBytes -= oldest.bytes;
    m_nInsertingSteps -= Inserts(oldest) ? 1 : 0;
    FreeUndoStep(oldest);
    m_UndoSteps.pop_front();
    ++m_nDroppedSteps;
  }
}

// Joins `step` to the top of the undo stack, or returns false with both unchanged. On success the
// step's nodes have passed to the top step or been freed, and its records are empty.
bool Document::Impl::MergeIntoTop(Step& step) {
  if (!m_bTopMergeable || step.mergeKey.empty() || m_UndoSteps.empty() ||
      m_UndoSteps.back().mergeKey != step.mergeKey) {
    return false;
  }
  Step& top = m_UndoSteps.back();
  // The same nodes: each step replaced the same set of node numbers, and nothing else was added.
  const auto replaced = [](const Step& s, std::vector<int>* numbers) {
    for (const Record& record : s.records) {
      if (record.kind == Record::Kind::kInsert || record.kind == Record::Kind::kRemove) {
        return false;
      }
      if (record.kind == Record::Kind::kReplace) {
        numbers->push_back(record.value);
      }
    }
    std::sort(numbers->begin(), numbers->end());
    numbers->erase(std::unique(numbers->begin(), numbers->end()), numbers->end());
    return true;
  };
  std::vector<int> topNumbers;
  std::vector<int> stepNumbers;
  if (!replaced(top, &topNumbers) || !replaced(step, &stepNumbers) || topNumbers != stepNumbers) {
    return false;
  }
  // The last replacement of each number in the top step, which the new step replaced in turn.
  std::unordered_map<int, std::size_t> latest;
  for (std::size_t i = 0; i < top.records.size(); ++i) {
    if (top.records[i].kind == Record::Kind::kReplace) {
      latest[top.records[i].value] = i;
    }
  }
  for (const Record& record : step.records) {
    if (record.kind != Record::Kind::kReplace) {
      continue;  // the top step already holds the run's properties edit
    }
    std::size_t& last = latest[record.value];
    // If the top step holds A to B for node 3 and the new one B to C, B is freed and the top step
    // becomes A to C.
    if (top.records[last].after == record.before) {
      // The intermediate node is in neither the document nor any other step: the run's undo
      // goes straight back to the node before the run.
      FreeNode(record.before);
      top.records[last].after = record.after;
    } else {
      // When the two replacements do not join end to end, the record is added behind the others,
      // and undo, running backwards, takes it first.
      top.records.push_back(record);
      last = top.records.size() - 1;
    }
  }
  // `before` stays that of the first step of the run, so the merged step spans the whole gesture.
  top.after = step.after;
  step.records.clear();
  return true;
}

void Document::Impl::PushStep(Step step) {
  // A new step ends what could be redone, whether it merges or not, as the redo steps hold nodes
  // that fit the state before it.
  for (Step& redo : m_RedoSteps) {
    m_nInsertingSteps -= Inserts(redo) ? 1 : 0;
    m_nHeldBytes -= redo.bytes;
    FreeRedoStep(redo);
  }
  m_RedoSteps.clear();
  if (MergeIntoTop(step)) {
    Step& top = m_UndoSteps.back();
    m_nHeldBytes -= top.bytes;
    // Counted again because a merge may have added records or changed the snapshot held.
    top.bytes = StepBytes(top, false);
    m_nHeldBytes += top.bytes;
  } else {
    const bool inserts = Inserts(step);
    m_nInsertingSteps += inserts ? 1 : 0;
    m_bTopMergeable = !step.mergeKey.empty() && !inserts;
    PushCounted(m_UndoSteps, std::move(step), false);
  }
  HoldToBudget();
}

// `node` must be the last one. If it is selected the whole selection is cleared, not just this
// node, and Undo then restores the one the step began with.
void Document::Impl::DetachLast(Node* node) {
  const bool selected = m_SelectedAt.back() != kNotSelected;
  if (selected) {
    ClearSelectionMarks();
    // Without this, RestoreSelection could find the cached snapshot equal to the one wanted and
    // leave the selection empty.
    m_pCurrentSnapshot.reset();
  }
  m_Nodes.pop_back();
  m_SelectedAt.pop_back();
  m_RightEdges.pop_back();
  node->m_pOwner = nullptr;
  m_EditedNodes.clear();
  NodeChanged(*this, node->number);
  if (selected) {
    SelectionChanged(*this);
  }
}

// The node comes back with the number it had, which fits because steps are redone in order and
// Append clears a history that holds insertions. It comes back unselected; RestoreSelection
// follows.
void Document::Impl::AttachLast(Node* node) {
  node->m_pOwner = m_pOwner;
  m_Nodes.push_back(node);
  m_SelectedAt.push_back(kNotSelected);
  PushRightEdge(*node);
  NodeChanged(*this, node->number);
}

void Document::Impl::Begin() {
  if (m_nDepth++ == 0) {
    m_pPendingBefore.reset();
    m_bSelectionEventPending = false;
    // The key is taken when the outermost bracket opens, so a key set while it is open applies
    // from the next bracket on.
    m_strBracketKey = m_strMergeKey;
  }
}

void Document::Impl::End() {
  // A close without an open bracket is ignored, and an inner close just lowers the depth.
  if (m_nDepth == 0 || --m_nDepth > 0) {
    return;
  }
  m_pPendingBefore.reset();
  // A bracket in which nothing was logged leaves no step behind, and the redo stack stays as it
  // was.
  if (m_bStepOpen) {
    m_OpenStep.after = CurrentSnapshot();
    m_OpenStep.mergeKey = std::move(m_strBracketKey);
    PushStep(std::exchange(m_OpenStep, Step{}));
    m_bStepOpen = false;
  }
  m_strBracketKey.clear();
  // The flag is cleared before the event goes out, so that no member is needed once handlers run.
  const bool raise = std::exchange(m_bSelectionEventPending, false);
  if (raise) {
    // Last: a handler may close this document.
    RaiseAppEvent(kSelectionChange);
  }
}

// Starts the step at the first record of a bracket. Callers that change nodes call it before the
// change. If the bracket opened with node 1 selected and node 2 was selected before the first
// record, `before` is the saved {1}.
Document::Impl::Step& Document::Impl::OpenStep() {
  if (!m_bStepOpen) {
    m_bStepOpen = true;
    m_OpenStep.before = m_pPendingBefore ? m_pPendingBefore : CurrentSnapshot();
    m_pPendingBefore.reset();
  }
  return m_OpenStep;
}

int Document::Impl::LogPropertiesEdit(int nKind) {
  // Without an open bracket the edit gets one of its own and becomes a step by itself.
  const bool implicit = m_nDepth == 0;
  if (implicit) {
    Begin();
  }
  Step& step = OpenStep();
  // An edit of the selection logs a replacement per selected node after this record: the step
  // takes at once the room its records would have grown to, instead of copying them as they come.
  if (step.records.empty()) {
    // With five nodes selected, six records are expected and room for eight is taken.
    step.records.reserve(std::bit_ceil(m_Selection.size() + 1));
  }
  step.records.push_back(Record{Record::Kind::kPropertiesEdit, nKind, nullptr, nullptr});
  if (implicit) {
    End();
  }
  return 1;
}

// Returns 0, with nothing changed, unless `node` is in this document and `replacement` is another
// node without an owner; a node that has already been in use as a replacement keeps its owner and
// is refused. On success the document owns the replacement and the step holds the old node.
int Document::Impl::LogObjectReplace(WNodeHandle* node, WNodeHandle* replacement) {
  if (!Holds(node) || replacement == nullptr || replacement == node || replacement->m_pOwner != nullptr) {
    return 0;
  }
  auto* out = static_cast<Node*>(node);
  auto* in = static_cast<Node*>(replacement);
  // The number is set before Swap, which reports it to the observer. The record pointer is set to
  // the node's own record, so a copy that hid its record shows it from now on.
  in->number = out->number;
  in->recordHidden = false;
  in->backupOf = nullptr;
  in->m_pRecord = reinterpret_cast<unsigned char*>(&in->record);
  const bool implicit = m_nDepth == 0;
  if (implicit) {
    Begin();
  }
  // Logged before the swap, so that the step is open before the document changes.
  OpenStep().records.push_back(Record{Record::Kind::kReplace, out->number, out, in});
  const bool selected = Swap(out, in);
  const bool raiseNow = selected && Application::Instance().SelectionEventsAtOnce();
  if (selected && !raiseNow) {
    m_bSelectionEventPending = true;
  }
  if (implicit) {
    End();
  }
  // Raised after the implicit bracket has closed, and from a local flag, since a handler may close
  // this document.
  if (raiseNow) {
    RaiseAppEvent(kSelectionChange);
  }
  return 1;
}

bool Document::Impl::Undo() {
  if (m_nDepth > 0 || m_UndoSteps.empty()) {
    return false;
  }
  Step step = PopCounted(m_UndoSteps);
  if (Removes(step)) {
    AttachRemoved(step.records);
  }
  // Backwards, because later records rest on earlier ones: when node 4 was inserted and then
  // replaced, the original must be swapped back in before DetachLast takes it away.
  for (auto it = step.records.rbegin(); it != step.records.rend(); ++it) {
    if (it->kind == Record::Kind::kReplace) {
      Swap(it->after, it->before);
    } else if (it->kind == Record::Kind::kInsert) {
      DetachLast(it->after);
    }
  }
  // After an undo the top step is no longer the latest event in the history, so the next step must
  // not merge into it.
  m_bTopMergeable = false;
  // After the nodes are back, since the snapshot's numbers are looked up in the document as it was
  // before the step.
  RestoreSelection(step.before);
  // The step is on the redo stack before the event, so a handler sees the finished undo.
  PushCounted(m_RedoSteps, std::move(step), true);
  RaiseAppEvent(kSelectionChange);
  return true;
}

bool Document::Impl::Redo() {
  if (m_nDepth > 0 || m_RedoSteps.empty()) {
    return false;
  }
  Step step = PopCounted(m_RedoSteps);
  if (Removes(step)) {
    DetachRemoved(step.records);
  }
  // Forwards, in the order logged: an inserted node has to be back before a later record can
  // replace it.
  for (const Record& record : step.records) {
    if (record.kind == Record::Kind::kReplace) {
      Swap(record.before, record.after);
    } else if (record.kind == Record::Kind::kInsert) {
      AttachLast(record.after);
    }
  }
  m_bTopMergeable = false;
  RestoreSelection(step.after);
  PushCounted(m_UndoSteps, std::move(step), false);
  RaiseAppEvent(kSelectionChange);
  return true;
}

// Counts afresh from both stacks instead of using m_nHeldBytes, which counts shared snapshots once
// per step. A step still open is not included.
std::size_t Document::Impl::UndoBytes() const {
  std::size_t bytes = 0;
  std::vector<const std::vector<int>*> snapshots;
  // A replaced node is held by either stack; an inserted one only by the redo stack and a
  // removed one only by the undo stack, while it is out of the document.
  const auto add = [&](const Step& step, bool redo) {
    bytes += sizeof(Step) + step.records.capacity() * sizeof(Record);
    for (const Record& record : step.records) {
      const bool held = record.kind == Record::Kind::kReplace || (redo && record.kind == Record::Kind::kInsert) ||
                        (!redo && record.kind == Record::Kind::kRemove);
      bytes += held ? sizeof(Node) : 0;
    }
    snapshots.push_back(step.before.get());
    snapshots.push_back(step.after.get());
  };
  for (const Step& step : m_UndoSteps) {
    add(step, false);
  }
  for (const Step& step : m_RedoSteps) {
    add(step, true);
  }
  // Steps share a snapshot while the selection stays the same; count each one once.
  std::sort(snapshots.begin(), snapshots.end());
  snapshots.erase(std::unique(snapshots.begin(), snapshots.end()), snapshots.end());
  for (const std::vector<int>* snapshot : snapshots) {
    if (snapshot != nullptr) {
      bytes += sizeof(*snapshot) + snapshot->capacity() * sizeof(int);
    }
  }
  return bytes;
}

// Names the records of the last closed step in the order logged; a step still open is not shown.
std::vector<std::string> Document::Impl::TopUndoStep() const {
  std::vector<std::string> names;
  if (m_UndoSteps.empty()) {
    return names;
  }
  for (const Record& record : m_UndoSteps.back().records) {
    switch (record.kind) {
      case Record::Kind::kPropertiesEdit:
        names.emplace_back("properties-edit");
        break;
      case Record::Kind::kReplace:
        names.push_back("replace " + std::to_string(record.value));
        break;
      case Record::Kind::kInsert:
        names.push_back("insert " + std::to_string(record.value));
        break;
      case Record::Kind::kRemove:
        names.push_back("remove " + std::to_string(record.value));
        break;
    }
  }
  return names;
}

// ---- Document ----

Document::Document(int number) : m_pImpl(std::make_unique<Impl>(this, number)) {}
// Defined here, where Impl is a complete type, as the unique_ptr needs to delete it.
Document::~Document() = default;

int Document::Number() const { return m_pImpl->m_nNumber; }

Node* Document::AddEllipse(std::int32_t start, std::int32_t end, bool pie, const Geometry& geometry) {
  return m_pImpl->Append(ObjectKind::kEllipse, geometry, start, end, pie);
}

Node* Document::AddRectangle(const Geometry& geometry) {
  return m_pImpl->Append(ObjectKind::kRectangle, geometry, 0, 0, false);
}

Node* Document::InsertEllipse(std::int32_t start, std::int32_t end, bool pie, const Geometry& geometry) {
  return m_pImpl->Insert(ObjectKind::kEllipse, geometry, start, end, pie);
}

Node* Document::InsertRectangle(const Geometry& geometry) {
  return m_pImpl->Insert(ObjectKind::kRectangle, geometry, 0, 0, false);
}

bool Document::Remove(std::vector<int> numbers) { return m_pImpl->Remove(std::move(numbers)); }

void Document::SetUndoMergeKey(std::string key) { m_pImpl->m_strMergeKey = std::move(key); }

const std::string& Document::UndoMergeKey() const { return m_pImpl->m_strMergeKey; }

const std::vector<Node*>& Document::Nodes() const { return m_pImpl->m_Nodes; }

double Document::RightEdge() const {
  // The last running maximum covers all nodes.
  return m_pImpl->m_RightEdges.empty() ? -std::numeric_limits<double>::max() : m_pImpl->m_RightEdges.back();
}

Node* Document::FindNode(int number) const { return m_pImpl->NodeAt(number); }

// Not a step of its own: undo does not take back a selection alone. The event goes out at once,
// even inside a bracket, and comes last because a handler may close the document.
void Document::Select(std::vector<Node*> nodes, bool raiseEvent) {
  m_pImpl->SetSelection(std::move(nodes));
  if (raiseEvent) {
    RaiseAppEvent(kSelectionChange);
  }
}

const std::vector<Node*>& Document::Selection() const { return m_pImpl->m_Selection; }

bool Document::Undo() { return m_pImpl->Undo(); }
bool Document::Redo() { return m_pImpl->Redo(); }
std::size_t Document::UndoCount() const { return m_pImpl->UndoCountValue(); }
std::size_t Document::RedoCount() const { return m_pImpl->RedoCountValue(); }
std::size_t Document::UndoBytes() const { return m_pImpl->UndoBytes(); }

std::size_t Document::DroppedUndoSteps() const { return m_pImpl->DroppedSteps(); }
std::vector<std::string> Document::TopUndoStep() const { return m_pImpl->TopUndoStep(); }
int Document::BracketDepth() const { return m_pImpl->m_nDepth; }
std::size_t Document::NotifyEditStartCount() const { return m_pImpl->m_nEditStarts; }
const std::vector<WNodeHandle*>& Document::EditedNodes() const { return m_pImpl->m_EditedNodes; }

void Document::SetFaults(int number, const NodeFaults& faults) {
  if (!faults.failBackup && !faults.copyWithoutRecord && !faults.noRecord) {
    m_pImpl->m_Faults.erase(number);
    return;
  }
  m_pImpl->m_Faults[number] = faults;
}

void Document::ClearFaults() { m_pImpl->m_Faults.clear(); }

IQuilSelection* Document::GetSelection() {
  ++Calls().GetSelection;
  Traced([] { return std::string("GetSelection()"); });
  // The call is counted and traced before the override is looked at, so a call answered with null
  // shows up as well.
  return Application::Instance().Overrides().selectionObject ? this : nullptr;
}

IQuilChangeBracket* Document::GetChangeBracket() {
  ++Calls().GetChangeBracket;
  Traced([] { return std::string("GetChangeBracket()"); });
  return this;
}

IQuilSelectionInfo* Document::GetSelectionInfo() {
  ++Calls().GetSelectionInfo;
  Traced([] { return std::string("GetSelectionInfo()"); });
  return Application::Instance().Overrides().selectionInfo ? this : nullptr;
}

int Document::NotifyEditStart() {
  ++Calls().NotifyEditStart;
  const auto call = [] { return std::string("NotifyEditStart()"); };
  Traced(call);
  RequireActive(this, call);
  ++m_pImpl->m_nEditStarts;
  m_pImpl->m_EditedNodes.clear();
  // The same room for the nodes of the edit.
  m_pImpl->m_EditedNodes.reserve(std::bit_ceil(m_pImpl->m_Selection.size()));
  return 1;
}

int Document::NotifyNodeEdit(WNodeHandle* node, int nReserved) {
  ++Calls().NotifyNodeEdit;
  Impl& impl = *m_pImpl;
  // Called once for every ellipse of an apply: the checks are tested first, and the call is named
  // only when a trace records it or a check fails, so that a large apply pays for no strings.
  if (Trace().on || !impl.m_bActive || nReserved != 0 || !impl.Holds(node)) {
    const auto call = [&] { return "NotifyNodeEdit(" + Name(node) + ", " + std::to_string(nReserved) + ")"; };
    Traced(call);
    RequireActive(this, call);
    Require(impl.Holds(node), call, "the node is not in the document");
    Require(nReserved == 0, call, "the second argument is not 0");
  }
  impl.m_EditedNodes.push_back(node);
  return 1;
}

std::vector<WNodeHandle*> Document::GetSelectedNodes(int nReserved) {
  ++Calls().GetSelectedNodes;
  const auto call = [&] { return "GetSelectedNodes(" + std::to_string(nReserved) + ")"; };
  Traced(call);
  RequireActive(this, call);
  Require(nReserved == 0, call, "the argument is not 0");
  const auto& selection = m_pImpl->m_Selection;
  // The caller gets a copy in selection order. Replacing nodes while walking it changes
  // m_Selection, but the copy goes on naming the old nodes.
  return std::vector<WNodeHandle*>(selection.begin(), selection.end());
}

int Document::GetSelectionType() {
  ++Calls().GetSelectionType;
  Traced([] { return std::string("GetSelectionType()"); });
  if (const auto& forced = Application::Instance().Overrides().selectionType) {
    return *forced;
  }
  const std::size_t selected = m_pImpl->m_Selection.size();
  if (selected == 0) {
    return 0;
  }
  // Uses the count kept by the selection methods and Swap, so no node is visited: three selected
  // nodes with two ellipses give 1.
  return m_pImpl->m_nSelectedEllipses == selected ? 2 : 1;
}

int Document::IsValidSelection() {
  ++Calls().IsValidSelection;
  Traced([] { return std::string("IsValidSelection()"); });
  // A forced verdict wins over the count, also when it is false.
  return Application::Instance().Overrides().validSelection.value_or(m_pImpl->m_nSelectedEllipses > 0) ? 1 : 0;
}

void Document::BeginChange() {
  ++Calls().BeginChange;
  const auto call = [] { return std::string("BeginChange()"); };
  Traced(call);
  RequireActive(this, call);
  m_pImpl->Begin();
}

// Unlike BeginChange, it does not require the document to be the active one.
void Document::EndChange(int nReserved) {
  ++Calls().EndChange;
  const auto call = [&] { return "EndChange(" + std::to_string(nReserved) + ")"; };
  Traced(call);
  Require(nReserved == 0, call, "the argument is not 0");
  // End runs only when a bracket is open, so an unmatched call leaves the depth at zero.
  if (Require(m_pImpl->m_nDepth > 0, call, "no change bracket is open")) {
    m_pImpl->End();
  }
}

}  // namespace hostsim
