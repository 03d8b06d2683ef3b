// SPDX-License-Identifier: Apache-2.0
// The kind change in progress on this thread: a kind picked on the bar, applied to objects each
// with its own angles. Apart from the exported class so that its layout stays the host's.
#pragma once

#include <datasource/LifeWatch.h>

class WEllipseDataSource;

namespace etc_detail {

/// Picking a kind gives the data source angles that suit the kind when the first object's do
/// not: equal ones for a whole ellipse, the default arc for an arc or a pie. Those angles are the
/// first object's business. While the kind is applied, each object keeps its own angles where
/// they suit the kind, and is given them only where they do not.
class KindChange {
 public:
  /// `bStarting`, `bEnding`: the angles that picking the kind itself changed, not the user.
  KindChange(const WEllipseDataSource& source, bool bStarting, bool bEnding) noexcept
      : m_Watch(source), m_pSource(&source), m_pPrev(s_pTop), m_bStarting(bStarting), m_bEnding(bEnding) {
    s_pTop = this;
  }
  KindChange(const KindChange&) = delete;
  KindChange& operator=(const KindChange&) = delete;
  ~KindChange() { s_pTop = m_pPrev; }

  /// The innermost kind change on `pSource` on this thread, or null.
  static const KindChange* Of(const WEllipseDataSource* pSource) noexcept {
    for (const KindChange* pChange = s_pTop; pChange != nullptr; pChange = pChange->m_pPrev) {
      if (pChange->m_pSource == pSource && !pChange->m_Watch.Gone()) {
        return pChange;
      }
    }
    return nullptr;
  }

  [[nodiscard]] bool SetStarting() const noexcept { return m_bStarting; }
  [[nodiscard]] bool SetEnding() const noexcept { return m_bEnding; }

 private:
  LifeWatch m_Watch;
  const WEllipseDataSource* m_pSource;
  KindChange* m_pPrev;
  bool m_bStarting;
  bool m_bEnding;
  static inline thread_local KindChange* s_pTop = nullptr;
};

}  // namespace etc_detail
