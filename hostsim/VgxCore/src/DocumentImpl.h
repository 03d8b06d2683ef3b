// SPDX-License-Identifier: Apache-2.0
// The inside of a stand-in document: node order, selection, change brackets and the undo stacks.
// Private to the stand-in's graphics core and tool base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <hostsim/Application.h>
#include <hostsim/Calls.h>

namespace hostsim {

/// The application's document observer, or null: the application's to set, read by the documents
/// at every change without a call.
extern DocumentObserver* g_pDocumentObserver;

/// The application's open document that is `doc`, or null.
VGXCORE_API Document* OpenDocument(const IQuilDocComponent* doc);
/// How the call trace and the violations name a document ("doc2", "null", "an unknown document")
/// and a node ("n3", "copy of n3", "replaced n3"; prefixed with its document when that is not the
/// active one).
VGXCORE_API std::string Name(const IQuilDocComponent* doc);
VGXCORE_API std::string Name(const WNodeHandle* node);
/// A backup copy made in `doc` that has entered no document.
VGXCORE_API bool IsFreshBackup(const WNodeHandle* node, const IQuilDocComponent* doc);

// The names of calls are written out of line, so that a call that is neither traced nor refused
// keeps no strings in its frame: a host call costs what its own work costs.
template <class Describe>
[[gnu::noinline, gnu::cold]] void RecordCall(CallTrace& trace, const Describe& describe) {
  trace.Record(describe());
}
template <class Describe>
[[gnu::noinline, gnu::cold]] void ReportCall(const Describe& describe, const char* reason) {
  ReportViolation(describe() + ": " + reason);
}

/// Appends the call that `describe` writes to the trace, when a trace is being recorded.
template <class Describe>
void Traced(const Describe& describe) {
  if (CallTrace& trace = Trace(); trace.on) {
    RecordCall(trace, describe);
  }
}

/// Reports `describe()` with `reason` when `ok` is false; returns `ok`.
template <class Describe>
bool Require(bool ok, const Describe& describe, const char* reason) {
  if (!ok) {
    ReportCall(describe, reason);
  }
  return ok;
}

/// Reports the call unless `doc` is the active document; returns whether it is. Every document
/// in the process is a stand-in document, open or not yet destroyed.
template <class Describe>
bool RequireActive(const IQuilDocComponent* doc, const Describe& describe);

struct VGXCORE_API Document::Impl {
  static constexpr std::size_t kNotSelected = std::numeric_limits<std::size_t>::max();

  /// The selection as node numbers; numbers survive replacement, so one snapshot stands for the
  /// selection before and after a step that only replaced nodes.
  using Snapshot = std::shared_ptr<const std::vector<int>>;

  struct Record {
    enum class Kind : std::int32_t { kPropertiesEdit, kReplace, kInsert, kRemove };
    Kind kind;
    int value;     // the edit's kind, or the replaced, inserted or removed node's number
    Node* before;  // the node replaced or removed; held by the step while it is on the undo stack
    Node* after;   // its replacement, or the inserted node; held by the step while on the redo stack
  };

  struct Step {
    std::vector<Record> records;
    Snapshot before;
    Snapshot after;
    std::string mergeKey;   // the document's merge key when the step's outermost bracket opened
    std::size_t bytes = 0;  // what the step holds on the stack it is on, as StepBytes counts it
  };

  Impl(Document* owner, int number) : m_pOwner(owner), m_nNumber(number) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl();

  /// The current node numbered `number`, or null.
  [[nodiscard]] Node* NodeAt(int number) const {
    return number >= 1 && static_cast<std::size_t>(number) <= m_Nodes.size() ? m_Nodes[number - 1] : nullptr;
  }
  /// True when `node` is one of this document's current nodes.
  [[nodiscard]] bool Holds(const WNodeHandle* node) const;
  /// Asked at every record look-up; inline, since a document mostly has no faults.
  [[nodiscard]] const NodeFaults* FaultsOf(int number) const { return m_Faults.empty() ? nullptr : FindFaults(number); }
  [[nodiscard]] const NodeFaults* FindFaults(int number) const;

  Node* Append(ObjectKind kind, const Geometry& geometry, std::int32_t start, std::int32_t end, bool pie);
  /// Appends as a user draws: one step that adds the node and selects it alone.
  Node* Insert(ObjectKind kind, const Geometry& geometry, std::int32_t start, std::int32_t end, bool pie);
  /// Takes nodes out as a user deletes them: one step that renumbers the nodes behind them.
  bool Remove(std::vector<int> numbers);
  void SetSelection(std::vector<Node*> nodes);

  /// Opens and closes brackets without counting calls; `End` raises the "SelectionChange" that
  /// the bracket deferred, as the last thing it does.
  void Begin();
  void End();

  /// Record into the open bracket, or into a step of their own when none is open; 0 when refused
  /// (a node not in this document, a replacement that is null, the node itself or already owned).
  int LogPropertiesEdit(int nKind);
  int LogObjectReplace(WNodeHandle* node, WNodeHandle* replacement);

  bool Undo();
  bool Redo();
  [[nodiscard]] std::size_t UndoCountValue() const { return m_UndoSteps.size(); }
  [[nodiscard]] std::size_t RedoCountValue() const { return m_RedoSteps.size(); }
  [[nodiscard]] std::size_t UndoBytes() const;
  [[nodiscard]] std::size_t DroppedSteps() const { return m_nDroppedSteps; }
  [[nodiscard]] std::vector<std::string> TopUndoStep() const;

 private:
  /// An outermost bracket is open, no step is open in it and its selection is not yet taken.
  [[nodiscard]] bool NeedsBefore() const { return m_nDepth > 0 && !m_bStepOpen && !m_pPendingBefore; }
  Snapshot CurrentSnapshot();
  void RestoreSelection(const Snapshot& snapshot);
  void ClearSelectionMarks();
  /// Puts `in` where `out` is, in the document order and the selection; true when `out` was selected.
  bool Swap(Node* out, Node* in);
  Step& OpenStep();
  void FreeNode(Node* node);
  void FreeUndoStep(Step& step);
  void FreeRedoStep(Step& step);
  /// Pushes the closed step, or folds it into the step on top when their merge keys allow it.
  void PushStep(Step step);
  /// Folds `step` into the top undo step; false, changing nothing, when the two may not merge.
  bool MergeIntoTop(Step& step);
  void ClearHistory();
  /// What `step` holds on the redo stack (`redo`) or the undo stack: its records, the nodes they
  /// keep and its two selections.
  [[nodiscard]] static std::size_t StepBytes(const Step& step, bool redo);
  /// Puts `step` on a stack, counting its bytes; takes it off again.
  void PushCounted(std::deque<Step>& stack, Step step, bool redo);
  Step PopCounted(std::deque<Step>& stack);
  /// Drops the oldest undo steps while the stacks hold more than the application's budget.
  void HoldToBudget();
  /// Takes the last node out of the document (an insertion undone) or puts it back.
  void DetachLast(Node* node);
  void AttachLast(Node* node);
  /// Extends the right edges by the node just appended.
  void PushRightEdge(const Node& node);
  /// Takes the nodes of a removal step's records out of the document, or puts them back, in one
  /// pass that numbers the nodes behind them again; the selection keeps the nodes that stay.
  void DetachRemoved(const std::vector<Record>& records);
  void AttachRemoved(const std::vector<Record>& records);
  /// Numbers every node from `from` (an index) on by its place, tells the observer of each number
  /// from there to `through` (the larger count), and marks the nodes of `selection` that are held.
  void Renumber(std::size_t from, std::size_t through, const std::vector<Node*>& selection);
  Node* NewNode(ObjectKind kind, const Geometry& geometry, std::int32_t start, std::int32_t end, bool pie);

 public:
  Document* m_pOwner;
  int m_nNumber;
  std::vector<Node*> m_Nodes;             // document order; m_Nodes[i]->number == i + 1
  std::vector<Node*> m_Selection;         // selection order
  std::vector<std::size_t> m_SelectedAt;  // by number - 1: index in m_Selection, or kNotSelected
  std::size_t m_nSelectedEllipses = 0;
  std::vector<double> m_RightEdges;  // by number - 1: the right edge of nodes 1 to number
  std::vector<WNodeHandle*> m_EditedNodes;
  std::size_t m_nEditStarts = 0;
  std::unordered_map<int, NodeFaults> m_Faults;
  int m_nDepth = 0;
  bool m_bActive = false;  // the application's active document; kept by the application
  std::string m_strMergeKey;

 private:
  Snapshot m_pCurrentSnapshot;  // the current selection, when already taken since it last changed
  Snapshot m_pPendingBefore;    // the selection at the outermost BeginChange, once needed
  bool m_bStepOpen = false;
  bool m_bSelectionEventPending = false;
  // The top undo step was the last thing to happen to the history, so a step may merge into it.
  bool m_bTopMergeable = false;
  std::string m_strBracketKey;  // m_strMergeKey as the outermost bracket opened
  Step m_OpenStep;
  std::deque<Step> m_UndoSteps;
  std::deque<Step> m_RedoSteps;
  std::size_t m_nInsertingSteps = 0;  // steps on either stack that insert a node
  std::size_t m_nHeldBytes = 0;       // the steps' `bytes` on both stacks
  std::size_t m_nDroppedSteps = 0;
};

template <class Describe>
bool RequireActive(const IQuilDocComponent* doc, const Describe& describe) {
  return Require(doc != nullptr && static_cast<const Document*>(doc)->Internals().m_bActive, describe,
                 "the document is not the active one");
}

}  // namespace hostsim
