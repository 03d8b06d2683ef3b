// SPDX-License-Identifier: Apache-2.0
// The bound properties: getters that read lazily, setters that flag, apply and notify.
#include <cmath>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseDataSourcePolicy.h>
#include <VgxCore/Application.h>
#include <datasource/Constants.h>
#include <datasource/KindChange.h>
#include <datasource/LifeWatch.h>
#include <datasource/PropertyNames.h>

using namespace etc_detail;

namespace {

// Rounds half away from zero to the nearest millionth of a degree.
std::int32_t ToMillionths(double dDegrees) {
  const double dScaled = dDegrees * kAngleScale;
  return static_cast<std::int32_t>(dDegrees < 0 ? dScaled - 0.5 : dScaled + 0.5);
}

int IsDocumentOpen() { return QUILGetAppInterface()->GetActiveDocument() != nullptr ? 1 : 0; }

}  // namespace

CString WEllipseDataSource::GetActiveEllipseType() {
  if (!Refresh()) {
    return CString();
  }
  if (m_BlankFlags.IsFlagSet(eBlankEllipseType) != 0) {
    return CString();
  }
  switch (GetEllipseType()) {
    case eEllipse:
      return m_kstrEllipseType;
    case eArc:
      return m_kstrArcType;
    case ePie:
      return m_kstrPieType;
  }
  return CString();
}

void WEllipseDataSource::SetActiveEllipseType(const CString& strType) {
  // Each getter and setter below may end with this data source destroyed, by a host call inside
  // the read or by a listener.
  etc_detail::LifeWatch watch(*this);
  const int bPreviousMode = SetImmediateMode(0);
  EEllipseType eTarget;
  if (strType == m_kstrEllipseType) {
    eTarget = eEllipse;
  } else if (strType == m_kstrPieType) {
    eTarget = ePie;
  } else if (strType == m_kstrArcType) {
    eTarget = eArc;
  } else {
    SetImmediateMode(bPreviousMode);
    return;
  }
  if (!Refresh()) {
    return;
  }
  // The angle flags set before the kind is picked are the user's; those set below are the kind's.
  const bool bStartingBefore = m_ChangedFlags.IsFlagSet(eChangedStartingAngle) != 0;
  const bool bEndingBefore = m_ChangedFlags.IsFlagSet(eChangedEndingAngle) != 0;
  // A whole ellipse wants equal angles, an arc or a pie different ones.
  const bool bWhole = eTarget == eEllipse;
  if ((GetStartingAngle() == GetEndingAngle()) != bWhole) {
    SetStartingAngle(ToDegrees(bWhole ? kWholeEllipseToolAngle : kArcStartingAngle));
    if (watch.Gone()) {
      return;
    }
    SetEndingAngle(ToDegrees(bWhole ? kWholeEllipseToolAngle : kArcEndingAngle));
  }
  if (watch.Gone()) {
    return;
  }
  const KindChange change(*this, !bStartingBefore && m_ChangedFlags.IsFlagSet(eChangedStartingAngle) != 0,
                          !bEndingBefore && m_ChangedFlags.IsFlagSet(eChangedEndingAngle) != 0);
  // On while the kind is set, so that the kind and the angles above reach the policy in one apply.
  SetImmediateMode(1);
  SetEllipseType(eTarget);
  if (!watch.Gone()) {
    SetImmediateMode(bPreviousMode);
  }
}

EEllipseType WEllipseDataSource::GetEllipseType() {
  if (!Refresh()) {
    return eEllipse;
  }
  return m_eEllipseType;
}

void WEllipseDataSource::SetEllipseType(const EEllipseType& eType) {
  // A kind picked while the kind shows blank is an edit of every object, even when it is the kind
  // the first one happens to hold.
  if (eType == m_eEllipseType && m_BlankFlags.IsFlagSet(eBlankEllipseType) == 0) {
    return;
  }
  m_ChangedFlags.SetFlag(eChangedEllipseType, 1);
  StoreValues(eType, m_bClockwise, m_nStartingAngle, m_nEndingAngle);
  if (ApplyIfImmediate() && Notify(kClockwiseEnable)) {
    Notify(kActiveEllipseType);
  }
}

int WEllipseDataSource::GetEllipseItemEnable() {
  if (IsDocumentOpen() == 0) {
    return 0;
  }
  if (!Refresh()) {
    return 0;
  }
  return 1;
}

int WEllipseDataSource::GetEllipseTypeBlank() {
  if (!Refresh()) {
    return 0;
  }
  return m_BlankFlags.IsFlagSet(eBlankEllipseType);
}

// The three kind-blank properties are one state shown on three controls.
int WEllipseDataSource::GetPieTypeBlank() { return GetEllipseTypeBlank(); }

int WEllipseDataSource::GetArcTypeBlank() { return GetEllipseTypeBlank(); }

int WEllipseDataSource::GetClockwiseChecked() {
  if (!Refresh()) {
    return 0;
  }
  return m_bClockwise;
}

void WEllipseDataSource::SetClockwiseChecked(const int& bClockwise) {
  // No comparison: setting the same direction again still asks for the exchange on apply.
  m_ChangedFlags.SetFlag(eChangedClockwise, 1);
  StoreValues(m_eEllipseType, bClockwise, m_nStartingAngle, m_nEndingAngle);
  if (ApplyIfImmediate() && Notify(kClockwiseChecked) && Notify(kStartingAngle)) {
    Notify(kEndingAngle);
  }
}

int WEllipseDataSource::GetClockwiseEnable() {
  if (IsDocumentOpen() == 0) {
    return 0;
  }
  if (!Refresh()) {
    return 0;
  }
  // The first object's kind alone would let the order of selection decide: a whole ellipse
  // selected before a pie would leave the pie with no way to reverse. A blank kind means some
  // object differs from the first, so at least one is an arc or a pie.
  if (m_BlankFlags.IsFlagSet(eBlankEllipseType) != 0) {
    return 1;
  }
  return GetEllipseType() != eEllipse ? 1 : 0;
}

double WEllipseDataSource::GetStartingAngle() {
  if (!Refresh()) {
    return 0.0;
  }
  return ToDegrees(m_nStartingAngle);
}

void WEllipseDataSource::SetStartingAngle(const double& dAngle) { SetAngle(true, dAngle); }

int WEllipseDataSource::GetStartingAngleBlank() {
  if (!Refresh()) {
    return 0;
  }
  return m_BlankFlags.IsFlagSet(eBlankStartingAngle);
}

double WEllipseDataSource::GetEndingAngle() {
  if (!Refresh()) {
    return 0.0;
  }
  return ToDegrees(m_nEndingAngle);
}

void WEllipseDataSource::SetEndingAngle(const double& dAngle) { SetAngle(false, dAngle); }

int WEllipseDataSource::GetEndingAngleBlank() {
  if (!Refresh()) {
    return 0;
  }
  return m_BlankFlags.IsFlagSet(eBlankEndingAngle);
}

void WEllipseDataSource::SetAngle(bool bStarting, double dAngle) {
  if (std::isnan(dAngle)) {
    return;
  }
  double v = dAngle;
  if (m_dMinStartingEndingAngle > v) {
    v = m_dMinStartingEndingAngle;
  } else if (v > m_dMaxStartingEndingAngle) {
    v = m_dMaxStartingEndingAngle;
  }
  // Limits may be set wider than the storage; the conversion must never overflow.
  if (v > kMaxStorableDegrees) {
    v = kMaxStorableDegrees;
  } else if (v < -kMaxStorableDegrees) {
    v = -kMaxStorableDegrees;
  }
  const std::int32_t n = ToMillionths(v);
  // A value typed while the field shows blank is an edit of every object, even when it is the
  // value the first one happens to hold; only a value equal to the one shown changes nothing.
  const std::int32_t nStored = bStarting ? m_nStartingAngle : m_nEndingAngle;
  if (n == nStored && m_BlankFlags.IsFlagSet(bStarting ? eBlankStartingAngle : eBlankEndingAngle) == 0) {
    return;
  }
  m_ChangedFlags.SetFlag(bStarting ? eChangedStartingAngle : eChangedEndingAngle, 1);
  StoreValues(m_eEllipseType, m_bClockwise, bStarting ? n : m_nStartingAngle, bStarting ? m_nEndingAngle : n);
  if (ApplyIfImmediate()) {
    Notify(bStarting ? kStartingAngle : kEndingAngle);
  }
}

double WEllipseDataSource::GetMinStartingEndingAngle() {
  if (!Refresh()) {
    return 0.0;
  }
  return m_dMinStartingEndingAngle;
}

void WEllipseDataSource::SetMinStartingEndingAngle(const double& dLimit) {
  SetLimit(m_dMinStartingEndingAngle, eChangedMinAngle, dLimit, kMinStartingEndingAngle);
}

double WEllipseDataSource::GetMaxStartingEndingAngle() {
  if (!Refresh()) {
    return 0.0;
  }
  return m_dMaxStartingEndingAngle;
}

void WEllipseDataSource::SetMaxStartingEndingAngle(const double& dLimit) {
  SetLimit(m_dMaxStartingEndingAngle, eChangedMaxAngle, dLimit, kMaxStartingEndingAngle);
}

void WEllipseDataSource::SetLimit(double& dLimit, unsigned char nFlag, double dValue, int nProperty) {
  if (std::isnan(dValue) || dValue == dLimit) {
    return;
  }
  m_ChangedFlags.SetFlag(nFlag, 1);
  dLimit = dValue;
  if (ApplyIfImmediate()) {
    Notify(nProperty);
  }
}

int WEllipseDataSource::GetAngleUnit() {
  if (!Refresh()) {
    return 0;
  }
  return kAngleUnitDegrees;
}

void WEllipseDataSource::CopyFrom(WEllipseDataSource* pOther) {
  if (pOther == nullptr) {
    return;
  }
  using Step = void (*)(WEllipseDataSource & self, WEllipseDataSource & other);
  // The limits come last, so the angles are clamped by the limits this data source had.
  static constexpr Step kSteps[] = {
      [](WEllipseDataSource& self, WEllipseDataSource& other) { self.SetEllipseType(other.GetEllipseType()); },
      [](WEllipseDataSource& self, WEllipseDataSource& other) {
        self.SetClockwiseChecked(other.GetClockwiseChecked());
      },
      [](WEllipseDataSource& self, WEllipseDataSource& other) { self.SetStartingAngle(other.GetStartingAngle()); },
      [](WEllipseDataSource& self, WEllipseDataSource& other) { self.SetEndingAngle(other.GetEndingAngle()); },
      [](WEllipseDataSource& self, WEllipseDataSource& other) {
        self.SetMinStartingEndingAngle(other.GetMinStartingEndingAngle());
      },
      [](WEllipseDataSource& self, WEllipseDataSource& other) {
        self.SetMaxStartingEndingAngle(other.GetMaxStartingEndingAngle());
      },
  };
  try {
    // Each getter and setter may end with either data source destroyed.
    etc_detail::LifeWatch watch(*this);
    etc_detail::LifeWatch otherWatch(*pOther);
    const int bPreviousMode = SetImmediateMode(0);
    for (Step step : kSteps) {
      step(*this, *pOther);
      if (watch.Gone() || otherWatch.Gone()) {
        return;
      }
    }
    SetImmediateMode(bPreviousMode);
  } catch (...) {
    // The copy stops where it failed; the mode stays off, as the copy had set it.
  }
}
