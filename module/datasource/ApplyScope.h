// SPDX-License-Identifier: Apache-2.0
// The applies in progress on this thread, one entry per data source being written: what the merges
// owe the data source once the apply has ended, and what was asked of it meanwhile. Apart from the
// exported class so that its layout stays the host's, and kept per thread, so that data sources
// used on different threads share nothing.
#pragma once

#include <datasource/LifeWatch.h>

class WEllipseDataSource;

namespace etc_detail {

/// One apply writing a data source's changed values into records, from its first merge to its
/// end. A merge that exchanges a record's angles for the clockwise direction leaves the data
/// source's own direction to the scope, which turns it once, at the end, so that every record of
/// the apply is exchanged on its own angles.
class ApplyScope {
 public:
  explicit ApplyScope(const WEllipseDataSource& source, bool bRunsTheApply = false) noexcept
      : m_Watch(source), m_pSource(&source), m_pPrev(s_pTop), m_bRunsTheApply(bRunsTheApply) {
    s_pTop = this;
  }
  ApplyScope(const ApplyScope&) = delete;
  ApplyScope& operator=(const ApplyScope&) = delete;
  ~ApplyScope() { s_pTop = m_pPrev; }

  /// The innermost scope of this thread on `pSource`, or null; cheap when none is open at all.
  static ApplyScope* Of(const WEllipseDataSource* pSource) noexcept { return Find(pSource, false); }
  /// The data source's own apply running on `pSource` on this thread, or null.
  static ApplyScope* RunningOn(const WEllipseDataSource* pSource) noexcept { return Find(pSource, true); }

  [[nodiscard]] bool SourceGone() const noexcept { return m_Watch.Gone(); }
  /// Whether this is the data source's own apply (which defers what is asked of it meanwhile),
  /// rather than a policy's apply loop called on its own.
  [[nodiscard]] bool RunsTheApply() const noexcept { return m_bRunsTheApply; }

  /// A record was exchanged for the clockwise direction: the data source's own angles are to be
  /// exchanged and its direction cleared once the apply has ended.
  bool m_bTurnOwed = false;
  /// A read asked for while the apply ran: listeners are told again once it has ended.
  bool m_bReadDeferred = false;
  /// Another apply asked for while this one ran: it runs once this one has ended.
  bool m_bApplyDeferred = false;

 private:
  static ApplyScope* Find(const WEllipseDataSource* pSource, bool bRunning) noexcept {
    for (ApplyScope* pScope = s_pTop; pScope != nullptr; pScope = pScope->m_pPrev) {
      if (pScope->m_pSource == pSource && !pScope->m_Watch.Gone() && (!bRunning || pScope->m_bRunsTheApply)) {
        return pScope;
      }
    }
    return nullptr;
  }

  LifeWatch m_Watch;
  const WEllipseDataSource* m_pSource;
  ApplyScope* m_pPrev;
  bool m_bRunsTheApply;
  static inline thread_local ApplyScope* s_pTop = nullptr;
};

}  // namespace etc_detail
