// SPDX-License-Identifier: Apache-2.0
// The apply-as-default commands, which write the application's ellipse defaults directly, and
// the document events that refresh the enabled states.
#include <EllipseToolCore/WEllipseDataSource.h>
#include <VgxCore/Application.h>
#include <binding/EventSubscription.h>
#include <datasource/Constants.h>
#include <datasource/PropertyNames.h>

namespace {

// Reads the defaults, lets `change` edit them and writes the whole record back; without a
// preferences object nothing is read or written.
template <class Change>
void RewriteEllipsePrefs(Change change) {
  WPrefsApp* pPrefs = QUILGetAppInterface()->GetAppPreferences();
  if (pPrefs == nullptr) {
    return;
  }
  // The cast is unchecked: it relies on the preferences object really being a WPrefsApp0.
  auto* pPrefs0 = static_cast<WPrefsApp0*>(pPrefs);
  ELLIPSEPREFS prefs = pPrefs0->GetEllipsePrefs();
  change(prefs);
  // Runs even when `change` returned early, in which case the record goes back as it was read.
  pPrefs0->SetEllipsePrefs(prefs);
}

}  // namespace

void WEllipseDataSource::OnEllipseTypeApplyAsDefault() {
  RewriteEllipsePrefs([this](ELLIPSEPREFS& prefs) {
    switch (m_eEllipseType) {
      case eEllipse:
        // Equal angles are what make a default a whole ellipse, so the starting angle gives way: 0
        // and 270 degrees become 270 and 270.
        prefs.nStartingAngle = prefs.nEndingAngle;
        prefs.bArc = 1;
        break;
      case eArc:
      case ePie:
        // Angles that already differ are kept. Equal ones would still describe a whole ellipse, so
        // they become 0 and three quarters of a turn.
        if (prefs.nStartingAngle == prefs.nEndingAngle) {
          prefs.nStartingAngle = etc_detail::kArcStartingAngle;
          prefs.nEndingAngle = etc_detail::kArcEndingAngle;
        }
        prefs.bArc = m_eEllipseType == eArc ? 1 : 0;
        break;
    }
  });
}

// Each call reads and writes the defaults separately, so the second works on what the first
// stored.
void WEllipseDataSource::OnStartingEndingAngleApplyAsDefault() {
  OnStartingAngleApplyAsDefault();
  OnEndingAngleApplyAsDefault();
}

void WEllipseDataSource::OnStartingAngleApplyAsDefault() {
  RewriteEllipsePrefs([this](ELLIPSEPREFS& prefs) {
    // Blank means the selected objects disagree, so the stored angle speaks for only one of them
    // and the default keeps its own.
    if (m_BlankFlags.IsFlagSet(eBlankStartingAngle) != 0) {
      return;
    }
    const std::int32_t a = m_nStartingAngle;
    if (prefs.nStartingAngle == prefs.nEndingAngle) {
      prefs.nEndingAngle = a;  // a whole ellipse stays whole
    } else if (a == prefs.nEndingAngle) {
      prefs.bArc = 0;
    }
    // Assigned last, because the comparisons above need the old starting angle.
    prefs.nStartingAngle = a;
  });
}

void WEllipseDataSource::OnEndingAngleApplyAsDefault() {
  RewriteEllipsePrefs([this](ELLIPSEPREFS& prefs) {
    if (m_BlankFlags.IsFlagSet(eBlankEndingAngle) != 0) {
      return;
    }
    const std::int32_t a = m_nEndingAngle;
    if (prefs.nStartingAngle == prefs.nEndingAngle) {
      // Mirrors the starting angle's case: both angles move together, so they stay equal.
      prefs.nStartingAngle = a;
    } else if (a == prefs.nStartingAngle) {
      prefs.bArc = 0;
    }
    prefs.nEndingAngle = a;
  });
}

void WEllipseDataSource::OnClockwiseApplyAsDefault() {
  RewriteEllipsePrefs([this](ELLIPSEPREFS& prefs) { prefs.bClockwise = m_bClockwise; });
}

void WEllipseDataSource::OnNewOrCloseDocument() {
  // A listener may destroy this data source during the first notification, so the second depends
  // on its result.
  if (Notify(etc_detail::kEllipseItemEnable)) {
    Notify(etc_detail::kClockwiseEnable);
  }
}

void WEllipseDataSource::InitEventMap() {
  // Without the flag a second call would subscribe the handler again for both events.
  if (!m_bEventMapInitialized) {
    SubscribeEvent<&WEllipseDataSource::OnNewOrCloseDocument>(L"NewDocument", this);
    SubscribeEvent<&WEllipseDataSource::OnNewOrCloseDocument>(L"CloseDocument", this);
  }
  m_bEventMapInitialized = true;
}
