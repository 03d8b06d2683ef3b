// SPDX-License-Identifier: Apache-2.0
// The graphics core's ellipse records: one object's geometry record and the application's defaults.
#pragma once

#include <cstddef>
#include <cstdint>

/// The property record of one ellipse object (20 bytes, little-endian). Angles are signed
/// millionths of a degree in the object convention; bytes 0 to 7 belong to the graphics core.
struct ELLPATH {
  std::uint8_t reserved[8];
  std::int32_t nStartAngle;
  std::int32_t nEndAngle;
  std::int32_t bPie;
};
static_assert(sizeof(ELLPATH) == 20);
static_assert(offsetof(ELLPATH, nStartAngle) == 8);
static_assert(offsetof(ELLPATH, nEndAngle) == 12);
static_assert(offsetof(ELLPATH, bPie) == 16);

/// The application's defaults for new ellipses (16 bytes, little-endian), tool convention.
struct ELLIPSEPREFS {
  std::int32_t bArc;
  std::int32_t bClockwise;
  std::int32_t nStartingAngle;
  std::int32_t nEndingAngle;
};
static_assert(sizeof(ELLIPSEPREFS) == 16);
static_assert(offsetof(ELLIPSEPREFS, bArc) == 0);
static_assert(offsetof(ELLIPSEPREFS, bClockwise) == 4);
static_assert(offsetof(ELLIPSEPREFS, nStartingAngle) == 8);
static_assert(offsetof(ELLIPSEPREFS, nEndingAngle) == 12);
