// SPDX-License-Identifier: Apache-2.0
// The selection policy: reading the active document's selection and changing it undoably.
#include <EllipseToolCore/WEllipseSelectionPolicy.h>

#include <cstring>
#include <optional>

#include <BaseToolCore/UndoLog.h>
#include <EllipseToolCore/WEllipseDataSource.h>
#include <VgxCore/Application.h>
#include <datasource/LifeWatch.h>
#include <datasource/MergePlan.h>

namespace {

enum class Outcome { kReplaced, kUnchanged, kKept };

// One ellipse replaced by a changed backup copy; the caller has checked the node and its kind.
// `Merge` is the data source's merge: the apply loop's plan, or MergeChangedData itself. A copy
// the merge left as it was is deleted: an edit that changes nothing replaces nothing.
// `BeforeReplace` runs before the first replacement of an apply.
template <class Merge, class BeforeReplace>
inline Outcome ReplaceByChangedCopy(IQuilDocComponent* pDoc, WNodeHandle* pNode, const etc_detail::LifeWatch& watch,
                                    Merge&& merge, BeforeReplace&& beforeReplace) {
  WNodeHandle* pCopy = OBJBackupObject(pDoc, pNode);
  if (pCopy == nullptr) {
    return Outcome::kKept;
  }
  auto* pRecord = static_cast<ELLPATH*>(GetObjectProp(pCopy, kEllipsePropId, nullptr));
  // Either host call may have had the framework destroy the data source: the copy then goes unused.
  if (pRecord == nullptr || watch.Gone()) {
    OBJDeleteObject(pDoc, pCopy);
    return Outcome::kKept;
  }
  const ELLPATH before = *pRecord;
  merge(*pRecord);
  if (std::memcmp(&before, pRecord, sizeof before) == 0) {
    OBJDeleteObject(pDoc, pCopy);
    return Outcome::kUnchanged;
  }
  beforeReplace();
  CreateDisplay(pDoc, pCopy, nullptr);
  LogObjectReplace(pDoc, pNode, pCopy);
  return Outcome::kReplaced;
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
  // The undo record of the edit as a whole comes with its first replacement, so that an edit
  // that changes no ellipse logs no undo step.
  bool bLogged = false;
  const auto logEdit = [pDoc, &bLogged] {
    if (!bLogged) {
      bLogged = true;
      LogPropertiesEdit(pDoc, 1);
    }
  };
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
      switch (ReplaceByChangedCopy(pDoc, pNode, watch, mergeInto, logEdit)) {
        case Outcome::kReplaced:
          nResult = 1;
          break;
        case Outcome::kKept:
          nResult = 0;
          break;
        case Outcome::kUnchanged:
          break;
      }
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
  const Outcome outcome = ReplaceByChangedCopy(
      pDoc, pNode, watch, [pSource](ELLPATH& r) { return pSource->MergeChangedData(r); }, [] {});
  return outcome == Outcome::kReplaced ? 1 : 0;
}
