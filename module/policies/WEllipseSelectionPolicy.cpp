// The selection policy: reading the active document's selection and changing it undoably.
#include <EllipseToolCore/WEllipseSelectionPolicy.h>

#include <optional>

#include <BaseToolCore/UndoLog.h>
#include <VgxCore/Application.h>
#include <datasource/SourceWatch.h>
#include <EllipseToolCore/WEllipseDataSource.h>

namespace {

// One ellipse replaced by a changed backup copy; the caller has checked all three and the kind.
// Shared by the apply loop, which runs it for every selected ellipse, and the public operation.
inline int ReplaceByChangedCopy(WEllipseDataSource& source, IQuilDocComponent* pDoc, WNodeHandle* pNode) {
  WNodeHandle* pCopy = OBJBackupObject(pDoc, pNode);
  if (pCopy == nullptr) {
    return 0;
  }
  auto* pRecord = static_cast<ELLPATH*>(GetObjectProp(pCopy, kEllipsePropId, nullptr));
  const int nMerged = pRecord != nullptr ? source.MergeChangedData(*pRecord) : 0;
  if (nMerged == 0) {
    OBJDeleteObject(pDoc, pCopy);
    return 0;
  }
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
    SetNodes(pSelection->GetSelectedNodes(0));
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
    for (WNodeHandle* pNode : nodes) {
      if (watch.Gone()) {
        break;
      }
      if (pNode != nullptr && GetObjectKind(pNode) == kObjectKindEllipse) {
        pSelection->NotifyNodeEdit(pNode, 0);
        nResult = ReplaceByChangedCopy(*pSource, pDoc, pNode);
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
  return ReplaceByChangedCopy(*pSource, pDoc, pNode);
}
