// SPDX-License-Identifier: Apache-2.0
// 16-byte identifiers in the standard layout, compared over all 16 bytes.
#pragma once

#include <cstdint>
#include <cstring>

/// A 16-byte identifier: Data1, Data2 and Data3 little-endian, then eight bytes.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

/// Equal when all 16 bytes are equal.
inline bool operator==(const GUID& a, const GUID& b) noexcept { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

namespace TvoUtils {

/// The tool base's identifier type: a GUID by another name, compared over all 16 bytes.
struct Guid : GUID {
  constexpr Guid() noexcept : GUID{} {}
  constexpr Guid(const GUID& g) noexcept : GUID(g) {}  // NOLINT(google-explicit-constructor)
};
static_assert(sizeof(Guid) == 16);

}  // namespace TvoUtils
