// SPDX-License-Identifier: Apache-2.0
// Angles as the records hold them, in millionths of a degree, for the tables of cases; and the
// tool angles a data source shows, read back in the same unit.
#pragma once

#include <cmath>
#include <cstdint>

#include <EllipseToolCore/EllipseRecords.h>

namespace test_support {

inline constexpr std::int32_t k45 = kFullTurn / 8;
inline constexpr std::int32_t k90 = kFullTurn / 4;
inline constexpr std::int32_t k180 = kFullTurn / 2;
inline constexpr std::int32_t k270 = kFullTurn / 4 * 3;
inline constexpr std::int32_t k315 = kFullTurn / 8 * 7;
inline constexpr std::int32_t k360 = kFullTurn;

/// Degrees, as the getters give them, in millionths, rounded to the nearest.
inline std::int64_t Millionths(double degrees) { return std::llround(degrees * kAngleScale); }

}  // namespace test_support
