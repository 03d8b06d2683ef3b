// SPDX-License-Identifier: Apache-2.0
// The reversals begun by a merge outside any apply and still pending on this thread. Apart from
// the exported class so that its layout stays the host's, and per thread, so that data sources
// used on different threads share nothing.
#pragma once

#include <new>

class WEllipseDataSource;

namespace etc_detail {

/// A merge outside any apply that reverses a record exchanges the data source's own angles at
/// once and sets both angle flags, so that the pair it holds is the reversed one. The records
/// merged after it are still to be reversed each on its own angles: only the angles the user
/// changed are written into them. This remembers which those are, until the data source's values
/// are written again or its direction and angle flags no longer say so.
class PendingReversal {
 public:
  /// Which angles, as the data source now holds them, the user had changed before the reversal.
  struct Written {
    bool bStarting = false;
    bool bEnding = false;
  };

  /// The reversal pending on `pSource`, or null; cheap when none is pending at all.
  static const Written* Of(const WEllipseDataSource* pSource) noexcept {
    for (const Entry* pEntry = s_pHead; pEntry != nullptr; pEntry = pEntry->pNext) {
      if (pEntry->pSource == pSource) {
        return &pEntry->written;
      }
    }
    return nullptr;
  }

  /// When no memory is left the reversal is not remembered, and later records take the pair.
  static void Begin(const WEllipseDataSource* pSource, Written written) noexcept {
    End(pSource);
    if (auto* pEntry = new (std::nothrow) Entry{pSource, written, s_pHead}) {
      s_pHead = pEntry;
    }
  }

  /// Called by every write of the data source's values and by its destructor.
  static void End(const WEllipseDataSource* pSource) noexcept {
    for (Entry** ppEntry = &s_pHead; *ppEntry != nullptr; ppEntry = &(*ppEntry)->pNext) {
      if ((*ppEntry)->pSource == pSource) {
        Entry* pGone = *ppEntry;
        *ppEntry = pGone->pNext;
        delete pGone;
        return;
      }
    }
  }

 private:
  struct Entry {
    const WEllipseDataSource* pSource;
    Written written;
    Entry* pNext;
  };
  // A plain pointer: an object with a destructor kept per thread would keep the module loaded
  // after it is closed. Every entry ends with its data source, which ends before the module.
  static inline thread_local Entry* s_pHead = nullptr;
};

}  // namespace etc_detail
