// SPDX-License-Identifier: Apache-2.0
// The applies in progress on this thread, one entry per data source being written: what the merges
// owe the data source once the apply has ended, and what was asked of it meanwhile. Apart from the
// exported class so that its layout stays the host's, and kept per thread, so that data sources
// used on different threads share nothing.
#pragma once

#include <cstdint>

#include <EllipseToolCore/EllipseRecords.h>
#include <VgxCore/Records.h>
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

  /// A record as a merge left it. The records of one apply are compared as a read compares
  /// them, so that once the apply has ended the blank flags say where the objects disagree now.
  void Merged(const ELLPATH& r) noexcept {
    const EEllipseType eType = EllipseTypeOf(r);
    const std::int32_t nStarting = MirrorAngle(r.nEndAngle);
    const std::int32_t nEnding = MirrorAngle(r.nStartAngle);
    if (!m_bMerged) {
      m_bMerged = true;
      m_eFirstType = eType;
      m_nFirstStarting = nStarting;
      m_nFirstEnding = nEnding;
      return;
    }
    m_bTypeDiffers = m_bTypeDiffers || eType != m_eFirstType;
    m_bStartingDiffers = m_bStartingDiffers || nStarting != m_nFirstStarting;
    m_bEndingDiffers = m_bEndingDiffers || nEnding != m_nFirstEnding;
  }
  [[nodiscard]] bool AnyMerged() const noexcept { return m_bMerged; }
  /// Whether the first record merged reads as these values (tool convention).
  [[nodiscard]] bool FirstReadsAs(EEllipseType eType, std::int32_t nStarting, std::int32_t nEnding) const noexcept {
    return m_eFirstType == eType && m_nFirstStarting == nStarting && m_nFirstEnding == nEnding;
  }
  [[nodiscard]] bool TypeDiffers() const noexcept { return m_bTypeDiffers; }
  [[nodiscard]] bool StartingDiffers() const noexcept { return m_bStartingDiffers; }
  [[nodiscard]] bool EndingDiffers() const noexcept { return m_bEndingDiffers; }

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
  bool m_bMerged = false;
  bool m_bTypeDiffers = false;
  bool m_bStartingDiffers = false;
  bool m_bEndingDiffers = false;
  EEllipseType m_eFirstType = eEllipse;
  std::int32_t m_nFirstStarting = 0;
  std::int32_t m_nFirstEnding = 0;
  static inline thread_local ApplyScope* s_pTop = nullptr;
};

}  // namespace etc_detail
