// SPDX-License-Identifier: Apache-2.0
// The tool component: identity, the entry point, and the choice of policy on every selection change.
#include <tool/WEllipseToolCore.h>

#include <BaseToolCore/StateMachine.h>
#include <BaseToolCore/ToolDataSource.h>
#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipsePreferencePolicy.h>
#include <EllipseToolCore/WEllipseSelectionPolicy.h>
#include <TvoFrmWk/DataContext.h>
#include <VgxCore/Application.h>
#include <binding/EventSubscription.h>
#include <datasource/LifeWatch.h>

WEllipseToolCore::WEllipseToolCore() : AppEventListener(true) {}

WEllipseToolCore::~WEllipseToolCore() = default;

// The cast to ITavloCmn_Component comes before the conversion to void*: the class has two bases,
// and a caller can only turn the pointer back into the type it was stored as.
bool WEllipseToolCore::FindInterface(const GUID& id, void** out) {
  if (out == nullptr || !(id == ComponentInterfaceId)) {
    return false;
  }
  *out = static_cast<ITavloCmn_Component*>(this);
  return true;
}

std::int32_t WEllipseToolCore::InitComponent(std::int32_t /*nContext*/) { return 0; }
std::int32_t WEllipseToolCore::ExitComponent() { return 0; }
GUID WEllipseToolCore::GetComponentGuid() { return EllipseToolCoreId; }
CString WEllipseToolCore::GetComponentName() { return L"EllipseToolCore"; }
std::int32_t WEllipseToolCore::GetComponentFlags() { return 0; }

void WEllipseToolCore::InitEventMap() {
  if (!m_bEventMapInitialized) {
    SubscribeEvent<&WEllipseToolCore::OnSelectionChange>(L"SelectionChange", this);
  }
  m_bEventMapInitialized = true;
}

// Works as a decision table over tool state and selection validity, with the preference policy as
// the fallback when there is no state machine, no document or no friendly state.
void WEllipseToolCore::OnSelectionChange() {
  IQuilAppComponent* pApp = QUILGetAppInterface();
  IQuilFrameComponent* pFrame = pApp->GetFrame();
  DataContext* pContext = pFrame != nullptr ? pFrame->GetDataContext() : nullptr;
  WEllipseDataSource* pSource = GetEllipseDataSource(pContext);
  if (pSource == nullptr) {
    return;
  }
  // Installing notifies, and a listener may have the data source destroyed meanwhile.
  etc_detail::LifeWatch watch(*pSource);
  // Both lambdas hold the raw source pointer and a reference to the watch, so each asks the watch
  // first; one call may follow another that ended the source's life.
  const auto installPreference = [pSource, &watch] {
    if (!watch.Gone()) {
      pSource->SetDataSourcePolicy(WEllipsePreferencePolicy::CreatePolicy());
    }
  };
  const auto installSelection = [pSource, &watch] {
    if (!watch.Gone()) {
      pSource->SetDataSourcePolicy(WEllipseSelectionPolicy::CreatePolicy());
    }
  };

  IQuilStateMachine* pStateMachine = SMGetActiveStateMachine();
  IQuilDocComponent* pDoc = pApp->GetActiveDocument();
  // The null test on the document must stay ahead of IsFriendlyState, which receives it.
  if (pStateMachine == nullptr || pDoc == nullptr || WToolDataSourceBase::IsFriendlyState(pDoc) == 0) {
    installPreference();
  } else {
    const TvoUtils::Guid activeState = StateMachine::GetActiveStateIdentifier(nullptr, 0);
    IQuilSelectionInfo* pInfo = pDoc->GetSelectionInfo();
    const bool bValidSelection = pInfo != nullptr && pInfo->IsValidSelection() != 0;
    if (WToolDataSourceBase::IsValidPickState() != 0 && !bValidSelection) {
      installPreference();
    } else if ((WToolDataSourceBase::IsValidPickState() != 0 || activeState == SelectionFollowingStateId) &&
               bValidSelection) {
      installSelection();
    } else {
      // Reached when the tool is not picking, with either an invalid selection or a valid one
      // outside the following state.
      IQuilDocComponent* pActive = pApp->GetActiveDocument();
      IQuilSelectionInfo* pActiveInfo = pActive != nullptr ? pActive->GetSelectionInfo() : nullptr;
      const int nSelectionType = pActiveInfo != nullptr ? pActiveInfo->GetSelectionType() : 0;
      if (!bValidSelection) {
        installPreference();
      }
      // Not an else: an invalid selection of type 2 installs the preference policy and then the
      // selection policy, which stays. A valid selection of type 1 installs neither, so the
      // current policy remains.
      if (nSelectionType == 2) {
        installSelection();
      }
    }
  }
  // Runs even when no branch installed a policy.
  if (!watch.Gone()) {
    pSource->SetDataDirty(1);
  }
}

// The function-local static is initialised once even if threads race on the first call, and later
// calls return the same address.
ITavloCmn_Component* CreateQuilCoreComponent() {
  static WEllipseToolCore s_Component;
  return &s_Component;
}
