// The merges of one policy apply loop: every record through the data source's MergeChangedData,
// inside an apply scope, so that a clockwise direction exchanges each record's own two angles and
// the data source's own angles are exchanged once, when the loop has ended. Apart from the
// exported classes because it is the module's own way of driving the exported merge.
#pragma once

#include <optional>

#include <VgxCore/Records.h>
#include <datasource/ApplyScope.h>
#include <EllipseToolCore/WEllipseDataSource.h>

namespace etc_detail {

/// Merges the data source's changed values into one record after another. Inside the data
/// source's own apply the scope is the apply's, which turns the data source when it ends; a loop
/// called on its own (a host calling a policy's ApplyChanges directly) opens a scope of its own
/// and turns the data source itself when it ends.
class MergeSequence {
 public:
  explicit MergeSequence(WEllipseDataSource& source) : m_Source(source) {
    if (ApplyScope::Of(&source) == nullptr) {
      m_OwnScope.emplace(source);
    }
  }
  MergeSequence(const MergeSequence&) = delete;
  MergeSequence& operator=(const MergeSequence&) = delete;

  ~MergeSequence() {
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
    if (!m_bFirstKept) {
      m_First = r;
      m_bFirstKept = true;
    }
    return m_Source.MergeChangedData(r);
  }

 private:
  WEllipseDataSource& m_Source;
  std::optional<ApplyScope> m_OwnScope;
  ELLPATH m_First{};
  bool m_bFirstKept = false;
};

}  // namespace etc_detail
