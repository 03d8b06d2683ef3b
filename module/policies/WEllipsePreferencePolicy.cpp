// SPDX-License-Identifier: Apache-2.0
// The preference policy: the application's ellipse defaults as the data source's record.
#include <EllipseToolCore/WEllipsePreferencePolicy.h>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <VgxCore/Application.h>
#include <datasource/LifeWatch.h>

WEllipsePreferencePolicy::WEllipsePreferencePolicy() = default;
WEllipsePreferencePolicy::WEllipsePreferencePolicy(const WEllipsePreferencePolicy& other) = default;
WEllipsePreferencePolicy& WEllipsePreferencePolicy::operator=(const WEllipsePreferencePolicy& other) = default;
WEllipsePreferencePolicy::~WEllipsePreferencePolicy() = default;

WEllipseDataSourcePolicy* WEllipsePreferencePolicy::CreatePolicy() { return NewOrNull<WEllipsePreferencePolicy>(); }

EDataSourcePolicyType WEllipsePreferencePolicy::GetPolicyType() { return ePolicyPreference; }

int WEllipsePreferencePolicy::ReadFirst(WEllipseDataSource* pSource) {
  if (pSource == nullptr) {
    return 0;
  }
  // The host calls below may have the framework destroy the data source.
  const etc_detail::LifeWatch watch(*pSource);
  WPrefsApp* pPrefs = QUILGetAppInterface()->GetAppPreferences();
  if (pPrefs == nullptr) {
    return 0;
  }
  const ELLIPSEPREFS prefs = static_cast<WPrefsApp0*>(pPrefs)->GetEllipsePrefs();
  if (!watch.Gone()) {
    pSource->SetData(prefs, 1);
  }
  return 0;
}

int WEllipsePreferencePolicy::ReadNext(WEllipseDataSource* /*pSource*/) { return 0; }

int WEllipsePreferencePolicy::ApplyChanges(WEllipseDataSource* pSource) {
  if (pSource == nullptr) {
    return 1;
  }
  WPrefsApp* pPrefs = QUILGetAppInterface()->GetAppPreferences();
  if (pPrefs == nullptr) {
    return 1;
  }
  auto* pPrefs0 = static_cast<WPrefsApp0*>(pPrefs);
  // Read again, so that fields the user did not change keep what the application holds now.
  ELLIPSEPREFS prefs = pPrefs0->GetEllipsePrefs();
  if (pSource->MergeChangedData(prefs) != 0) {
    pPrefs0->SetEllipsePrefs(prefs);
  }
  return 1;
}
