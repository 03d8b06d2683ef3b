// SPDX-License-Identifier: Apache-2.0
// The life watch: tells code that called out of the module whether the data source it works on
// was destroyed meanwhile. Apart from the exported class so that its layout stays the host's, and
// kept per thread, so that data sources used on different threads share nothing.
#pragma once

#include <datasource/ValueWrites.h>

class WEllipseDataSource;

namespace etc_detail {

/// Counts, on this thread, a change of the module's to what a running read holds: a data source
/// destroyed or given another policy, an object policy's node list or cursor set. It is counted
/// with the value writes, so that a read loop whose write watch saw no write across a host call
/// knows that neither the values nor anything it holds changed inside the call.
inline void CountReadHoldChange() noexcept { CountValueWrite(); }

/// Tells whoever holds one whether the data source was destroyed meanwhile: a listener or a host
/// call may have the framework destroy it, and code that called out must then touch it no more.
/// Watches live on the stack of one thread, so they end in the reverse order they began,
/// whichever data source each one watches; a data source is destroyed on the thread that uses it.
class LifeWatch {
 public:
  explicit LifeWatch(const WEllipseDataSource& source) noexcept : m_pSource(&source), m_pPrev(s_pTop) { s_pTop = this; }
  LifeWatch(const LifeWatch&) = delete;
  LifeWatch& operator=(const LifeWatch&) = delete;
  ~LifeWatch() { s_pTop = m_pPrev; }

  [[nodiscard]] bool Gone() const noexcept { return m_pSource == nullptr; }

  /// Marks every watch of this thread on `pSource` as gone; called by the data source's destructor.
  static void SourceDestroyed(const WEllipseDataSource* pSource) noexcept {
    CountReadHoldChange();
    for (LifeWatch* pWatch = s_pTop; pWatch != nullptr; pWatch = pWatch->m_pPrev) {
      if (pWatch->m_pSource == pSource) {
        pWatch->m_pSource = nullptr;
      }
    }
  }

 private:
  const WEllipseDataSource* m_pSource;
  LifeWatch* m_pPrev;
  static inline thread_local LifeWatch* s_pTop = nullptr;
};

}  // namespace etc_detail
