// SPDX-License-Identifier: Apache-2.0
// The stand-in document's change brackets, undo and redo, their events and their ownership of nodes.
#include <string>
#include <utility>
#include <vector>

#include "support/document_fixture.h"

namespace test_support {
namespace {

using namespace hostsim;

using DocumentUndoTest = DocumentTest;

// Depth goes 1, 2, 1, 0, and a step appears only at 0. Records logged at either depth join that
// one step in the order they were logged.
TEST_F(DocumentUndoTest, NestedBracketsMakeOneStepWhenTheOutermostCloses) {
  Document* doc = App().NewDocument();
  Node* node = doc->AddEllipse(0, 1, false);
  IQuilChangeBracket* bracket = doc->GetChangeBracket();
  bracket->BeginChange();
  bracket->BeginChange();
  LogPropertiesEdit(doc, 1);
  bracket->EndChange(0);
  EXPECT_EQ(doc->BracketDepth(), 1);
  EXPECT_EQ(doc->UndoCount(), 0U);
  // Logged between the inner close and the outer one. Had the inner close ended the step, this
  // record would land in a second one.
  ReplaceWithChangedCopy(doc, node, 2, 3, false);
  bracket->EndChange(0);
  EXPECT_EQ(doc->BracketDepth(), 0);
  EXPECT_EQ(doc->UndoCount(), 1U);
  EXPECT_EQ(doc->TopUndoStep(), (std::vector<std::string>{"properties-edit", "replace 1"}));
  EXPECT_EQ(Calls().BeginChange, 2U);
  EXPECT_EQ(Calls().EndChange, 2U);
  EXPECT_EQ(Calls().LogPropertiesEdit, 1U);
  EXPECT_EQ(Calls().LogObjectReplace, 1U);
}

// A bracket that closes with no record in it leaves the undo stack empty, so Undo has nothing to
// take back and answers false.
TEST_F(DocumentUndoTest, AnEmptyBracketMakesNoStep) {
  Document* doc = App().NewDocument();
  doc->BeginChange();
  doc->EndChange(0);
  EXPECT_EQ(doc->UndoCount(), 0U);
  EXPECT_FALSE(doc->Undo());
}

// With no bracket open, each record becomes a step at once. Two records give two steps,
// TopUndoStep shows the newer alone, and the depth is back at 0.
TEST_F(DocumentUndoTest, RecordsOutsideABracketMakeStepsOfTheirOwn) {
  Document* doc = App().NewDocument();
  Node* node = doc->AddEllipse(0, 1, false);
  LogPropertiesEdit(doc, 1);
  EXPECT_EQ(doc->TopUndoStep(), (std::vector<std::string>{"properties-edit"}));
  ReplaceWithChangedCopy(doc, node, 2, 3, false);
  EXPECT_EQ(doc->UndoCount(), 2U);
  EXPECT_EQ(doc->TopUndoStep(), (std::vector<std::string>{"replace 1"}));
  EXPECT_EQ(doc->BracketDepth(), 0);
}

// A document of ellipses with rectangles between them, all selected in an order that is not the
// document's, changed in one bracket as the module would, one ellipse of them twice.
class RoundTripTest : public DocumentTest {
 protected:
  // Every fifth node is a rectangle, which makes 60 rectangles and 240 ellipses. Values vary with
  // i so that a node restored to the wrong place would show in the bytes: i = 2 gives the angles
  // 2000 and 359999986 and a true flag.
  void SetUp() override {
    DocumentTest::SetUp();
    m_pDoc = App().NewDocument();
    for (int i = 0; i < 300; ++i) {
      const Geometry geometry{.cx = i * 1.5, .cy = -i * 0.25, .rx = 10.0 + i, .ry = 3.0 + i % 7};
      if (i % 5 == 4) {
        m_pDoc->AddRectangle(geometry);
      } else {
        m_pDoc->AddEllipse(i * 1000, 360000000 - i * 7, i % 2 == 0, geometry);
      }
    }
    // The reverse iterators select node 300 first and node 1 last. A restore that rebuilt the
    // selection in document order would then be caught.
    std::vector<Node*> selection(m_pDoc->Nodes().rbegin(), m_pDoc->Nodes().rend());
    m_pDoc->Select(selection, false);
    // Taken before any change, as record contents and numbers instead of node pointers, because
    // replacement puts other nodes in place.
    m_Original = Records(m_pDoc);
    m_OriginalSelection = SelectedNumbers(m_pDoc);
  }

  // Gathers 242 records in one step: the properties edit, one replacement for each of the 240
  // ellipses and a second one for node 7.
  void Apply() {
    m_pDoc->BeginChange();
    LogPropertiesEdit(m_pDoc, 1);
    for (WNodeHandle* handle : m_pDoc->GetSelectedNodes(0)) {
      auto* node = static_cast<Node*>(handle);
      // The rectangles are selected too but are passed over, so their records must come through
      // the step unchanged.
      if (node->IsEllipse()) {
        // The new values follow from the number, so they differ between nodes: node 6 gets -6, 18
        // and true.
        ReplaceWithChangedCopy(m_pDoc, node, -node->number, node->number * 3, node->number % 3 == 0);
      }
    }
    // Looked up again because number 7 now belongs to the copy made in the loop. With two
    // replacements of one number in a step, undo reaches the first node only by taking the later
    // one back first.
    Node* twice = m_pDoc->FindNode(7);
    ReplaceWithChangedCopy(m_pDoc, twice, 1, 2, true);
    m_pDoc->EndChange(0);
  }

  Document* m_pDoc = nullptr;
  std::vector<ObjectRecord> m_Original;
  // Node numbers in selection order. A replacement keeps the number but not the pointer, so
  // numbers can be compared across undo and redo.
  std::vector<int> m_OriginalSelection;
};

// One edit is undone and redone twice. The second round shows that the first left the step whole,
// since a node lost or altered while moving between the stacks would appear there.
TEST_F(RoundTripTest, UndoAndRedoRestoreEveryByteAndTheSelection) {
  Apply();
  const std::vector<ObjectRecord> changed = Records(m_pDoc);
  // Without this check the comparisons below would also pass if Apply changed nothing.
  ASSERT_FALSE(SameBytes(changed, m_Original));
  ASSERT_EQ(m_pDoc->UndoCount(), 1U);
  EXPECT_EQ(m_pDoc->TopUndoStep().size(), 1U + 240U + 1U);
  const std::int64_t liveAfterApply = Live().nodes;
  // The document's 300 nodes and one kept for each of the 241 replacements. Node 7 was replaced
  // twice, so two of its earlier nodes are among those kept.
  EXPECT_EQ(liveAfterApply, 300 + 241) << "each replaced node kept once, no copy of it";

  EventCounter changes(L"SelectionChange");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(m_pDoc->Undo());
    EXPECT_TRUE(SameBytes(Records(m_pDoc), m_Original)) << "round " << round;
    EXPECT_EQ(SelectedNumbers(m_pDoc), m_OriginalSelection);
    for (const Node* node : m_pDoc->Selection()) {
      // Undo puts other nodes in place, so a selection restored from old pointers could name nodes
      // outside the document while its numbers still looked right.
      ASSERT_EQ(m_pDoc->FindNode(node->number), node) << "the selection holds the document's own nodes";
    }
    // The restored selection mixes both kinds, which gives type 1.
    EXPECT_EQ(m_pDoc->GetSelectionType(), 1);
    ASSERT_TRUE(m_pDoc->Redo());
    EXPECT_TRUE(SameBytes(Records(m_pDoc), changed)) << "round " << round;
    EXPECT_EQ(SelectedNumbers(m_pDoc), m_OriginalSelection);
    // Undo and redo move nodes between the document and the stacks without making or freeing one,
    // so the count stays 541.
    EXPECT_EQ(Live().nodes, liveAfterApply);
  }
  EXPECT_EQ(changes.Count(), 4) << "one per undo and one per redo";
  EXPECT_EQ(m_pDoc->UndoCount(), 1U);
  EXPECT_EQ(m_pDoc->RedoCount(), 0U);
  EXPECT_FALSE(m_pDoc->Redo());
  EXPECT_EQ(changes.Count(), 4) << "a refused redo raises nothing";
}

// The selection is narrowed to node 1 after the step has closed. Undo must still bring back the
// 300 nodes selected when the step began, and Redo those selected when it ended, so the lone
// selection returns in neither case.
TEST_F(RoundTripTest, UndoRestoresTheSelectionTheStepBeganWith) {
  Apply();
  Node* lone = m_pDoc->FindNode(1);
  m_pDoc->Select({lone}, false);
  ASSERT_TRUE(m_pDoc->Undo());
  EXPECT_EQ(SelectedNumbers(m_pDoc), m_OriginalSelection);
  // Node 1 alone would give type 2, so a 1 here shows that the verdict was worked out again for
  // the restored selection.
  EXPECT_EQ(m_pDoc->GetSelectionType(), 1);
  EXPECT_EQ(m_pDoc->IsValidSelection(), 1);
  ASSERT_TRUE(m_pDoc->Redo());
  EXPECT_EQ(SelectedNumbers(m_pDoc), m_OriginalSelection) << "redo gives the selection the step ended with";
}

// A step keeps two selections: node 1 from when the bracket opened, and nodes 2 and 1 from when it
// closed. Undo gives back the first and Redo the second.
TEST_F(DocumentUndoTest, ASelectionChangedInsideTheBracketIsUndoneToItsStart) {
  Document* doc = App().NewDocument();
  Node* a = doc->AddEllipse(0, 1, false);
  Node* b = doc->AddEllipse(0, 1, false);
  doc->Select({a}, false);
  doc->BeginChange();
  doc->Select({b, a}, false);
  ReplaceWithChangedCopy(doc, a, 5, 6, false);
  doc->EndChange(0);
  EXPECT_EQ(SelectedNumbers(doc), (std::vector<int>{2, 1}));
  ASSERT_TRUE(doc->Undo());
  // Compared by pointer: undo puts a itself back, not another node with its number.
  EXPECT_EQ(doc->Selection(), (std::vector<Node*>{a}));
  ASSERT_TRUE(doc->Redo());
  EXPECT_EQ(SelectedNumbers(doc), (std::vector<int>{2, 1}));
}

// Two steps and one undo leave one step on each stack. Both calls therefore have work they could
// do, and their refusal can come only from the open bracket.
TEST_F(DocumentUndoTest, UndoAndRedoAreRefusedWhileABracketIsOpen) {
  Document* doc = App().NewDocument();
  Node* node = doc->AddEllipse(0, 1, false);
  ReplaceWithChangedCopy(doc, node, 5, 6, false);
  // The first replacement took the place of node, so number 1 has to be looked up again.
  ReplaceWithChangedCopy(doc, doc->FindNode(1), 7, 8, false);
  ASSERT_TRUE(doc->Undo());
  EventCounter changes(L"SelectionChange");
  doc->BeginChange();
  EXPECT_FALSE(doc->Undo());
  EXPECT_FALSE(doc->Redo());
  // Closing this empty bracket makes no step, which is why the redo step outlives it.
  doc->EndChange(0);
  EXPECT_EQ(changes.Count(), 0);
  EXPECT_EQ(doc->UndoCount(), 1U);
  EXPECT_EQ(doc->RedoCount(), 1U);
  // 5 comes from the first replacement: the second, with 7, was undone before the bracket opened,
  // and the refused calls moved nothing.
  EXPECT_EQ(doc->FindNode(1)->record.ellpath.nStartAngle, 5);
}

// After the undo, the first replacement is held by the redo stack alone. The new step frees it and
// brings in a copy of its own, so the count reads 2 both times although one of the two nodes has
// changed.
TEST_F(DocumentUndoTest, ANewStepFreesTheNodesOnlyRedoHeld) {
  Document* doc = App().NewDocument();
  Node* original = doc->AddEllipse(0, 1, false);
  ReplaceWithChangedCopy(doc, original, 5, 6, false);
  ASSERT_TRUE(doc->Undo());
  // Undo puts back the very node that was kept, so the pointer original can be used again for the
  // next replacement.
  EXPECT_EQ(doc->FindNode(1), original);
  EXPECT_EQ(Live().nodes, 2);
  ReplaceWithChangedCopy(doc, original, 9, 9, true);
  EXPECT_EQ(doc->RedoCount(), 0U);
  EXPECT_EQ(Live().nodes, 2) << "the undone replacement is freed, the original kept for the new step";
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->FindNode(1), original);
  EXPECT_EQ(original->record.ellpath.nStartAngle, 0);
}

// The byte count covers both stacks: a step that is undone still counts in full, and its bytes go
// only when a new step clears the redo stack.
TEST_F(DocumentUndoTest, UndoBytesFollowWhatTheStacksHold) {
  Document* doc = App().NewDocument();
  std::vector<Node*> nodes;
  for (int i = 0; i < 10; ++i) {
    nodes.push_back(doc->AddEllipse(0, 1, false));
  }
  // AddEllipse leaves nothing to undo, so ten added nodes cost no bytes here.
  EXPECT_EQ(doc->UndoBytes(), 0U);
  LogPropertiesEdit(doc, 1);
  const std::size_t oneEdit = doc->UndoBytes();
  EXPECT_GT(oneEdit, 0U);
  doc->BeginChange();
  for (Node* node : nodes) {
    ReplaceWithChangedCopy(doc, node, 1, 2, false);
  }
  doc->EndChange(0);
  const std::size_t both = doc->UndoBytes();
  // A lower bound only: the step must account for the ten nodes it keeps, and whatever else it
  // counts is left open.
  EXPECT_GE(both - oneEdit, 10 * sizeof(Node));
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->UndoBytes(), both) << "the step moved to the redo stack, whole";
  // Both steps are now on the redo stack. The next record drops them together and leaves its own
  // bytes, the same as for the first edit.
  ASSERT_TRUE(doc->Undo());
  LogPropertiesEdit(doc, 1);
  EXPECT_EQ(doc->UndoBytes(), oneEdit) << "the new step dropped the redo stack";
}

// Under a budget of about three edits of ten nodes, the oldest edits go first and their nodes with
// them; the newest stays even when it alone is over the budget, and what is left undoes as before.
TEST_F(DocumentUndoTest, TheUndoBudgetDropsTheOldestStepsFirst) {
  Document* doc = App().NewDocument();
  for (int i = 0; i < 10; ++i) {
    doc->AddEllipse(0, 1, false);
  }
  // Replaces the ten nodes in one step, looking each up by number because earlier edits have put
  // other nodes in place. start marks the edit, so the start angle of node 1 later tells which
  // edit is in force.
  const auto editAll = [&](std::int32_t start) {
    doc->BeginChange();
    for (int number = 1; number <= 10; ++number) {
      ReplaceWithChangedCopy(doc, doc->FindNode(number), start, start + 1, false);
    }
    doc->EndChange(0);
  };
  editAll(1);
  const std::size_t oneStep = doc->UndoBytes();
  // Three and a half steps, measured from a real one: there is room for three steps but not for
  // four, and the half keeps the limit away from an exact fit.
  App().SetUndoBudget(3 * oneStep + oneStep / 2);
  for (std::int32_t start = 2; start <= 6; ++start) {
    editAll(start);
  }
  // Six edits were made, with starts 1 to 6. The first three are dropped and 4, 5 and 6 remain.
  EXPECT_EQ(doc->UndoCount(), 3U);
  EXPECT_EQ(doc->DroppedUndoSteps(), 3U);
  EXPECT_LE(doc->UndoBytes(), App().UndoBudget());
  EXPECT_EQ(Live().nodes, 40) << "the document's ten and the three steps' thirty";
  // Undoing 6, 5 and 4 shows 5, 4 and 3 in turn. 3 then stays in force, because the step that
  // could take it back was dropped.
  for (std::int32_t start = 5; start >= 3; --start) {
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->FindNode(1)->record.ellpath.nStartAngle, start);
  }
  EXPECT_FALSE(doc->Undo());
  App().SetUndoBudget(1);
  // Brings edit 4 back onto the undo stack. The next edit clears edits 5 and 6 from the redo stack
  // and pushes edit 4 out over the budget. Only the latter counts as dropped, which takes the
  // total from 3 to 4.
  ASSERT_TRUE(doc->Redo());
  editAll(7);
  EXPECT_EQ(doc->UndoCount(), 1U) << "the newest step stays over the budget";
  EXPECT_EQ(doc->DroppedUndoSteps(), 4U);
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->FindNode(1)->record.ellpath.nStartAngle, 4) << "back to what the redo gave";
}

// Three selected ellipses and one unselected, replaced in one bracket.
class SelectionEventTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    m_pDoc = App().NewDocument();
    for (int i = 0; i < 4; ++i) {
      m_pDoc->AddEllipse(0, 1, false);
    }
    m_pDoc->Select({m_pDoc->FindNode(1), m_pDoc->FindNode(2), m_pDoc->FindNode(3)}, false);
  }

  Document* m_pDoc = nullptr;
};

// Three selected nodes are replaced under two nested brackets. The inner close raises nothing and
// the outer one raises a single event, not one per node.
TEST_F(SelectionEventTest, OneEventWhenTheOutermostBracketCloses) {
  EventCounter changes(L"SelectionChange");
  m_pDoc->BeginChange();
  m_pDoc->BeginChange();
  for (int number = 1; number <= 3; ++number) {
    ReplaceWithChangedCopy(m_pDoc, m_pDoc->FindNode(number), 4, 5, false);
  }
  m_pDoc->EndChange(0);
  EXPECT_EQ(changes.Count(), 0);
  m_pDoc->EndChange(0);
  EXPECT_EQ(changes.Count(), 1);
}

// What matters is whether a replaced node was selected. Node 4 was not, so it raises nothing
// inside a bracket or on its own, while node 1 on its own raises one event at once.
TEST_F(SelectionEventTest, NoEventWhenOnlyUnselectedNodesAreReplaced) {
  EventCounter changes(L"SelectionChange");
  m_pDoc->BeginChange();
  LogPropertiesEdit(m_pDoc, 1);
  ReplaceWithChangedCopy(m_pDoc, m_pDoc->FindNode(4), 4, 5, false);
  m_pDoc->EndChange(0);
  ReplaceWithChangedCopy(m_pDoc, m_pDoc->FindNode(4), 6, 7, false);
  EXPECT_EQ(changes.Count(), 0);
  ReplaceWithChangedCopy(m_pDoc, m_pDoc->FindNode(1), 6, 7, false);
  EXPECT_EQ(changes.Count(), 1) << "a replacement outside a bracket closes its own";
}

// In this mode the event comes with each replacement of a selected node and not at the close:
// nodes 1 to 3 give 3, node 4 adds none, and the count is still 3 after EndChange.
TEST_F(SelectionEventTest, AtOnceEachReplacementRaisesOneInsideTheBracket) {
  App().SetSelectionEventsAtOnce(true);
  // The handler sees a consistent document: the replacement in place and undo refused.
  std::vector<std::vector<WNodeHandle*>> seen;
  // Starts true and can only turn false, so a single Undo that succeeds inside a handler fails the
  // check at the end.
  bool undoRefused = true;
  EventCounter changes(L"SelectionChange", [&] {
    seen.push_back(m_pDoc->GetSelectedNodes(0));
    undoRefused = undoRefused && !m_pDoc->Undo();
  });
  m_pDoc->BeginChange();
  std::vector<Node*> copies;
  for (int number = 1; number <= 3; ++number) {
    copies.push_back(ReplaceWithChangedCopy(m_pDoc, m_pDoc->FindNode(number), 4, 5, false));
    EXPECT_EQ(changes.Count(), number);
  }
  ReplaceWithChangedCopy(m_pDoc, m_pDoc->FindNode(4), 4, 5, false);
  m_pDoc->EndChange(0);
  EXPECT_EQ(changes.Count(), 3);
  EXPECT_TRUE(undoRefused);
  ASSERT_EQ(seen.size(), 3U);
  // The first event already shows the copy in the selection, so the node is swapped before the
  // handler runs.
  EXPECT_EQ(seen[0][0], copies[0]);
  EXPECT_EQ(seen[2], (std::vector<WNodeHandle*>{copies[0], copies[1], copies[2]}));
  EXPECT_EQ(m_pDoc->UndoCount(), 1U);
}

// Closes a document that holds nodes in four places: its own order, the undo stack, the redo stack
// and a bracket still open with a record in it. The live count must fall to 0 from there.
TEST_F(DocumentUndoTest, ClosingWithOpenBracketsAndBothStacksFreesEveryNode) {
  Document* doc = App().NewDocument();
  for (int i = 0; i < 3; ++i) {
    doc->AddEllipse(0, 1, false);
  }
  ReplaceWithChangedCopy(doc, doc->FindNode(1), 1, 1, false);
  ReplaceWithChangedCopy(doc, doc->FindNode(2), 1, 1, false);
  ASSERT_TRUE(doc->Undo());
  doc->BeginChange();
  ReplaceWithChangedCopy(doc, doc->FindNode(3), 1, 1, false);
  WNodeHandle* pending = OBJBackupObject(doc, doc->FindNode(3));
  // Three nodes in the document, the replaced node 1 on the undo stack, the undone copy of node 2
  // on the redo stack, the replaced node 3 in the open bracket and the backup. The redo stack is
  // still held because the open bracket has not yet made a step.
  EXPECT_EQ(Live().nodes, 7);
  // The backup was not put into the document, so the test deletes it itself before the close.
  OBJDeleteObject(doc, pending);
  EXPECT_TRUE(App().CloseActiveDocument());
  EXPECT_EQ(Live().nodes, 0);
}

// What a drawing program hears: each change once, by number, for additions, edits, undo and redo,
// and the selection whenever it is set or given back.
class RecordingObserver final : public DocumentObserver {
 public:
  void NodeChanged(const Document& doc, int number) override { log.push_back("n" + Tag(doc, number)); }
  void SelectionChanged(const Document& doc) override { log.push_back("s" + Tag(doc, 0)); }
  // Hands over the log and leaves it empty, so each check sees only what was heard since the one
  // before.
  std::vector<std::string> Take() { return std::exchange(log, {}); }

 private:
  // Node numbers begin at 1, which leaves 0 free to mean no node: node 3 of document 1 logs as
  // "n1.3" and its selection as "s1".
  static std::string Tag(const Document& doc, int number) {
    return number == 0 ? std::to_string(doc.Number()) : std::to_string(doc.Number()) + "." + std::to_string(number);
  }
  std::vector<std::string> log;
};

TEST_F(DocumentUndoTest, TheObserverHearsEveryNodeChangeAndSelectionByNumber) {
  RecordingObserver observer;
  App().SetDocumentObserver(&observer);
  Document* doc = App().NewDocument();
  Node* a = doc->AddEllipse(0, 1, false);
  doc->AddRectangle();
  Node* c = doc->AddEllipse(5, 6, true);
  EXPECT_EQ(observer.Take(), (std::vector<std::string>{"n1.1", "n1.2", "n1.3"}));
  doc->Select({c, a}, false);
  EXPECT_EQ(observer.Take(), (std::vector<std::string>{"s1"}));

  doc->BeginChange();
  ReplaceWithChangedCopy(doc, c, 7, 8, false);
  ReplaceWithChangedCopy(doc, a, 9, 10, false);
  doc->EndChange(0);
  // The nodes come in the order of replacement, 3 before 1. No "s1" follows, as the selection
  // still names the numbers 3 and 1.
  EXPECT_EQ(observer.Take(), (std::vector<std::string>{"n1.3", "n1.1"}));

  // Undo swaps back in the reverse order; the selection of numbers is the same, so it is not told.
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(observer.Take(), (std::vector<std::string>{"n1.1", "n1.3"}));
  ASSERT_TRUE(doc->Redo());
  EXPECT_EQ(observer.Take(), (std::vector<std::string>{"n1.3", "n1.1"}));

  // A step that changed the selection gives it back on undo.
  doc->BeginChange();
  // The selection goes from 3, 1 to 1 inside the bracket. The step's two ends now differ by
  // number, which is what makes Undo report the selection.
  doc->Select({a}, false);
  ReplaceWithChangedCopy(doc, doc->FindNode(1), 11, 12, false);
  doc->EndChange(0);
  // Discards what the step itself reported, leaving only the undo's entries for the check.
  observer.Take();
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(observer.Take(), (std::vector<std::string>{"n1.1", "s1"}));

  // A shape drawn as a user draws it, taken out by undo and put back by redo: each time the node
  // and the selection that names it.
  doc->InsertEllipse(0, 90000000, false);
  // InsertEllipse takes the next number, 4, and also selects the new node, reporting the node
  // first.
  EXPECT_EQ(observer.Take(), (std::vector<std::string>{"n1.4", "s1"}));
  ASSERT_TRUE(doc->Undo());
  const std::vector<std::string> undone = observer.Take();
  // Only the first and last entries are fixed and what lies between is left open. The check for
  // emptiness must come first, since front and back need at least one entry.
  ASSERT_FALSE(undone.empty());
  EXPECT_EQ(undone.front(), "n1.4");
  EXPECT_EQ(undone.back(), "s1");
  // Unlike an undone replacement, which keeps the number of nodes, an undone insertion takes its
  // node out, so 4 becomes 3.
  EXPECT_EQ(doc->Nodes().size(), 3U);
  ASSERT_TRUE(doc->Redo());
  const std::vector<std::string> redone = observer.Take();
  ASSERT_FALSE(redone.empty());
  EXPECT_EQ(redone.front(), "n1.4");
  EXPECT_EQ(redone.back(), "s1");

  App().NewDocument()->AddEllipse(0, 0, false);
  // The observer is set on the application, so it hears the second document too, where numbering
  // starts again at 1. Opening that document adds no entry of its own.
  EXPECT_EQ(observer.Take(), (std::vector<std::string>{"n2.1"}));
  // The application was given a pointer to a local object, so it is detached before that object
  // goes out of scope. The selection after it shows that nothing more is reported.
  App().SetDocumentObserver(nullptr);
  doc->Select({}, false);
  EXPECT_EQ(observer.Take(), (std::vector<std::string>{}));
}

}  // namespace
}  // namespace test_support
