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
#include <datasource/AlikeRecord.h>
#include <datasource/ApplyScope.h>

namespace etc_detail {

/// Merges the data source's changed values into one record after another, leaving the records,
/// the flag sets and the values exactly as the same MergeChangedData calls would.
///
/// Most of a large selection is usually alike. A merge that left the data source as it found it
/// (after the first one or two records it does: the blank flags it clears are clear, the angle
/// flags a whole ellipse sets are set) gives the same fields to the next record alike it, as long
/// as nothing has written the data source since (AlikeRecord).
///
/// Inside the data source's own apply the scope is the apply's, which turns the data source when
/// it ends; a loop called on its own (a host calling a policy's ApplyChanges directly) opens a
/// scope of its own and turns the data source itself when it ends.
class MergePlan {
 public:
  explicit MergePlan(WEllipseDataSource& source) : m_Source(source), m_Last(source) {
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
    if (m_Last.Matches(r)) {
      std::memcpy(AlikeRecord::Fields(r), m_Out, AlikeRecord::kFieldsSize);
      return 1;
    }
    if (!m_bFirstKept) {
      m_First = r;
      m_bFirstKept = true;
    }
    m_Last.Remember(r);
    const int nMerged = m_Source.MergeChangedData(r);
    std::memcpy(m_Out, AlikeRecord::Fields(r), AlikeRecord::kFieldsSize);
    m_Last.KeepIfSourceUnchanged();
    return nMerged;
  }

 private:
  WEllipseDataSource& m_Source;
  std::optional<ApplyScope> m_OwnScope;
  ELLPATH m_First{};
  bool m_bFirstKept = false;
  // The last merge: the record before it, and its fields after it.
  AlikeRecord m_Last;
  unsigned char m_Out[AlikeRecord::kFieldsSize]{};
};

}  // namespace etc_detail
