// SPDX-License-Identifier: Apache-2.0
// The outsider host's tool base: immediate mode and the tool's verdicts, the policy base (new
// policies start clean), the active state, and the undo records.
#include <algorithm>

#include "Outsider.h"

using outsider::Complain;
using outsider::Document;
using outsider::Node;
using outsider::TheWorld;

// Hands back the mode that was in force before the call, so a caller can keep it and pass it in
// again to restore it.
int WToolDataSourceBase::SetImmediateMode(int bImmediate) {
  const int bPrevious = m_bImmediateMode;
  m_bImmediateMode = bImmediate;
  return bPrevious;
}
int WToolDataSourceBase::IsValidPickState() { return TheWorld().bPickState ? 1 : 0; }
int WToolDataSourceBase::IsFriendlyState(IQuilDocComponent* doc) {
  if (doc == nullptr) {
    // A null document is only recorded; the answer still comes from the world's flag, because the
    // document is not consulted.
    Complain("IsFriendlyState without a document");
  }
  return TheWorld().bFriendly ? 1 : 0;
}

WBaseDataSource::WBaseDataSource() { m_bImmediateMode = 1; }
// A copy takes the mode over from the other source instead of starting at 1.
WBaseDataSource::WBaseDataSource(const WBaseDataSource& other) : WToolDataSourceBase(other) {}
WBaseDataSource::~WBaseDataSource() = default;

WBaseDataSourcePolicy::WBaseDataSourcePolicy() : m_bDataDirty(0) {}
// The base is not named here, so it is default-constructed and the copy starts with a reference
// count of 0, whatever the other policy's count is.
WBaseDataSourcePolicy::WBaseDataSourcePolicy(const WBaseDataSourcePolicy& other) : m_bDataDirty(other.m_bDataDirty) {}
WBaseDataSourcePolicy& WBaseDataSourcePolicy::operator=(const WBaseDataSourcePolicy& other) {
  m_bDataDirty = other.m_bDataDirty;
  return *this;
}
WBaseDataSourcePolicy::~WBaseDataSourcePolicy() = default;
int WBaseDataSourcePolicy::IsDataDirty() { return m_bDataDirty; }
void WBaseDataSourcePolicy::SetDataDirty(int bDirty) { m_bDataDirty = bDirty; }

// Decrements first, then decides: a count of 1 drops to 0 and deletes the object, while a count of
// 0 drops to -1, which is recorded and deletes nothing. The delete goes through T, whose
// destructor is virtual, so a derived policy is destroyed completely.
template <class T, int Tag>
unsigned long TvoUtils::solo_refcount_helper<T, Tag>::Release() {
  const std::int32_t nLeft = --this->m_nRefCount;
  if (nLeft < 0) {
    Complain("Release of a policy that holds no reference");
  }
  if (nLeft == 0) {
    delete static_cast<T*>(this);
  }
  return static_cast<unsigned long>(nLeft);
}
// The template's body is visible in this source alone, so this instantiation is what callers
// elsewhere link to.
template class TvoUtils::solo_refcount_helper<WBaseDataSourcePolicy, 0>;

TvoUtils::Guid StateMachine::GetActiveStateIdentifier(const IQuilViewComponent* view, int nReserved) {
  if (view != nullptr || nReserved != 0) {
    Complain("GetActiveStateIdentifier with a view or a nonzero int");
  }
  return TvoUtils::Guid{};
}

class IQuilStateMachine {};

IQuilStateMachine* SMGetActiveStateMachine() {
  static IQuilStateMachine s_Machine;
  return &s_Machine;
}

int LogPropertiesEdit(IQuilDocComponent* doc, int nKind) {
  auto* document = static_cast<Document*>(doc);
  if (document != TheWorld().pDocument || nKind != 1 || document->m_nBracket == 0) {
    Complain("LogPropertiesEdit outside a bracket of the active document, or not with 1");
    return 0;
  }
  document->m_Undo.back().bPropertiesEdit = true;
  return 1;
}

int LogObjectReplace(IQuilDocComponent* doc, WNodeHandle* node, WNodeHandle* replacement) {
  auto* document = static_cast<Document*>(doc);
  // The three tests guard the steps below: the undo list needs a last step, and the erase needs
  // the copy to be among the backups.
  if (document->m_nBracket == 0 || !document->Holds(node) || !document->IsBackup(replacement)) {
    Complain("LogObjectReplace outside a bracket, of a node not in the document, or by no backup copy");
    return 0;
  }
  auto* pIn = static_cast<Node*>(replacement);
  if (!pIn->bDisplayed) {
    Complain("LogObjectReplace of a copy whose display was not built");
  }
  auto* pOut = static_cast<Node*>(node);
  // Swapping pointers in place keeps order and selection: nodes {A, B} with A replaced by C become
  // {C, B}.
  std::replace(document->m_Nodes.begin(), document->m_Nodes.end(), pOut, pIn);
  std::replace(document->m_Selected.begin(), document->m_Selected.end(), pOut, pIn);
  document->m_Backups.erase(std::find(document->m_Backups.begin(), document->m_Backups.end(), pIn));
  // The node taken out is not freed; the undo step keeps its pointer.
  document->m_Undo.back().replacements.push_back({pOut, pIn});
  return 1;
}
