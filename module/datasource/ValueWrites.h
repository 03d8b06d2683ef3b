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

/// Tells a loop that calls out of the module whether a write was counted meanwhile. Each watch
/// keeps its own flag on the loop's stack, where a check after every host call costs one compare:
/// the count is a thread-local, which a shared library reaches through a call. Watches end in the
/// reverse order they began, on the thread that made them.
class WriteWatch {
 public:
  WriteWatch() noexcept : m_pPrev(s_pTop) { s_pTop = this; }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;
  ~WriteWatch() { s_pTop = m_pPrev; }

  /// True when a write was counted on this thread since the watch began or was last reset.
  [[nodiscard]] bool Written() const noexcept { return m_bWritten; }
  void Reset() noexcept { m_bWritten = false; }

  static void NoteWrite() noexcept {
    for (WriteWatch* pWatch = s_pTop; pWatch != nullptr; pWatch = pWatch->m_pPrev) {
      pWatch->m_bWritten = true;
    }
  }

 private:
  bool m_bWritten = false;
  WriteWatch* m_pPrev;
  static inline thread_local WriteWatch* s_pTop = nullptr;
};

/// Called by the data source's one writer of its kind, direction and angles.
inline void CountValueWrite() noexcept {
  ++ValueWrites();
  WriteWatch::NoteWrite();
}

}  // namespace etc_detail
