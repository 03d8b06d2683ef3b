// SPDX-License-Identifier: Apache-2.0
// The shell's units and limits, defined once: angles in millionths of a degree as the records hold them.
#pragma once

#include <cstdint>

namespace shell {

/// The host's records and the preferences count angles in millionths of a degree.
inline constexpr std::int32_t kMillionthsPerDegree = 1'000'000;
/// One whole turn in millionths of a degree; angles beyond it either way are refused.
inline constexpr std::int32_t kFullTurn = 360 * kMillionthsPerDegree;
inline constexpr double kDegreesPerTurn = 360.0;
/// The host's measurement-unit code for degrees, which the bar's "AngleUnit" gives for its angles.
inline constexpr int kDegreesUnitCode = 11;

/// An angle in millionths of a degree as degrees.
constexpr double DegreesOf(std::int32_t millionths) { return static_cast<double>(millionths) / kMillionthsPerDegree; }

}  // namespace shell
