// SPDX-License-Identifier: Apache-2.0
// The selection policy in a stand-in document: reading the selection, applying through backup
// copies and replacements in one bracket, failures on the way, undo and redo of the whole edit,
// and a listener that installs a new policy while the apply runs.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseSelectionPolicy.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>
#include <hostsim/PropertyBar.h>

#include "support/angles.h"
#include "support/data_source_fixture.h"
#include "support/document_fixture.h"

namespace {

using hostsim::Node;
using hostsim::ObjectRecord;
using test_support::BlankFlags;
using test_support::MakePrefs;

using test_support::k270;
using test_support::k90;

// Copies the record of each node in document order, selected or not. The copies are by value
// because an apply swaps nodes for new ones, so a list of node pointers could not tell what the
// document held before the edit.
std::vector<ObjectRecord> Records(const hostsim::Document* doc) {
  std::vector<ObjectRecord> records;
  for (const Node* node : doc->Nodes()) {
    records.push_back(node->record);
  }
  return records;
}

// The sizes are compared first, so memcmp reads no further than the shorter list reaches.
// Comparing raw bytes also covers fields that no test names, which is what the undo checks rely
// on.
bool SameBytes(const std::vector<ObjectRecord>& a, const std::vector<ObjectRecord>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ObjectRecord)) == 0;
}

// Bytewise comparison of two single records, for a node that an edit must leave untouched.
bool SameBytes(const ObjectRecord& a, const ObjectRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Gives each test a fresh document and a way to put a selection policy on a data source. Tests
// that loop over cases open their own document per case, so that undo counts and node numbers
// start over.
class SelectionPolicyTest : public test_support::HostTest {
 protected:
  // The base class runs first because the document is opened in the application it prepares.
  void SetUp() override {
    HostTest::SetUp();
    m_pDoc = App().NewDocument();
  }

  /// A data source on a new selection policy; `ReadFirst` has not run yet.
  WEllipseDataSource& SelectionSource() {
    // Select the objects before the first getter is called on the result: that getter brings on
    // the read, and the values come from what is selected at that moment. Tests that reset the
    // call counters do so after this call, to leave the setup out of the counts.
    WEllipseDataSource& source = NewSource();
    m_pPolicy = WEllipseSelectionPolicy::CreatePolicy();
    source.SetDataSourcePolicy(m_pPolicy);
    return source;
  }

  // The document the current test works on. Tests that reset the application assign it again or
  // use a local pointer instead.
  hostsim::Document* m_pDoc = nullptr;
  // The policy SelectionSource made last. The data source lets go of a policy when another
  // replaces it, as the live policy count in the listener test shows, so this pointer must not be
  // followed after a replacement.
  WEllipseDataSourcePolicy* m_pPolicy = nullptr;
};

// ---- Reading ----

TEST_F(SelectionPolicyTest, ReadShowsThePieAndBlanksOnlyTheType) {
  // Both ellipses run from 0 to 90 and differ in kind alone. The tool measures the other way round
  // and swaps the ends: its start is 360 - 90 = 270 and its end is the mirrored 0, which is 0.
  m_pDoc->Select({m_pDoc->AddEllipse(0, k90, true), m_pDoc->AddEllipse(0, k90, false)}, false);
  WEllipseDataSource& source = SelectionSource();

  EXPECT_EQ(source.GetActiveEllipseType(), L"");
  // The kind of the first object stays stored although its flag is blank; the text of the active
  // type is what comes back empty.
  EXPECT_EQ(source.GetEllipseType(), ePie);
  EXPECT_DOUBLE_EQ(source.GetStartingAngle(), 270.0);
  EXPECT_DOUBLE_EQ(source.GetEndingAngle(), 0.0);
  EXPECT_EQ(BlankFlags(source), std::vector<int>{eBlankEllipseType});
}

TEST_F(SelectionPolicyTest, ReadTakesTheSelectionInItsOrder) {
  Node* first = m_pDoc->AddEllipse(0, k90, false);
  Node* second = m_pDoc->AddEllipse(10, 20, true);
  // The second node is selected first, so that document order and selection order give different
  // results and the checks can tell which one the read follows.
  m_pDoc->Select({second, first}, false);
  WEllipseDataSource& source = SelectionSource();

  EXPECT_EQ(source.GetEllipseType(), ePie);
  // The tool's end is the mirrored object start, here 10 millionths of a degree from the node
  // selected first. Start, end and kind all differ between the two nodes, which sets three blank
  // flags.
  EXPECT_EQ(test_support::EndMillionths(source), MirrorAngle(10));
  EXPECT_EQ(BlankFlags(source), (std::vector<int>{1, 2, 3}));
}

// An ellipse whose two angles are equal is whole, and exchanging equal angles changes nothing. One
// open shape anywhere in the selection is enough to enable reversing, so the result may not depend
// on the first or the last object read.
TEST_F(SelectionPolicyTest, ReversingIsOfferedWhenAnySelectedEllipseIsOpenInEitherOrder) {
  struct Shape {
    std::int32_t start;
    std::int32_t end;
    bool pie;
  };
  const Shape whole{k90, k90, false};
  // Whole like the one before but at another angle. Together they make the angles of the selection
  // differ, and the case with these two alone shows that differing angles do not enable reversing.
  const Shape otherWhole{0, 0, false};
  const Shape pie{0, k90, true};
  const Shape arc{0, k270, false};
  const struct {
    const char* label;
    std::vector<Shape> selection;
    int enabled;
  } cases[] = {
      {"whole ellipse then pie", {whole, pie}, 1},
      {"pie then whole ellipse", {pie, whole}, 1},
      {"whole ellipse then arc", {whole, arc}, 1},
      {"arc then whole ellipse", {arc, whole}, 1},
      {"two whole ellipses, one then an arc", {whole, otherWhole, arc}, 1},
      {"whole ellipses at different angles only", {whole, otherWhole}, 0},
      {"one whole ellipse", {whole}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new document per case keeps the shapes of earlier cases out of the selection.
    m_pDoc = App().NewDocument();
    std::vector<Node*> nodes;
    for (const Shape& shape : c.selection) {
      nodes.push_back(m_pDoc->AddEllipse(shape.start, shape.end, shape.pie));
    }
    m_pDoc->Select(nodes, false);
    WEllipseDataSource& source = SelectionSource();

    EXPECT_EQ(source.GetClockwiseEnable(), c.enabled);
  }
}

// The return value tells whether more objects follow the first: non-zero for two selected, zero
// for one. The selection is fetched anew by each call, hence two fetches for two calls, and a null
// data source does not prevent it.
TEST_F(SelectionPolicyTest, ReadFirstTakesTheSelectionEvenForANullDataSource) {
  Node* a = m_pDoc->AddEllipse(0, k90, false);
  Node* b = m_pDoc->AddEllipse(0, k90, false);
  WEllipseSelectionPolicy policy;

  m_pDoc->Select({a, b}, false);
  EXPECT_NE(policy.ReadFirst(nullptr), 0);
  m_pDoc->Select({a}, false);
  EXPECT_EQ(policy.ReadFirst(nullptr), 0);
  EXPECT_EQ(hostsim::Calls().GetSelectedNodes, 2U);
}

TEST_F(SelectionPolicyTest, ReadWithoutDocumentOrSelectionLoadsNothing) {
  struct Case {
    const char* name;
    bool closeDocument;
    bool selectionObject;
  };
  const Case cases[] = {{"no document", true, true}, {"no selection object", false, false}};
  for (const Case& c : cases) {
    // The reset takes away the document SetUp opened. The first case opens no other and so runs
    // without one, while the second has a document with a selected ellipse but no selection object
    // to reach it through.
    App().Reset();
    hostsim::Document* doc = c.closeDocument ? nullptr : App().NewDocument();
    if (doc != nullptr) {
      doc->Select({doc->AddEllipse(0, k90, false)}, false);
    }
    // Set after the reset, and in both cases, so that neither inherits the setting of the other.
    App().Overrides().selectionObject = c.selectionObject;
    WEllipseDataSource& source = SelectionSource();
    // Recognisable values are put in beforehand, since a read that loads nothing can only be told
    // from one that loads defaults if the old values are still there afterwards.
    source.SetData(MakePrefs(0, 1, 1000000, 2000000), 1);
    // One blank flag is raised as well, to catch a read that clears the flags before it finds that
    // there is nothing to read.
    source.GetBlankDataFlags()->SetFlag(eBlankEndingAngle, 1);

    EXPECT_EQ(m_pPolicy->ReadFirst(&source), 0) << c.name;
    EXPECT_EQ(source.GetEllipseType(), ePie) << c.name;
    EXPECT_EQ(test_support::StartMillionths(source), 1000000) << c.name;
    EXPECT_EQ(source.GetClockwiseChecked(), 1) << c.name;
    EXPECT_EQ(BlankFlags(source), std::vector<int>{eBlankEndingAngle}) << c.name;
  }
}

TEST_F(SelectionPolicyTest, ValidityNeedsADocumentAndItsVerdicts) {
  EXPECT_EQ(WEllipseSelectionPolicy::IsValidSelectionForEllipseProp(), 0) << "an empty selection";
  m_pDoc->Select({m_pDoc->AddEllipse(0, k90, false)}, false);
  EXPECT_NE(WEllipseSelectionPolicy::IsValidSelectionForEllipseProp(), 0);
  App().Overrides().selectionInfo = false;
  EXPECT_EQ(WEllipseSelectionPolicy::IsValidSelectionForEllipseProp(), 0);
  // Put back before the document is closed, so that the missing document is the one reason left
  // for the last refusal.
  App().Overrides().selectionInfo = true;
  App().CloseActiveDocument();
  EXPECT_EQ(WEllipseSelectionPolicy::IsValidSelectionForEllipseProp(), 0);
}

// ---- Applying ----

TEST_F(SelectionPolicyTest, ApplyReplacesOnlyTheSelectedEllipsesInOneBracket) {
  Node* rect = m_pDoc->AddRectangle();
  Node* e1 = m_pDoc->AddEllipse(0, k90, false);
  Node* e2 = m_pDoc->AddEllipse(0, k90, false);
  Node* e3 = m_pDoc->AddEllipse(0, k90, false);
  Node* unselected = m_pDoc->AddEllipse(0, k90, false);
  const ObjectRecord rectBefore = rect->record;
  const ObjectRecord unselectedBefore = unselected->record;
  m_pDoc->Select({e3, rect, e1, e2}, false);
  WEllipseDataSource& source = SelectionSource();
  // Called for the read it brings on, not for its result. The edit below then starts from loaded
  // values, and the counters reset in the next line see the apply alone.
  source.GetStartingAngle();
  hostsim::Calls().Reset();

  // The setter applies at once, as immediate mode has not been switched off. The tool's end of 30
  // becomes an object start of 360 - 30 = 330 degrees, while the object's end stays at 90.
  source.SetEndingAngle(30.0);

  EXPECT_EQ(m_pDoc->TopUndoStep(),
            (std::vector<std::string>{"properties-edit", "replace 4", "replace 2", "replace 3"}));
  EXPECT_EQ(m_pDoc->UndoCount(), 1U);
  EXPECT_EQ(m_pDoc->BracketDepth(), 0);
  EXPECT_EQ(hostsim::Calls().BeginChange, 1U);
  EXPECT_EQ(hostsim::Calls().EndChange, 1U);
  EXPECT_EQ(hostsim::Calls().NotifyEditStart, 1U);
  // The edit is announced with the original nodes, not their copies. The pointers are compared as
  // addresses and not followed.
  EXPECT_EQ(m_pDoc->EditedNodes(), (std::vector<WNodeHandle*>{e3, e1, e2}));
  EXPECT_EQ(hostsim::Calls().CreateDisplay, 3U);
  for (int number : {2, 3, 4}) {
    const Node* now = m_pDoc->FindNode(number);
    EXPECT_NE(now, nullptr);
    EXPECT_EQ(now->record.ellpath.nStartAngle, MirrorAngle(30000000)) << "node " << number;
    EXPECT_EQ(now->record.ellpath.nEndAngle, k90) << "node " << number;
  }
  EXPECT_NE(m_pDoc->FindNode(2), e1) << "replaced by a copy";
  EXPECT_EQ(m_pDoc->FindNode(1), rect);
  EXPECT_TRUE(SameBytes(rect->record, rectBefore));
  EXPECT_EQ(m_pDoc->FindNode(5), unselected);
  EXPECT_TRUE(SameBytes(unselected->record, unselectedBefore));
  // A finished apply clears the changed flags; left set, they would make the next apply write the
  // same values again.
  EXPECT_EQ(test_support::ChangedFlags(source), std::vector<int>{});
}

// The undo record of the edit comes with the first ellipse it changes: with none, no undo step.
TEST_F(SelectionPolicyTest, ValidSelectionWithoutEllipseLogsNoStepAndReturnsOne) {
  // The verdict is forced to valid, because a lone rectangle would be turned away before the
  // bracket opens and this path would not be reached.
  App().Overrides().validSelection = true;
  m_pDoc->Select({m_pDoc->AddRectangle()}, false);
  WEllipseDataSource& source = SelectionSource();
  // Marks the data as changed without editing it, so the apply cannot end early for want of
  // something to write.
  source.MarkAllDataAsChanged(1);
  hostsim::Calls().Reset();

  EXPECT_EQ(m_pPolicy->ApplyChanges(&source), 1);

  EXPECT_EQ(hostsim::Calls().BeginChange, 1U);
  EXPECT_EQ(hostsim::Calls().EndChange, 1U);
  EXPECT_EQ(hostsim::Calls().LogPropertiesEdit, 0U);
  EXPECT_EQ(m_pDoc->UndoCount(), 0U);
  // The start of the edit is still announced once, although no undo record follows it.
  EXPECT_EQ(m_pDoc->NotifyEditStartCount(), 1U);
  EXPECT_EQ(hostsim::Calls().OBJBackupObject, 0U);
  EXPECT_EQ(hostsim::Calls().LogObjectReplace, 0U);
}

// The bracket opens before the selection object is asked for, so the path without one has to close
// it too. A bracket left open would show as a depth other than 0.
TEST_F(SelectionPolicyTest, ValidSelectionWithoutSelectionObjectStillClosesTheBracket) {
  App().Overrides().validSelection = true;
  App().Overrides().selectionObject = false;
  WEllipseDataSource& source = SelectionSource();
  source.MarkAllDataAsChanged(1);
  hostsim::Calls().Reset();

  EXPECT_EQ(m_pPolicy->ApplyChanges(&source), 1);

  EXPECT_EQ(hostsim::Calls().BeginChange, 1U);
  EXPECT_EQ(hostsim::Calls().EndChange, 1U);
  EXPECT_EQ(m_pDoc->BracketDepth(), 0);
  EXPECT_EQ(m_pDoc->UndoCount(), 0U);
}

// These cases stop before BeginChange, so there is no bracket to close. The result is 1 here as
// well, which means that 1 does not tell a caller that something was changed.
TEST_F(SelectionPolicyTest, ApplyThatCannotProceedChangesNothingAndReturnsOne) {
  struct Case {
    const char* name;
    bool closeDocument;
    bool selectionInfo;
    bool nullSource;
  };
  const Case cases[] = {
      {"no document", true, true, false},
      {"no verdicts", false, false, false},
      {"a selection of a rectangle, deemed invalid", false, true, false},
      {"a null data source", false, true, true},
  };
  for (const Case& c : cases) {
    App().Reset();
    hostsim::Document* doc = App().NewDocument();
    Node* rect = doc->AddRectangle();
    doc->Select({rect}, false);
    // The null source gets a selection that would otherwise be accepted, so the null pointer is
    // the one reason for the refusal.
    if (c.nullSource) {
      doc->Select({doc->AddEllipse(0, k90, false)}, false);
    }
    App().Overrides().selectionInfo = c.selectionInfo;
    if (c.closeDocument) {
      App().CloseActiveDocument();
      // The pointer is cleared with the document, so that the undo check at the end of the loop
      // passes over a closed one.
      doc = nullptr;
    }
    WEllipseDataSource& source = SelectionSource();
    source.MarkAllDataAsChanged(1);
    hostsim::Calls().Reset();

    EXPECT_EQ(m_pPolicy->ApplyChanges(c.nullSource ? nullptr : &source), 1) << c.name;

    EXPECT_EQ(hostsim::Calls().BeginChange, 0U) << c.name;
    EXPECT_EQ(hostsim::Calls().LogPropertiesEdit, 0U) << c.name;
    EXPECT_EQ(hostsim::Calls().OBJBackupObject, 0U) << c.name;
    if (doc != nullptr) {
      EXPECT_EQ(doc->UndoCount(), 0U) << c.name;
    }
  }
}

// The result follows the last ellipse handled: a failure in the middle is covered by the success
// after it and gives 1, while a failure of the last gives 0. Callers cannot read from a 1 that
// every ellipse was changed.
TEST_F(SelectionPolicyTest, FailedCopyLeavesThatEllipseAndTheOthersChange) {
  struct Case {
    const char* name;
    int faulty;  // node number
    hostsim::NodeFaults faults;
    int result;
    // Copies that must be deleted again. A failed backup yields none, whereas a copy without a
    // record exists and has to be disposed of.
    std::uint64_t deleted;
  };
  const Case cases[] = {
      {"backup fails in the middle", 2, {.failBackup = true}, 1, 0},
      {"copy without a record in the middle", 2, {.copyWithoutRecord = true}, 1, 1},
      {"backup of the last fails", 3, {.failBackup = true}, 0, 0},
  };
  for (const Case& c : cases) {
    App().Reset();
    m_pDoc = App().NewDocument();
    std::vector<Node*> ellipses;
    for (int i = 0; i < 3; ++i) {
      ellipses.push_back(m_pDoc->AddEllipse(0, k90, false));
    }
    m_pDoc->Select(ellipses, false);
    m_pDoc->SetFaults(c.faulty, c.faults);
    // The address is kept from before the apply, as the check is that this very node is still in
    // the document and not an equal copy.
    Node* faulty = m_pDoc->FindNode(c.faulty);
    const ObjectRecord faultyBefore = faulty->record;
    WEllipseDataSource& source = SelectionSource();
    source.GetStartingAngle();
    // With immediate mode off the setter stores the angle and leaves the apply to the explicit
    // call, whose return value is under test here.
    source.SetImmediateMode(0);
    source.SetStartingAngle(45.0);
    hostsim::Calls().Reset();

    EXPECT_EQ(m_pPolicy->ApplyChanges(&source), c.result) << c.name;

    EXPECT_EQ(m_pDoc->FindNode(c.faulty), faulty) << c.name;
    EXPECT_TRUE(SameBytes(faulty->record, faultyBefore)) << c.name;
    // Three attempts for three ellipses: the failing one counts too, and it does not end the loop.
    EXPECT_EQ(hostsim::Calls().OBJBackupObject, 3U) << c.name;
    EXPECT_EQ(hostsim::Calls().OBJDeleteObject, c.deleted) << c.name;
    for (int number = 1; number <= 3; ++number) {
      if (number != c.faulty) {
        EXPECT_NE(m_pDoc->FindNode(number), ellipses[number - 1]) << c.name << ": node " << number;
        // The new tool start of 45 is written as the object's end, 360 - 45 = 315 degrees.
        EXPECT_EQ(m_pDoc->FindNode(number)->record.ellpath.nEndAngle, 315000000) << c.name << ": node " << number;
      }
    }
    EXPECT_EQ(m_pDoc->BracketDepth(), 0) << c.name;
    EXPECT_EQ(hostsim::Calls().EndChange, 1U) << c.name;
    EXPECT_EQ(m_pDoc->TopUndoStep().size(), 3U) << c.name << ": the edit and two replacements";
    // Three in the document and the two replaced ones kept for undo; no copy left over.
    EXPECT_EQ(hostsim::Live().nodes, 5) << c.name;
  }
}

// Reversing swaps the tool angles 0 and 90 to 90 and 0. Mirrored back, the object's start is 0 and
// its end is 360 - 90 = 270, the former pair exchanged.
TEST_F(SelectionPolicyTest, ClockwiseApplyToTwoObjectsWritesTheExchangedArcIntoBoth) {
  // Object angles 270 and 0 read as tool angles 0 and 90.
  m_pDoc->Select({m_pDoc->AddEllipse(k270, 0, false), m_pDoc->AddEllipse(k270, 0, true)}, false);
  WEllipseDataSource& source = SelectionSource();
  ASSERT_DOUBLE_EQ(source.GetStartingAngle(), 0.0);
  ASSERT_DOUBLE_EQ(source.GetEndingAngle(), 90.0);

  source.SetClockwiseChecked(1);

  for (int number : {1, 2}) {
    const ELLPATH& r = m_pDoc->FindNode(number)->record.ellpath;
    EXPECT_EQ(r.nStartAngle, 0) << "node " << number;
    EXPECT_EQ(r.nEndAngle, k270) << "node " << number;
  }
  EXPECT_EQ(m_pDoc->FindNode(2)->record.ellpath.bPie, 1);
  // The check box works as a command: it is back at 0 after the apply, and the angles carry the
  // result.
  EXPECT_EQ(source.GetClockwiseChecked(), 0);
  EXPECT_DOUBLE_EQ(source.GetStartingAngle(), 90.0);
  EXPECT_DOUBLE_EQ(source.GetEndingAngle(), 0.0);
  EXPECT_EQ(m_pDoc->UndoCount(), 1U);
}

// Takes away one requirement per call: the source, the document, the node, and a node that is an
// ellipse. Each call must return 0 before a backup copy is attempted.
TEST_F(SelectionPolicyTest, ModifyingOneEllipseNeedsEverything) {
  Node* ellipse = m_pDoc->AddEllipse(0, k90, false);
  Node* rect = m_pDoc->AddRectangle();
  WEllipseDataSource& source = NewSource();
  source.MarkAllDataAsChanged(1);
  WEllipseSelectionPolicy policy;

  EXPECT_EQ(policy.ModifySelectedEllipseProperties(nullptr, m_pDoc, ellipse), 0);
  EXPECT_EQ(policy.ModifySelectedEllipseProperties(&source, nullptr, ellipse), 0);
  EXPECT_EQ(policy.ModifySelectedEllipseProperties(&source, m_pDoc, nullptr), 0);
  EXPECT_EQ(policy.ModifySelectedEllipseProperties(&source, m_pDoc, rect), 0);
  EXPECT_EQ(hostsim::Calls().OBJBackupObject, 0U);
  EXPECT_EQ(m_pDoc->FindNode(1), ellipse);
}

// ---- Undo and redo of the whole edit ----

TEST_F(SelectionPolicyTest, UndoRestoresEveryRecordAndRedoGivesTheChangedOnes) {
  std::vector<Node*> selected = {
      m_pDoc->AddEllipse(0, k90, false, {10, 20, 30, 40}),
      m_pDoc->AddEllipse(5000000, 6000000, true, {-50, 60, 7, 8}),
      m_pDoc->AddEllipse(k270, k270, false, {100, 100, 1, 90}),
      m_pDoc->AddEllipse(-1000, 359000000, true, {0.5, -0.5, 12, 13}),
  };
  // This ellipse and the rectangle after it are not selected. They are part of the records
  // compared below, so a change to either would show after undo.
  m_pDoc->AddEllipse(1, 2, false, {1, 1, 1, 1});
  m_pDoc->AddRectangle({3, 3, 3, 3});
  // Neither document order nor its reverse, so that a selection rebuilt in document order by undo
  // would be noticed.
  m_pDoc->Select({selected[2], selected[0], selected[3], selected[1]}, false);
  const std::vector<ObjectRecord> before = Records(m_pDoc);
  const std::vector<int> selectionBefore = {3, 1, 4, 2};
  WEllipseDataSource& source = SelectionSource();
  source.GetStartingAngle();

  source.SetActiveEllipseType(L"PieType");
  const std::vector<ObjectRecord> after = Records(m_pDoc);

  ASSERT_EQ(m_pDoc->UndoCount(), 1U) << "one step for the kind and the angles together";
  ASSERT_FALSE(SameBytes(after, before));
  // The vector still points at the replaced originals, which the undo step keeps alive; their
  // numbers lead to the copies now in the document.
  for (Node* node : selected) {
    EXPECT_EQ(m_pDoc->FindNode(node->number)->record.ellpath.bPie, 1);
  }

  ASSERT_TRUE(m_pDoc->Undo());
  EXPECT_TRUE(SameBytes(Records(m_pDoc), before));
  std::vector<int> numbers;
  // Compared by number and order, since the replacement and its undo exchange the node objects
  // themselves.
  for (const Node* node : m_pDoc->Selection()) {
    numbers.push_back(node->number);
  }
  EXPECT_EQ(numbers, selectionBefore);
  EXPECT_EQ(m_pDoc->UndoCount(), 0U);

  ASSERT_TRUE(m_pDoc->Redo());
  EXPECT_TRUE(SameBytes(Records(m_pDoc), after));
  // The one step has been redone, so nothing is left to redo.
  EXPECT_FALSE(m_pDoc->Redo());
}

// ---- A listener that installs a new policy while the apply runs ----

TEST_F(SelectionPolicyTest, SelectionEventDuringTheApplyInstallsANewPolicySafely) {
  // A host that raises "SelectionChange" from inside each replacement, and a handler that does
  // what the tool component does: a fresh selection policy on the data source.
  App().SetSelectionEventsAtOnce(true);
  m_pDoc->Select({m_pDoc->AddEllipse(0, k90, false), m_pDoc->AddEllipse(0, k90, false)}, false);
  WEllipseDataSource& source = SelectionSource();
  source.FillDataSourceMap();
  hostsim::PropertyBar bar(&source);
  ASSERT_EQ(bar.BindProperty(L"StartingAngle"), hostsim::BindStatus::kOk);
  bar.SetRereadAtOnce(true);
  ASSERT_DOUBLE_EQ(std::get<double>(bar.Get(L"StartingAngle")), 270.0);
  // Kept as an address to compare with; the policy is gone once the setter returns.
  WEllipseDataSourcePolicy* running = m_pPolicy;
  std::vector<WEllipseDataSourcePolicy*> installed;
  // Attached after the selection and the first read, so its count covers the two replacements and
  // nothing from the setup.
  test_support::EventCounter handler(L"SelectionChange", [&] {
    installed.push_back(WEllipseSelectionPolicy::CreatePolicy());
    source.SetDataSourcePolicy(installed.back());
  });

  source.SetStartingAngle(45.0);

  EXPECT_EQ(handler.Count(), 2);
  for (int number : {1, 2}) {
    EXPECT_EQ(m_pDoc->FindNode(number)->record.ellpath.nEndAngle, 315000000) << "node " << number;
  }
  ASSERT_EQ(installed.size(), 2U);
  EXPECT_EQ(source.GetDataSourcePolicy(), installed.back());
  EXPECT_NE(source.GetDataSourcePolicy(), running);
  EXPECT_EQ(hostsim::Live().policies, 1) << "the running policy and the first new one are gone";
  EXPECT_EQ(m_pDoc->UndoCount(), 1U);
  // The bar read again once the apply was over, through the new policy, from the new nodes.
  EXPECT_EQ(source.GetDataSourcePolicy()->IsDataDirty(), 0);
  const hostsim::Value* shown = bar.Shown(L"StartingAngle");
  ASSERT_NE(shown, nullptr);
  EXPECT_DOUBLE_EQ(std::get<double>(*shown), 45.0);
}

}  // namespace

namespace {

// A mixed selection edited through the bar: a value set into a blank field reaches every selected
// ellipse, even the first one's own value; reversing the direction exchanges each one's own two
// angles. Each is one undo step, and undoing it brings every ellipse back byte for byte.
TEST_F(SelectionPolicyTest, EditsOfAMixedSelectionReachEveryEllipseAndUndoAsOneStep) {
  struct Case {
    const char* name;
    std::function<void(WEllipseDataSource&)> edit;
    // Listed in the order the ellipses are added, which is also the order in which the document
    // returns its nodes.
    std::vector<std::pair<std::int32_t, std::int32_t>> after;  // object start and end, per ellipse
    std::vector<std::int32_t> pieAfter;
  };
  // Object arcs 0 to 90 (bar 270 to 0), 0 to 180 (bar 180 to 0) and a pie 45 to 90 (bar 270 to 315).
  const Case cases[] = {
      {"the first one's starting angle",
       [](WEllipseDataSource& s) { s.SetStartingAngle(270.0); },
       {{0, k90}, {0, k90}, {45000000, k90}},
       {0, 0, 1}},
      {"the first one's ending angle",
       [](WEllipseDataSource& s) { s.SetEndingAngle(0.0); },
       {{0, k90}, {0, 180000000}, {0, k90}},
       {0, 0, 1}},
      {"the first one's kind",
       [](WEllipseDataSource& s) { s.SetActiveEllipseType(L"ArcType"); },
       {{0, k90}, {0, 180000000}, {45000000, k90}},
       {0, 0, 0}},
      {"the direction reversed",
       [](WEllipseDataSource& s) { s.SetClockwiseChecked(1); },
       {{k90, 0}, {180000000, 0}, {k90, 45000000}},
       {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostsim::Application::Instance().Reset();
    m_pDoc = App().NewDocument();
    std::vector<Node*> nodes = {m_pDoc->AddEllipse(0, k90, false), m_pDoc->AddEllipse(0, 180000000, false),
                                m_pDoc->AddEllipse(45000000, k90, true)};
    m_pDoc->Select(nodes, false);
    const std::vector<ObjectRecord> before = Records(m_pDoc);
    WEllipseDataSource& source = SelectionSource();
    // The three blank flags are preconditions. Were a field not blank, setting it to the value it
    // already holds would not test the mixed case.
    ASSERT_EQ(source.GetStartingAngleBlank(), 1);
    ASSERT_EQ(source.GetEndingAngleBlank(), 1);
    ASSERT_EQ(source.GetEllipseTypeBlank(), 1);

    // For the starting angle, the second ellipse goes from 0 to 180 to 0 to 90, as a tool start of
    // 270 is an object end of 90; the third has that end already. Reversing instead swaps each
    // pair on its own: 45 to 90 becomes 90 to 45.
    c.edit(source);

    ASSERT_EQ(m_pDoc->UndoCount(), 1U) << "one undo step";
    std::size_t i = 0;
    for (const Node* node : m_pDoc->Nodes()) {
      EXPECT_EQ(node->record.ellpath.nStartAngle, c.after[i].first) << "ellipse " << i;
      EXPECT_EQ(node->record.ellpath.nEndAngle, c.after[i].second) << "ellipse " << i;
      EXPECT_EQ(node->record.ellpath.bPie, c.pieAfter[i]) << "ellipse " << i;
      ++i;
    }
    ASSERT_TRUE(m_pDoc->Undo());
    EXPECT_TRUE(SameBytes(Records(m_pDoc), before)) << "undo brings every ellipse back";
  }
}

}  // namespace
