// SPDX-License-Identifier: Apache-2.0
// The shell's units and limits, defined once: angles in millionths of a degree as the records hold them.
#pragma once

#include <cstdint>
#include <limits>

namespace shell {

/// The host's records and the preferences count angles in millionths of a degree.
inline constexpr std::int32_t kMillionthsPerDegree = 1'000'000;
/// One whole turn, in degrees and in millionths of a degree; angles beyond it either way are refused.
inline constexpr std::int32_t kDegreesInTurn = 360;
inline constexpr std::int32_t kFullTurn = kDegreesInTurn * kMillionthsPerDegree;
inline constexpr double kDegreesPerTurn = kDegreesInTurn;
/// What AngleUnit reads: the host's code for degrees, the unit of the bar's angles.
inline constexpr int kAngleUnitDegrees = 11;

/// The angles the module holds in 32-bit millionths of a degree, in degrees: ±2147.483647.
inline constexpr double kMostHeldDegrees =
    static_cast<double>(std::numeric_limits<std::int32_t>::max()) / kMillionthsPerDegree;
inline constexpr double kLeastHeldDegrees = -kMostHeldDegrees;

/// An angle in millionths of a degree as degrees.
constexpr double DegreesOf(std::int32_t millionths) { return static_cast<double>(millionths) / kMillionthsPerDegree; }

}  // namespace shell
