// SPDX-License-Identifier: Apache-2.0
// Ellipse kinds, the angle unit, the two angle conventions and the numbering of the data source's
// flag sets.
#pragma once

#include <cstdint>

#include <EllipseToolCore/Export.h>
#include <VgxCore/Records.h>

/// The kind of an ellipse.
enum EEllipseType : std::int32_t {
  eEllipse = 0,  ///< a whole ellipse: starting and ending angles are equal
  eArc = 1,      ///< the angles differ and the shape is not a pie
  ePie = 2,      ///< the shape is a pie
};

/// Angles are signed 32-bit counts of millionths of a degree; this is one full turn.
inline constexpr std::int32_t kFullTurn = 360000000;
/// Millionths of a degree in one degree.
inline constexpr double kAngleScale = 1000000.0;

/// Changed flags, numbered from 1: the values the user changed since the last apply.
enum EChangedDataFlag : unsigned char {
  eChangedEllipseType = 1,
  eChangedClockwise = 2,
  eChangedStartingAngle = 3,
  eChangedEndingAngle = 4,
  eChangedMinAngle = 5,
  eChangedMaxAngle = 6,
};

/// Blank flags, numbered from 1: the values on which the objects read disagree.
enum EBlankDataFlag : unsigned char {
  eBlankEllipseType = 1,
  eBlankStartingAngle = 2,
  eBlankEndingAngle = 3,
};

/// (kFullTurn - a) % kFullTurn with a remainder that takes the sign of the dividend: turns an
/// object angle into a tool angle and back. Defined for every int32, including those where the
/// subtraction would overflow 32 bits.
constexpr std::int32_t MirrorAngle(std::int32_t a) noexcept {
  // Within one turn, the usual case when reading objects, the remainder is a subtraction.
  if (a >= 0 && a <= kFullTurn) {
    return a == 0 ? 0 : kFullTurn - a;
  }
  return static_cast<std::int32_t>((std::int64_t{kFullTurn} - a) % kFullTurn);
}

/// The kind of an object record: a pie when bPie is set, else an arc when the angles differ.
constexpr EEllipseType EllipseTypeOf(const ELLPATH& r) noexcept {
  if (r.bPie != 0) {
    return ePie;
  }
  return r.nStartAngle != r.nEndAngle ? eArc : eEllipse;
}

/// The kind of a preferences record: equal angles make an ellipse, whatever bArc holds.
constexpr EEllipseType EllipseTypeOf(const ELLIPSEPREFS& r) noexcept {
  if (r.nStartingAngle == r.nEndingAngle) {
    return eEllipse;
  }
  return r.bArc != 0 ? eArc : ePie;
}
