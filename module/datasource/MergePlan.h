// SPDX-License-Identifier: Apache-2.0
// The merge plan of one policy apply loop: the data source's changed values merged into one record
// after another, inside an apply scope, so that a clockwise direction exchanges each record's own
// two angles and the data source's own angles once, when the loop has ended; and one record's
// merge reused for the records alike after it. Apart from the exported classes because it is the
// module's own way of driving the exported merge, through its public members only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <VgxCore/BitFlags.h>
#include <VgxCore/Records.h>
#include <datasource/ApplyScope.h>
#include <datasource/ValueWrites.h>

namespace etc_detail {

/// Merges the data source's changed values into one record after another, leaving the records,
/// the flag sets and the values exactly as the same MergeChangedData calls would.
///
/// Most of a large selection is usually alike. A merge that left the data source as it found it
/// (after the first one or two records it does: the blank flags it clears are clear, the angle
/// flags a whole ellipse sets are set) gives the same fields to the next record with the same
/// fields, as long as nothing has written the data source since: its flag sets are compared by
/// their bytes, and its values by the count of value writes on this thread.
///
/// Inside the data source's own apply the scope is the apply's, which turns the data source when
/// it ends; a loop called on its own (a host calling a policy's ApplyChanges directly) opens a
/// scope of its own and turns the data source itself when it ends.
class MergePlan {
 public:
  explicit MergePlan(WEllipseDataSource& source)
      : m_Source(source),
        m_pChanged(source.GetChangedDataFlags()),
        m_pBlank(source.GetBlankDataFlags()),
        m_pWrites(&ValueWrites()) {
    if (ApplyScope::Of(&source) == nullptr) {
      m_OwnScope.emplace(source);
    }
  }
  MergePlan(const MergePlan&) = delete;
  MergePlan& operator=(const MergePlan&) = delete;

  ~MergePlan() {
    if (!m_OwnScope || !m_OwnScope->m_bTurnOwed || m_OwnScope->SourceGone()) {
      return;
    }
    // With no scope open, a merge into one record exchanges the data source's own angles as
    // well: a copy of the first record, merged once more, settles the data source and nothing else.
    m_OwnScope.reset();
    ELLPATH copy = m_First;
    m_Source.MergeChangedData(copy);
  }

  /// What `MergeChangedData(r)` returns: always true.
  int Into(ELLPATH& r) {
    unsigned char* const pFields = reinterpret_cast<unsigned char*>(&r) + kFieldsOffset;
    if (m_bReusable && std::memcmp(pFields, m_In, kFieldsSize) == 0 && *m_pWrites == m_nWrites &&
        std::memcmp(m_pChanged, &m_Changed, sizeof(WBitFlags)) == 0 &&
        std::memcmp(m_pBlank, &m_Blank, sizeof(WBitFlags)) == 0) {
      std::memcpy(pFields, m_Out, kFieldsSize);
      return 1;
    }
    if (!m_bFirstKept) {
      m_First = r;
      m_bFirstKept = true;
    }
    std::memcpy(m_In, pFields, kFieldsSize);
    std::memcpy(&m_Changed, m_pChanged, sizeof(WBitFlags));
    std::memcpy(&m_Blank, m_pBlank, sizeof(WBitFlags));
    m_nWrites = *m_pWrites;
    const int nMerged = m_Source.MergeChangedData(r);
    std::memcpy(m_Out, pFields, kFieldsSize);
    // Reusable only when the merge left the data source as it found it.
    m_bReusable = *m_pWrites == m_nWrites && std::memcmp(m_pChanged, &m_Changed, sizeof(WBitFlags)) == 0 &&
                  std::memcmp(m_pBlank, &m_Blank, sizeof(WBitFlags)) == 0;
    return nMerged;
  }

 private:
  // The fields a merge reads and writes: both angles and the pie flag; the bytes before them are
  // the graphics core's, never touched.
  static constexpr std::size_t kFieldsOffset = offsetof(ELLPATH, nStartAngle);
  static constexpr std::size_t kFieldsSize = sizeof(ELLPATH) - kFieldsOffset;
  static_assert(offsetof(ELLPATH, bPie) + sizeof(ELLPATH::bPie) == sizeof(ELLPATH), "the pie flag ends the record");

  WEllipseDataSource& m_Source;
  const WBitFlags* m_pChanged;
  const WBitFlags* m_pBlank;
  const std::uint64_t* m_pWrites;
  std::optional<ApplyScope> m_OwnScope;
  ELLPATH m_First{};
  bool m_bFirstKept = false;
  // The last merge: the record's fields before and after it, and the state it started from.
  bool m_bReusable = false;
  unsigned char m_In[kFieldsSize]{};
  unsigned char m_Out[kFieldsSize]{};
  WBitFlags m_Changed;
  WBitFlags m_Blank;
  std::uint64_t m_nWrites = 0;
};

}  // namespace etc_detail
