// SPDX-License-Identifier: Apache-2.0
// The selection policy: reading the active document's selection and changing it undoably.
#include <EllipseToolCore/WEllipseSelectionPolicy.h>

#include <optional>

#include <BaseToolCore/UndoLog.h>
#include <EllipseToolCore/WEllipseDataSource.h>
#include <VgxCore/Application.h>
#include <datasource/LifeWatch.h>
#include <datasource/MergePlan.h>

namespace {

// One ellipse replaced by a changed backup copy; the caller has checked the node and its kind.
// `Merge` is the data source's merge: the apply loop's plan, or MergeChangedData itself.
template <class Merge>
inline int ReplaceByChangedCopy(IQuilDocComponent* pDoc, WNodeHandle* pNode, const etc_detail::LifeWatch& watch,
                                Merge&& merge) {
  WNodeHandle* pCopy = OBJBackupObject(pDoc, pNode);
  if (pCopy == nullptr) {
    return 0;
  }
  auto* pRecord = static_cast<ELLPATH*>(GetObjectProp(pCopy, kEllipsePropId, nullptr));
  // Either host call may have had the framework destroy the data source: the copy then goes unused.
  if (pRecord == nullptr || watch.Gone()) {
    OBJDeleteObject(pDoc, pCopy);
    return 0;
  }
  const int nMerged = merge(*pRecord);
  CreateDisplay(pDoc, pCopy, nullptr);
  LogObjectReplace(pDoc, pNode, pCopy);
  return nMerged;
}

}  // namespace

WEllipseSelectionPolicy::WEllipseSelectionPolicy() = default;
WEllipseSelectionPolicy::WEllipseSelectionPolicy(const WEllipseSelectionPolicy& other) = default;
WEllipseSelectionPolicy& WEllipseSelectionPolicy::operator=(const WEllipseSelectionPolicy& other) = default;
WEllipseSelectionPolicy::~WEllipseSelectionPolicy() = default;

WEllipseDataSourcePolicy* WEllipseSelectionPolicy::CreatePolicy() { return NewOrNull<WEllipseSelectionPolicy>(); }

int WEllipseSelectionPolicy::IsValidSelectionForEllipseProp() {
  IQuilDocComponent* pDoc = QUILGetAppInterface()->GetActiveDocument();
  if (pDoc == nullptr) {
    return 0;
  }
  IQuilSelectionInfo* pInfo = pDoc->GetSelectionInfo();
  if (pInfo == nullptr) {
    return 0;
  }
  return pInfo->IsValidSelection();
}

EDataSourcePolicyType WEllipseSelectionPolicy::GetPolicyType() { return ePolicySelection; }

int WEllipseSelectionPolicy::ReadFirst(WEllipseDataSource* pSource) {
  // The host calls below may have the framework destroy the data source; the list is still taken,
  // and nothing is read into the data source then.
  std::optional<etc_detail::LifeWatch> watch;
  if (pSource != nullptr) {
    watch.emplace(*pSource);
  }
  IQuilDocComponent* pDoc = QUILGetAppInterface()->GetActiveDocument();
  IQuilSelection* pSelection = pDoc != nullptr ? pDoc->GetSelection() : nullptr;
  if (pSelection != nullptr) {
    // Takes the storage of the selection's vector, which is not needed afterwards.
    m_Nodes = pSelection->GetSelectedNodes(0);
  } else {
    m_Nodes.clear();
  }
  return WEllipseObjectPolicy::ReadFirst(watch && watch->Gone() ? nullptr : pSource);
}

int WEllipseSelectionPolicy::ApplyChanges(WEllipseDataSource* pSource) {
  int nResult = 1;
  if (pSource == nullptr) {
    return nResult;
  }
  IQuilDocComponent* pDoc = QUILGetAppInterface()->GetActiveDocument();
  if (pDoc == nullptr || IsValidSelectionForEllipseProp() == 0) {
    return nResult;
  }
  IQuilChangeBracket* pBracket = pDoc->GetChangeBracket();
  if (pBracket != nullptr) {
    pBracket->BeginChange();
  }
  LogPropertiesEdit(pDoc, 1);
  if (IQuilSelection* pSelection = pDoc->GetSelection()) {
    const std::vector<WNodeHandle*> nodes = pSelection->GetSelectedNodes(0);
    pSelection->NotifyEditStart();
    // A selection change raised from inside a replacement may end with the data source destroyed;
    // the ellipses not reached yet then stay as they are, and the bracket still closes.
    etc_detail::LifeWatch watch(*pSource);
    etc_detail::MergePlan merge(*pSource);
    const auto mergeInto = [&merge](ELLPATH& r) { return merge.Into(r); };
    for (WNodeHandle* pNode : nodes) {
      if (watch.Gone()) {
        break;
      }
      if (pNode == nullptr || GetObjectKind(pNode) != kObjectKindEllipse) {
        continue;
      }
      pSelection->NotifyNodeEdit(pNode, 0);
      nResult = ReplaceByChangedCopy(pDoc, pNode, watch, mergeInto);
    }
  }
  if (pBracket != nullptr) {
    pBracket->EndChange(0);
  }
  return nResult;
}

int WEllipseSelectionPolicy::ModifySelectedEllipseProperties(WEllipseDataSource* pSource, IQuilDocComponent* pDoc,
                                                             WNodeHandle* pNode) {
  if (pSource == nullptr || pDoc == nullptr || pNode == nullptr || GetObjectKind(pNode) != kObjectKindEllipse) {
    return 0;
  }
  const etc_detail::LifeWatch watch(*pSource);
  return ReplaceByChangedCopy(pDoc, pNode, watch, [pSource](ELLPATH& r) { return pSource->MergeChangedData(r); });
}
