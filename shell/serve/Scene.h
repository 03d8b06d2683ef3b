// SPDX-License-Identifier: Apache-2.0
// The drawing as the page receives it: a compact scene of the active document, and after each
// change only the nodes and selection that changed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include <hostsim/Application.h>

namespace shell::serve {

/// Which columns NodeColumns writes: the record's ("kind", "start", "end"), the place's ("cx",
/// "cy", "rx", "ry"), or both.
enum class Columns { kRecord = 1, kPlace = 2, kBoth = 3 };

/// Node columns of `doc` for `numbers` (ascending, each a node of `doc`), or of every node when
/// `all`: one array each, in the same order, with "number" unless `all` (node i is then number
/// i + 1). A kind is 0 for a rectangle, 1 for an ellipse record, 2 for one whose pie flag is set;
/// angles are the record's, in millionths of a degree; places are in points, y pointing up.
nlohmann::json NodeColumns(const hostsim::Document& doc, std::span<const int> numbers, bool all,
                           Columns columns = Columns::kBoth);

/// The selection of `doc` as ascending runs of node numbers, [first, last, first, last, ...], so
/// that a selection of everything costs two numbers.
nlohmann::json SelectionRuns(const hostsim::Document& doc);

/// The whole document for the page: {"number", "count", "undo", "redo", "full": true, "nodes",
/// "selection"}.
nlohmann::json FullDocument(const hostsim::Document& doc);

/// Notes what changed in the documents as it happens, so that what is sent after an operation
/// costs what changed rather than the size of the document. One at a time observes the stand-in
/// application, from construction to destruction.
class ChangeTracker final : public hostsim::DocumentObserver {
 public:
  ChangeTracker();
  ChangeTracker(const ChangeTracker&) = delete;
  ChangeTracker& operator=(const ChangeTracker&) = delete;
  ~ChangeTracker();

  /// The active document as the page must now see it: the whole of it when the active document
  /// is another than at the last call (or `full`), else its node count and undo depths, with the
  /// records of the changed nodes ("nodes"), the places of those whose place is not the one last
  /// sent ("places"), and the selection if it changed; null when no document is open. Starts
  /// afresh.
  nlohmann::json TakeDocument(bool full = false);

  void NodeChanged(const hostsim::Document& doc, int number) override;
  void SelectionChanged(const hostsim::Document& doc) override;

 private:
  void RememberPlaces(const hostsim::Document& doc);

  const hostsim::Document* m_pSent = nullptr;  // the active document at the last take
  int m_nSentNumber = 0;                       // its number, since a closed one may be reused
  std::vector<int> m_Changed;                  // numbers of m_pSent's nodes, each once
  std::vector<std::uint32_t> m_Marks;          // by number - 1: m_nRound when in m_Changed
  std::vector<hostsim::Geometry> m_Places;     // by number - 1: the place last sent
  std::uint32_t m_nRound = 1;
  bool m_bSelectionChanged = false;
};

}  // namespace shell::serve
