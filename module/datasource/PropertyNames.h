// SPDX-License-Identifier: Apache-2.0
// The bound names of the data source's fourteen properties, in the property map's order. Apart from
// the exported class because the map, the notifications and the setters share them and a host
// reaches them only by name.
#pragma once

#include <TvoUtils/CString.h>

namespace etc_detail {

enum EProperty : int {
  kActiveEllipseType,
  kEllipseItemEnable,
  kEllipseTypeBlank,
  kPieTypeBlank,
  kArcTypeBlank,
  kClockwiseChecked,
  kClockwiseEnable,
  kStartingAngle,
  kStartingAngleBlank,
  kEndingAngle,
  kEndingAngleBlank,
  kMinStartingEndingAngle,
  kMaxStartingEndingAngle,
  kAngleUnit,
  kPropertyCount,
};

inline constexpr const wchar_t* kPropertyNames[kPropertyCount] = {
    L"ActiveEllipseType", L"EllipseItemEnable",      L"EllipseTypeBlank",       L"PieTypeBlank",       L"ArcTypeBlank",
    L"ClockwiseChecked",  L"ClockwiseEnable",        L"StartingAngle",          L"StartingAngleBlank", L"EndingAngle",
    L"EndingAngleBlank",  L"MinStartingEndingAngle", L"MaxStartingEndingAngle", L"AngleUnit",
};

/// The names as strings, built once, so that a notification costs no allocation.
const CString& PropertyName(int nProperty);

}  // namespace etc_detail
