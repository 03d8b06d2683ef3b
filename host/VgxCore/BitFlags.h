// SPDX-License-Identifier: Apache-2.0
// A small set of flags numbered from 1, embedded by value.
#pragma once

#include <cstdint>

/// Flags 1 to n. The default set holds 32 flags. A number outside 1 to n is ignored by `SetFlag`
/// and reads as clear.
class WBitFlags {
 public:
  static constexpr unsigned kMaxFlags = 32;

  WBitFlags() noexcept = default;
  explicit WBitFlags(unsigned int nCount) noexcept : m_nCount(nCount < kMaxFlags ? nCount : kMaxFlags) {}

  void SetFlag(unsigned char nFlag, int bSet) noexcept {
    if (nFlag == 0 || nFlag > m_nCount) {
      return;
    }
    const std::uint32_t bit = std::uint32_t{1} << (nFlag - 1);
    m_nBits = bSet != 0 ? (m_nBits | bit) : (m_nBits & ~bit);
  }
  [[nodiscard]] int IsFlagSet(unsigned char nFlag) const noexcept {
    return nFlag != 0 && nFlag <= m_nCount && (m_nBits >> (nFlag - 1) & 1U) != 0 ? 1 : 0;
  }
  [[nodiscard]] int AnyFlagSet() const noexcept { return m_nBits != 0 ? 1 : 0; }
  [[nodiscard]] int AllFlagsSet() const noexcept { return m_nBits == Mask() ? 1 : 0; }
  void SetAllFlags() noexcept { m_nBits = Mask(); }
  void ClearAllFlags() noexcept { m_nBits = 0; }
  [[nodiscard]] unsigned int GetCount() const noexcept { return m_nCount; }

 private:
  [[nodiscard]] std::uint32_t Mask() const noexcept {
    return m_nCount >= kMaxFlags ? ~std::uint32_t{0} : (std::uint32_t{1} << m_nCount) - 1;
  }

  std::uint32_t m_nBits = 0;
  std::uint32_t m_nCount = kMaxFlags;
};
