// SPDX-License-Identifier: Apache-2.0
// The page's scene and the changes sent after each operation.
#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace shell::serve {
namespace {

using nlohmann::json;

// Turns documents into JSON columns and works out what to send after each operation. The observer
// callbacks only collect node numbers and a selection flag for the document last sent;
// TakeDocument then reads the nodes' current state, answers with the whole document or just the
// differences, and resets the collection for the next round. It also keeps a copy of the places
// last sent, which decides whether a changed node's place goes out again.
int KindCode(const hostsim::Node& node) {
  if (!node.IsEllipse()) {
    return 0;
  }
  return node.record.ellpath.bPie != 0 ? 2 : 1;
}

}  // namespace

json NodeColumns(const hostsim::Document& doc, std::span<const int> numbers, bool all, Columns columns) {
  const std::vector<hostsim::Node*>& nodes = doc.Nodes();
  const std::size_t count = all ? nodes.size() : numbers.size();
  // The enum's values are bits: kBoth is 3, which holds both kRecord (1) and kPlace (2).
  const bool record = (static_cast<int>(columns) & static_cast<int>(Columns::kRecord)) != 0;
  const bool place = (static_cast<int>(columns) & static_cast<int>(Columns::kPlace)) != 0;
  std::vector<int> number;
  std::vector<int> kind;
  std::vector<std::int32_t> start;
  std::vector<std::int32_t> end;
  std::vector<double> cx;
  std::vector<double> cy;
  std::vector<double> rx;
  std::vector<double> ry;
  number.reserve(all ? 0 : count);
  for (std::vector<std::int32_t>* column : {&kind, &start, &end}) {
    column->reserve(record ? count : 0);
  }
  for (std::vector<double>* column : {&cx, &cy, &rx, &ry}) {
    column->reserve(place ? count : 0);
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Node numbers start at 1 and index the list at number - 1, so a number of 0 or one past the
    // count would read outside it. With `all` set, `numbers` is not read and may be empty.
    const hostsim::Node& node = *nodes[all ? i : static_cast<std::size_t>(numbers[i]) - 1];
    if (!all) {
      number.push_back(node.number);
    }
    if (record) {
      kind.push_back(KindCode(node));
      // A rectangle still gets an entry, 0, so that index i means the same node in every column.
      start.push_back(node.IsEllipse() ? node.record.ellpath.nStartAngle : 0);
      end.push_back(node.IsEllipse() ? node.record.ellpath.nEndAngle : 0);
    }
    if (place) {
      const hostsim::Geometry& g = node.record.geometry;
      cx.push_back(g.cx);
      cy.push_back(g.cy);
      rx.push_back(g.rx);
      ry.push_back(g.ry);
    }
  }
  json written = json::object();
  if (!all) {
    written["number"] = std::move(number);
  }
  if (record) {
    written["kind"] = std::move(kind);
    written["start"] = std::move(start);
    written["end"] = std::move(end);
  }
  if (place) {
    written["cx"] = std::move(cx);
    written["cy"] = std::move(cy);
    written["rx"] = std::move(rx);
    written["ry"] = std::move(ry);
  }
  return written;
}

json SelectionRuns(const hostsim::Document& doc) {
  std::vector<int> numbers;
  numbers.reserve(doc.Selection().size());
  for (const hostsim::Node* node : doc.Selection()) {
    numbers.push_back(node->number);
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<int> runs;
  // Each pass extends j while the next number follows directly, then writes the pair and goes on
  // after it. Sorted numbers 2, 3, 4, 7 give [2, 4, 7, 7]: a node on its own is written as both
  // ends of its run. An empty selection gives an empty array.
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) {
      ++j;
    }
    runs.push_back(numbers[i]);
    runs.push_back(numbers[j]);
    i = j + 1;
  }
  return runs;
}

json FullDocument(const hostsim::Document& doc) {
  return json{{"number", doc.Number()},
              {"count", doc.Nodes().size()},
              {"undo", doc.UndoCount()},
              {"redo", doc.RedoCount()},
              {"full", true},
              {"nodes", NodeColumns(doc, {}, true)},
              {"selection", SelectionRuns(doc)}};
}

ChangeTracker::ChangeTracker() {
  hostsim::Application& app = hostsim::Application::Instance();
  // Whoever starts watching has the active document as it is now.
  m_pSent = app.ActiveDocument();
  m_nSentNumber = m_pSent != nullptr ? m_pSent->Number() : 0;
  if (m_pSent != nullptr) {
    RememberPlaces(*m_pSent);
  }
  app.SetDocumentObserver(this);
}

void ChangeTracker::RememberPlaces(const hostsim::Document& doc) {
  // Replaces what was remembered entirely, so it belongs only where the page has, or is about to
  // be sent, the whole document.
  m_Places.resize(doc.Nodes().size());
  std::transform(doc.Nodes().begin(), doc.Nodes().end(), m_Places.begin(),
                 [](const hostsim::Node* node) { return node->record.geometry; });
}

ChangeTracker::~ChangeTracker() {
  // Another observer may have been set since; only this tracker's own registration is withdrawn.
  if (hostsim::Application::Instance().Observer() == this) {
    hostsim::Application::Instance().SetDocumentObserver(nullptr);
  }
}

void ChangeTracker::NodeChanged(const hostsim::Document& doc, int number) {
  // Changes to other documents need no record: when one of them becomes active, TakeDocument sends
  // it whole.
  if (&doc != m_pSent || doc.Number() != m_nSentNumber || number < 1) {
    return;
  }
  const auto index = static_cast<std::size_t>(number) - 1;
  // Grows at least twofold, so that rising numbers do not resize each time: number 9 with 8 marks
  // makes 16. New marks are 0, a value m_nRound never has here, so they read as not yet noted.
  if (index >= m_Marks.size()) {
    m_Marks.resize(std::max(index + 1, 2 * m_Marks.size()), 0);
  }
  if (m_Marks[index] != m_nRound) {
    m_Marks[index] = m_nRound;
    m_Changed.push_back(number);
  }
}

void ChangeTracker::SelectionChanged(const hostsim::Document& doc) {
  if (&doc == m_pSent && doc.Number() == m_nSentNumber) {
    m_bSelectionChanged = true;
  }
}

json ChangeTracker::TakeDocument(bool full) {
  const hostsim::Document* doc = hostsim::Application::Instance().ActiveDocument();
  const bool same = doc != nullptr && doc == m_pSent && doc->Number() == m_nSentNumber;
  json answer = nullptr;
  if (doc != nullptr && (full || !same)) {
    answer = FullDocument(*doc);
    RememberPlaces(*doc);
  } else if (doc != nullptr) {
    // A node taken out again (an insertion undone) is past the count: the count says so.
    const std::size_t count = doc->Nodes().size();
    std::vector<int> changed;
    changed.reserve(m_Changed.size());
    for (const int number : m_Changed) {
      if (static_cast<std::size_t>(number) <= count) {
        changed.push_back(number);
      }
    }
    // The numbers were noted in the order of the edits, while NodeColumns takes them ascending.
    std::sort(changed.begin(), changed.end());
    // An edit replaces a node with a copy in the same place: the place goes only when it moved.
    m_Places.resize(count, hostsim::Geometry{.cx = NAN});
    std::vector<int> moved;
    for (const int number : changed) {
      const hostsim::Geometry now = doc->Nodes()[static_cast<std::size_t>(number) - 1]->record.geometry;
      hostsim::Geometry& sent = m_Places[static_cast<std::size_t>(number) - 1];
      // Compares bytes, not numbers, so an unchanged NaN counts as equal, where == would report it
      // as moved each time.
      if (std::memcmp(&now, &sent, sizeof now) != 0) {
        sent = now;
        moved.push_back(number);
      }
    }
    answer = json{{"number", doc->Number()}, {"count", count}, {"undo", doc->UndoCount()}, {"redo", doc->RedoCount()}};
    if (!changed.empty()) {
      answer["nodes"] = NodeColumns(*doc, changed, false, Columns::kRecord);
    }
    if (!moved.empty()) {
      answer["places"] = NodeColumns(*doc, moved, false, Columns::kPlace);
    }
    if (m_bSelectionChanged) {
      answer["selection"] = SelectionRuns(*doc);
    }
  }
  // Done for every outcome, including no open document: m_pSent is then null, which matches no
  // document, so callbacks are ignored until a take finds one.
  m_pSent = doc;
  m_nSentNumber = doc != nullptr ? doc->Number() : 0;
  m_Changed.clear();
  m_bSelectionChanged = false;
  // Moving to a new round makes all marks stale without touching them. When the 32-bit counter
  // wraps to 0, old marks could match a coming round, so they are cleared and counting restarts at
  // 1, leaving 0 to mean unmarked.
  if (++m_nRound == 0) {
    std::fill(m_Marks.begin(), m_Marks.end(), 0);
    m_nRound = 1;
  }
  return answer;
}

}  // namespace shell::serve
