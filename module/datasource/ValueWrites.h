// SPDX-License-Identifier: Apache-2.0
// A count of the writes of data sources' kind, direction and angles on this thread. The apply
// loops' merge plan reuses one record's merge for the records alike after it only while the count
// stands, so every write of those values counts: they are written in one place, the data source's
// StoreValues, which counts. Apart from the exported class so that its layout stays the host's,
// and per thread, so that data sources used on different threads share nothing.
#pragma once

#include <cstdint>

namespace etc_detail {

/// This thread's count; its address stays the same for the thread's life.
inline std::uint64_t& ValueWrites() noexcept {
  static thread_local std::uint64_t s_nWrites = 0;
  return s_nWrites;
}

/// Called by the data source's one writer of its kind, direction and angles.
inline void CountValueWrite() noexcept { ++ValueWrites(); }

}  // namespace etc_detail
