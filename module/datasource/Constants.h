// SPDX-License-Identifier: Apache-2.0
// Values the data source's files and their tests share, derived from the public angle unit: the
// angles of the shapes the data source makes, the widest angle a record holds, and how many passes
// an apply may take. Apart from the public headers, as no caller of the module needs them.
#pragma once

#include <cstdint>
#include <limits>

#include <EllipseToolCore/EllipseRecords.h>

namespace etc_detail {

/// The angle, tool convention, that both angles of a whole ellipse take when its type is set to
/// ellipse while its angles differ: a quarter turn.
inline constexpr std::int32_t kWholeEllipseToolAngle = kFullTurn / 4;
/// The same angle in the object convention.
inline constexpr std::int32_t kWholeEllipseObjectAngle = MirrorAngle(kWholeEllipseToolAngle);
/// The starting angle, tool convention, that an arc or pie made from equal angles takes.
inline constexpr std::int32_t kArcStartingAngle = 0;
/// The ending angle, tool convention, that an arc or pie made from equal angles takes: three
/// quarters of a turn from the starting angle.
inline constexpr std::int32_t kArcEndingAngle = kFullTurn / 4 * 3;

/// Millionths of a degree as the degrees the angle properties speak.
constexpr double ToDegrees(std::int32_t nMillionths) noexcept { return nMillionths / kAngleScale; }

/// The host's measurement-unit code of degrees, the unit of the angle properties ("AngleUnit").
inline constexpr int kAngleUnitDegrees = 11;

/// The widest angle, in degrees, that a signed 32-bit count of millionths holds.
inline constexpr double kMaxStorableDegrees = std::numeric_limits<std::int32_t>::max() / kAngleScale;

/// The passes after which an apply that every pass asks to run again ends with what the last pass
/// wrote, rather than never.
inline constexpr int kMaxApplyPasses = 8;

}  // namespace etc_detail
