// SPDX-License-Identifier: Apache-2.0
// The stand-in's undo history beyond single steps: runs of steps merged by a key, and nodes
// inserted and removed as a user draws and deletes them.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/document_fixture.h"

namespace test_support {
namespace {

using namespace hostsim;

// Three ellipses, the first two selected, edited the way the module edits a selection.
class MergeTest : public DocumentTest {
 public:
  // Public, like the other members, because one test starts its fixture afresh in a loop and its
  // cases reach into the fixture through a MergeTest reference, where protected access would not
  // compile.
  void SetUp() override {
    DocumentTest::SetUp();
    m_pDoc = App().NewDocument();
    for (int i = 0; i < 3; ++i) {
      m_pDoc->AddEllipse(0, 90000000, false);
    }
    m_pDoc->Select({m_pDoc->FindNode(1), m_pDoc->FindNode(2)}, false);
  }

  /// One apply of the module: a bracket with the properties edit and one replacement per node.
  void Edit(std::int32_t start, const std::vector<int>& numbers = {1, 2}) {
    m_pDoc->BeginChange();
    LogPropertiesEdit(m_pDoc, 1);
    // The node is looked up by number each time, because every replacement puts a different object
    // under that number and a pointer from an earlier edit would be stale.
    for (const int number : numbers) {
      ReplaceWithChangedCopy(m_pDoc, m_pDoc->FindNode(number), start, 90000000, false);
    }
    m_pDoc->EndChange(0);
  }

  // The number must exist, since the result of FindNode is used without a check.
  std::int32_t Start(int number) const { return m_pDoc->FindNode(number)->record.ellpath.nStartAngle; }

  Document* m_pDoc = nullptr;
};

TEST_F(MergeTest, ARunWithOneKeyIsOneStepThatUndoesToBeforeTheRun) {
  const std::vector<ObjectRecord> before = Records(m_pDoc);
  m_pDoc->SetUndoMergeKey("StartingAngle#1");
  // Four edits of two nodes create eight replacements. The last two are in the document, the six
  // between are freed, and the undo step keeps the two originals, hence 3 + 2 live nodes.
  for (int step = 1; step <= 4; ++step) {
    Edit(step * 1000000);
  }
  m_pDoc->SetUndoMergeKey("");
  EXPECT_EQ(m_pDoc->UndoCount(), 1U);
  EXPECT_EQ(m_pDoc->TopUndoStep(), (std::vector<std::string>{"properties-edit", "replace 1", "replace 2"}));
  EXPECT_EQ(Start(1), 4000000);
  EXPECT_EQ(Live().nodes, 3 + 2) << "only the nodes before the run are kept, not those between";

  // Moves the selection away on purpose, so that finding 1 and 2 selected after the undo shows
  // that the step restores the selection as well.
  m_pDoc->Select({m_pDoc->FindNode(3)}, false);
  ASSERT_TRUE(m_pDoc->Undo());
  EXPECT_TRUE(SameBytes(Records(m_pDoc), before));
  EXPECT_EQ(SelectedNumbers(m_pDoc), (std::vector<int>{1, 2}));
  EXPECT_FALSE(m_pDoc->Undo());
  ASSERT_TRUE(m_pDoc->Redo());
  // Redo goes to the end of the run, not to its first edit.
  EXPECT_EQ(Start(1), 4000000);
  EXPECT_EQ(Start(2), 4000000);
  EXPECT_EQ(Start(3), 0);
}

// Two steps merge only if they have the same key that is not empty, replace the same nodes and
// directly follow each other with no undo between them. Each case breaks one of these conditions
// and must end with one step more.
TEST_F(MergeTest, WhatComesBetweenOrDiffersStartsANewStep) {
  struct Case {
    const char* name;
    std::string firstKey;
    std::string secondKey;
    std::function<void(MergeTest&)> between;
    std::vector<int> secondNodes;
  };
  const std::vector<Case> cases = {
      {"no key", "", "", nullptr, {1, 2}},
      {"another key", "StartingAngle#1", "EndingAngle#1", nullptr, {1, 2}},
      {"a key after a step without one", "", "StartingAngle#1", nullptr, {1, 2}},
      {"other nodes", "StartingAngle#1", "StartingAngle#1", nullptr, {1}},
      {"an edit without the key between",
       "StartingAngle#1",
       "StartingAngle#1",
       [](MergeTest& t) {
         // The key is the same before and after, but a step without it now lies on top. Merging
         // looks only at the top step, so the earlier run is not picked up again.
         t.m_pDoc->SetUndoMergeKey("");
         t.Edit(7, {3});
         t.m_pDoc->SetUndoMergeKey("StartingAngle#1");
       },
       {1, 2}},
      {"an undo and redo between",
       "StartingAngle#1",
       "StartingAngle#1",
       [](MergeTest& t) {
         // After undo and redo the same step is back on top of the stack, yet it is closed to
         // further merging.
         ASSERT_TRUE(t.m_pDoc->Undo());
         ASSERT_TRUE(t.m_pDoc->Redo());
       },
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is torn down and built again by hand, so that each case begins with a new
    // document and an empty history.
    TearDown();
    SetUp();
    m_pDoc->SetUndoMergeKey(c.firstKey);
    Edit(1000000);
    if (c.between) {
      c.between(*this);
    }
    // Counted after the step in between, so the expected increase is one for every case, whether
    // or not something was logged there.
    const std::size_t afterFirst = m_pDoc->UndoCount();
    m_pDoc->SetUndoMergeKey(c.secondKey);
    Edit(2000000, c.secondNodes);
    EXPECT_EQ(m_pDoc->UndoCount(), afterFirst + 1);
    ASSERT_TRUE(m_pDoc->Undo());
    EXPECT_EQ(Start(1), 1000000) << "the second step undoes alone";
  }
}

TEST_F(MergeTest, AnUndoneRunIsNotExtendedByTheNextStepOfTheSameKey) {
  // Logged outside a bracket and without a key. After the undo this step is on top, and the next
  // edit must not merge into it.
  LogPropertiesEdit(m_pDoc, 1);  // a step of its own below the run
  m_pDoc->SetUndoMergeKey("StartingAngle#1");
  Edit(1000000);
  Edit(2000000);
  ASSERT_TRUE(m_pDoc->Undo());
  EXPECT_EQ(Start(1), 0);
  // The undone run sits on the redo stack. This edit discards it and opens a new step, so the
  // counts are 2 and 0, and only the edit after it merges.
  Edit(3000000);
  EXPECT_EQ(m_pDoc->UndoCount(), 2U);
  EXPECT_EQ(m_pDoc->RedoCount(), 0U);
  Edit(4000000);
  EXPECT_EQ(m_pDoc->UndoCount(), 2U) << "the new run merges into itself";
  ASSERT_TRUE(m_pDoc->Undo());
  EXPECT_EQ(Start(1), 0);
}

// The key is read when the bracket opens. Clearing it inside the bracket does not stop the second
// step from merging, which leaves one step; the third opens with no key and stands alone.
TEST_F(MergeTest, TheKeyIsTakenWhenTheOutermostBracketOpens) {
  m_pDoc->SetUndoMergeKey("drag#1");
  Edit(1000000);
  m_pDoc->BeginChange();
  m_pDoc->SetUndoMergeKey("");  // cleared while the second step is being logged
  LogPropertiesEdit(m_pDoc, 1);
  ReplaceWithChangedCopy(m_pDoc, m_pDoc->FindNode(1), 2000000, 90000000, false);
  ReplaceWithChangedCopy(m_pDoc, m_pDoc->FindNode(2), 2000000, 90000000, false);
  m_pDoc->EndChange(0);
  EXPECT_EQ(m_pDoc->UndoCount(), 1U);
  Edit(3000000);
  EXPECT_EQ(m_pDoc->UndoCount(), 2U);
}

TEST_F(MergeTest, AnInsertedNodeIsSelectedAloneAndUndoneAway) {
  std::vector<std::string> events;
  // The size is read inside the callback, so "selection 1" shows that the new selection is already
  // in place when the event is raised.
  EventCounter changes(L"SelectionChange",
                       [&] { events.push_back("selection " + std::to_string(m_pDoc->Selection().size())); });
  Node* added = m_pDoc->InsertEllipse(0, 270000000, true, Geometry{.cx = 5});
  EXPECT_EQ(added->number, 4);
  EXPECT_EQ(m_pDoc->Nodes().back(), added);
  EXPECT_EQ(m_pDoc->Selection(), (std::vector<Node*>{added}));
  EXPECT_EQ(m_pDoc->GetSelectionType(), 2);
  EXPECT_EQ(m_pDoc->TopUndoStep(), (std::vector<std::string>{"insert 4"}));
  EXPECT_EQ(events, (std::vector<std::string>{"selection 1"}));

  ASSERT_TRUE(m_pDoc->Undo());
  EXPECT_EQ(m_pDoc->Nodes().size(), 3U);
  EXPECT_EQ(m_pDoc->FindNode(4), nullptr);
  EXPECT_EQ(SelectedNumbers(m_pDoc), (std::vector<int>{1, 2}));
  EXPECT_EQ(Live().nodes, 4) << "the redo step keeps the inserted node";
  ASSERT_TRUE(m_pDoc->Redo());
  // Redo brings back the same object and not a copy, so the pointer taken at the insertion is
  // valid again.
  EXPECT_EQ(m_pDoc->FindNode(4), added);
  EXPECT_EQ(m_pDoc->Selection(), (std::vector<Node*>{added}));
  // One event each for the insertion, its undo and its redo.
  EXPECT_EQ(events.size(), 3U);

  // The inserted node is edited like any other, and both steps undo in turn.
  Edit(1000000, {4});
  ASSERT_TRUE(m_pDoc->Undo());
  ASSERT_TRUE(m_pDoc->Undo());
  EXPECT_EQ(m_pDoc->Nodes().size(), 3U);
  EXPECT_EQ(Live().nodes, 3 + 2) << "the node and its replacement, held for redo";
}

// The right edge is kept as nodes come and go, never scanned: an insertion undone must take its
// edge away again, and a replacement that moved must give its own.
TEST_F(MergeTest, TheRightEdgeFollowsInsertionsUndoneAndRedoneAndMovedReplacements) {
  EXPECT_DOUBLE_EQ(m_pDoc->RightEdge(), 40) << "three ellipses at 0 with the default radius";
  // The edge is the centre plus the size of the radius, here 500 + 60 = 560. Adding the signed
  // radius would give 440.
  m_pDoc->InsertEllipse(0, 1, false, Geometry{.cx = 500, .rx = -60});
  EXPECT_DOUBLE_EQ(m_pDoc->RightEdge(), 560) << "a negative radius reaches as far as its size";
  m_pDoc->InsertRectangle(Geometry{.cx = 100});
  EXPECT_DOUBLE_EQ(m_pDoc->RightEdge(), 560) << "a node left of the edge moves nothing";
  ASSERT_TRUE(m_pDoc->Undo());
  ASSERT_TRUE(m_pDoc->Undo());
  EXPECT_DOUBLE_EQ(m_pDoc->RightEdge(), 40);
  // Only the first of the two undone insertions is redone, so the ellipse returns as node 4 while
  // the rectangle stays undone.
  ASSERT_TRUE(m_pDoc->Redo());
  EXPECT_DOUBLE_EQ(m_pDoc->RightEdge(), 560);

  auto* moved = static_cast<Node*>(OBJBackupObject(m_pDoc, m_pDoc->FindNode(2)));
  ASSERT_NE(moved, nullptr);
  // The copy is changed before it enters the document. With the default radius its edge becomes
  // 900 + 40 = 940.
  moved->record.geometry.cx = 900;
  m_pDoc->BeginChange();
  LogObjectReplace(m_pDoc, m_pDoc->FindNode(2), moved);
  m_pDoc->EndChange(0);
  EXPECT_DOUBLE_EQ(m_pDoc->RightEdge(), 940);
  ASSERT_TRUE(m_pDoc->Undo());
  EXPECT_DOUBLE_EQ(m_pDoc->RightEdge(), 560);

  ASSERT_TRUE(m_pDoc->Remove({4}));
  EXPECT_DOUBLE_EQ(m_pDoc->RightEdge(), 40) << "the removed node held the edge";
  ASSERT_TRUE(m_pDoc->Undo());
  EXPECT_DOUBLE_EQ(m_pDoc->RightEdge(), 560);

  EXPECT_TRUE(App().CloseActiveDocument());
  // The lowest finite double is the neutral start for a maximum: the first node added is sure to
  // exceed it.
  EXPECT_EQ(App().NewDocument()->RightEdge(), -std::numeric_limits<double>::max()) << "no nodes";
}

// Insertions stay separate steps even under one key. A setup node added later empties both stacks,
// which also frees the undone rectangle: the 5 live nodes are the three ellipses, one rectangle
// and the new ellipse.
TEST_F(MergeTest, InsertionsNeverMergeAndSetupNodesAfterThemClearTheHistory) {
  m_pDoc->SetUndoMergeKey("add");
  m_pDoc->InsertRectangle();
  m_pDoc->InsertRectangle();
  EXPECT_EQ(m_pDoc->UndoCount(), 2U);
  m_pDoc->SetUndoMergeKey("");
  ASSERT_TRUE(m_pDoc->Undo());
  m_pDoc->AddEllipse(0, 1, false);
  EXPECT_EQ(m_pDoc->UndoCount(), 0U);
  EXPECT_EQ(m_pDoc->RedoCount(), 0U);
  EXPECT_EQ(m_pDoc->Nodes().size(), 5U);
  EXPECT_EQ(Live().nodes, 5);
}

TEST_F(MergeTest, ClosingWithInsertionsOnBothStacksFreesEveryNode) {
  m_pDoc->InsertEllipse(0, 1, false);
  m_pDoc->InsertEllipse(0, 1, false);
  ASSERT_TRUE(m_pDoc->Undo());
  // Four nodes are in the document and one is held only by redo. Closing has to free both kinds,
  // each once.
  EXPECT_EQ(Live().nodes, 5);
  EXPECT_GT(m_pDoc->UndoBytes(), sizeof(Node)) << "the node only redo holds is counted";
  EXPECT_TRUE(App().CloseActiveDocument());
  EXPECT_EQ(Live().nodes, 0);
}

// Five nodes, the first and the fourth selected: removing some renumbers those behind them.
TEST_F(MergeTest, RemovedNodesLeaveAsOneStepAndUndoPutsEachBackInItsPlace) {
  m_pDoc->AddRectangle();
  m_pDoc->AddEllipse(0, 1, true);
  // The selection keeps the order in which it was given, 4 before 1, and the expected lists below
  // depend on that order.
  m_pDoc->Select({m_pDoc->FindNode(4), m_pDoc->FindNode(1)}, false);
  const std::vector<Node*> before = m_pDoc->Nodes();
  struct Case {
    std::vector<int> removed;
    std::vector<int> stay;           // the numbers, before the step, of the nodes that stay, in order
    std::vector<int> selectedAfter;  // the selection after the step, as numbers after it
  };
  // Removing 2 turns node 4 into 3 and leaves 1, so the selection reads 3, 1. The second case
  // gives its numbers unsorted and with a repeat: 5 and 1 leave once each, and old node 4 is again
  // number 3.
  const Case cases[] = {
      {.removed = {2}, .stay = {1, 3, 4, 5}, .selectedAfter = {3, 1}},
      {.removed = {5, 1, 5}, .stay = {2, 3, 4}, .selectedAfter = {3}},
      {.removed = {1, 2, 3, 4, 5}, .stay = {}, .selectedAfter = {}},
      {.removed = {3, 4}, .stay = {1, 2, 5}, .selectedAfter = {1}},
  };
  // The cases share one document. Each ends with an undo that puts all five nodes and the
  // selection back, and the next one relies on it.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.removed));
    int events = 0;
    EventCounter changes(L"SelectionChange", [&] { ++events; });
    ASSERT_TRUE(m_pDoc->Remove(c.removed));
    // One event for the whole step, however many nodes leave.
    EXPECT_EQ(events, 1);
    std::vector<Node*> stay;
    for (const int number : c.stay) {
      stay.push_back(before[static_cast<std::size_t>(number) - 1]);
    }
    EXPECT_EQ(m_pDoc->Nodes(), stay);
    for (std::size_t i = 0; i < stay.size(); ++i) {
      EXPECT_EQ(m_pDoc->FindNode(static_cast<int>(i) + 1), stay[i]);
    }
    EXPECT_EQ(SelectedNumbers(m_pDoc), c.selectedAfter);
    EXPECT_EQ(m_pDoc->TopUndoStep().front().rfind("remove ", 0), 0U);
    EXPECT_EQ(Live().nodes, 5) << "the undo step keeps the removed nodes";

    ASSERT_TRUE(m_pDoc->Undo());
    EXPECT_EQ(m_pDoc->Nodes(), before);
    EXPECT_EQ(SelectedNumbers(m_pDoc), (std::vector<int>{4, 1}));
    ASSERT_TRUE(m_pDoc->Redo());
    EXPECT_EQ(m_pDoc->Nodes(), stay);
    ASSERT_TRUE(m_pDoc->Undo());
  }
  EXPECT_FALSE(m_pDoc->Remove({}));
  // Number 6 does not exist, and one bad number refuses the whole removal, so node 2 stays as
  // well.
  EXPECT_FALSE(m_pDoc->Remove({2, 6}));
  EXPECT_EQ(m_pDoc->Nodes(), before);
}

TEST_F(MergeTest, ARemovalAmongEditsUndoesInTurnAndClosingFreesEveryNode) {
  Edit(1000000, {1, 2});
  ASSERT_TRUE(m_pDoc->Remove({1}));
  EXPECT_EQ(Start(1), 1000000) << "the old second node is now the first";
  // Number 1 now means the old second node. Undoing this edit and then the removal has to give
  // that node its number 2 back with its first edit intact.
  Edit(2000000, {1});
  ASSERT_TRUE(m_pDoc->Undo());
  ASSERT_TRUE(m_pDoc->Undo());
  EXPECT_EQ((std::vector<std::int32_t>{Start(1), Start(2), Start(3)}),
            (std::vector<std::int32_t>{1000000, 1000000, 0}));
  ASSERT_TRUE(m_pDoc->Undo());
  EXPECT_EQ(Start(1), 0);
  ASSERT_TRUE(m_pDoc->Redo());
  ASSERT_TRUE(m_pDoc->Redo());
  EXPECT_EQ(m_pDoc->Nodes().size(), 2U);
  // Four nodes are held outside the document: two originals from the first edit, the removed node,
  // and the last replacement, which only redo still holds.
  EXPECT_GT(m_pDoc->UndoBytes(), 3 * sizeof(Node));
  EXPECT_TRUE(App().CloseActiveDocument());
  EXPECT_EQ(Live().nodes, 0);
}

}  // namespace
}  // namespace test_support
