// SPDX-License-Identifier: Apache-2.0
// The object policy on small node lists: which nodes a read examines and what it shows, and the
// apply that writes every listed ellipse in place.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseObjectPolicy.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>

#include "support/angles.h"
#include "support/data_source_fixture.h"

namespace {

using hostsim::Node;
using test_support::BlankFlags;
using test_support::MakePrefs;

using test_support::k270;
using test_support::k90;

/// One node of a fixture: an ellipse with its object angles, or a rectangle.
struct NodeSpec {
  bool ellipse = true;
  // Angles count in millionths of a degree, so k90 + 1 is the smallest step away from 90 degrees.
  std::int32_t start = 0;
  std::int32_t end = 0;
  bool pie = false;
  // The node stays an ellipse by kind, but a read of its record gets none, so its angles must not
  // show up in a result.
  bool noRecord = false;
};

NodeSpec E(std::int32_t start, std::int32_t end, bool pie = false) { return {true, start, end, pie, false}; }
NodeSpec R() { return {false, 0, 0, false, false}; }
NodeSpec NoRecord(std::int32_t start, std::int32_t end) { return {true, start, end, false, true}; }

/// The object policy with its protected list, cursor and `SetNodes` in reach, as a class derived
/// from it outside the module would have them.
class OpenObjectPolicy final : public WEllipseObjectPolicy {
 public:
  using WEllipseObjectPolicy::SetNodes;
  using WEllipseObjectPolicy::WEllipseObjectPolicy;
  OpenObjectPolicy() = default;

  [[nodiscard]] const std::vector<WNodeHandle*>& Nodes() const { return m_Nodes; }
  [[nodiscard]] int Cursor() const { return m_nCurrentNode; }
  /// The cursor of a policy made by the module, read as a derived class may read it.
  static int CursorOf(WEllipseObjectPolicy& policy) { return policy.*(&OpenObjectPolicy::m_nCurrentNode); }
};

class ObjectPolicyTest : public test_support::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    m_pDoc = App().NewDocument();
  }

  // Returns the handles in the order of the specs, which is the order a policy walks. Later calls
  // add to the same document; a case's policy sees only its own nodes because it is given this
  // list, not the document.
  std::vector<WNodeHandle*> Build(const std::vector<NodeSpec>& specs) {
    std::vector<WNodeHandle*> nodes;
    for (const NodeSpec& spec : specs) {
      Node* node = spec.ellipse ? m_pDoc->AddEllipse(spec.start, spec.end, spec.pie) : m_pDoc->AddRectangle();
      if (spec.noRecord) {
        m_pDoc->SetFaults(node->number, {.noRecord = true});
      }
      nodes.push_back(node);
    }
    return nodes;
  }

  /// A data source holding values no fixture has, with one blank flag set, on a new object policy.
  WEllipseDataSource& SourceOn(const std::vector<WNodeHandle*>& nodes) {
    WEllipseDataSource& source = NewSource();
    // A pie, clockwise, 1 to 2 degrees, and the type marked blank: what a read leaves alone can so
    // be told from what it loads. The cases without an ellipse expect exactly these values back.
    source.SetData(MakePrefs(0, 1, 1000000, 2000000), 1);
    source.GetBlankDataFlags()->SetFlag(eBlankEllipseType, 1);
    source.SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(nodes.data(), static_cast<int>(nodes.size())));
    return source;
  }

  hostsim::Document* m_pDoc = nullptr;
};

TEST_F(ObjectPolicyTest, ReadShowsTheFirstEllipseAndBlanksWhereOthersDiffer) {
  struct Case {
    const char* name;
    std::vector<NodeSpec> nodes;
    EEllipseType type;
    // The tool runs the other way round, so start and end change places and each is taken from 360
    // degrees: object 0 to 90 shows a start of 360 - 90 = 270 and an end of 360 - 0, which is 0.
    std::int32_t start;  // tool convention
    std::int32_t end;
    int clockwise;
    // Flag 1 is the type, 2 the starting angle and 3 the ending angle, as the tool shows them. An
    // object end that is one step off therefore raises 2, and an object start that is off raises
    // 3.
    std::vector<int> blank;
    // Counts GetObjectProp calls. A rectangle costs none; an ellipse without a record costs one,
    // though it gives nothing.
    std::uint64_t recordsAsked;
  };
  // Once all three flags are up, a further node can add nothing, so the third case asks for two
  // records out of three.
  const std::vector<Case> cases = {
      {"one ellipse", {E(0, k90)}, eArc, k270, 0, 0, {}, 1},
      {"two apart in one angle", {E(0, k90), E(0, k90 + 1)}, eArc, k270, 0, 0, {2}, 2},
      {"second apart in everything: the third is never examined",
       {E(0, k90), E(10000000, 20000000, true), E(0, k90)},
       eArc,
       k270,
       0,
       0,
       {1, 2, 3},
       2},
      {"ellipse, rectangle, ellipse", {E(0, k90), R(), E(5, k90)}, eArc, k270, 0, 0, {3}, 2},
      {"rectangle first: read from the first ellipse", {R(), E(0, k90), E(0, k90)}, eArc, k270, 0, 0, {}, 2},
      {"first ellipse without a record", {NoRecord(7, 8), E(0, k90), E(0, k90)}, eArc, k270, 0, 0, {}, 3},
      {"a pie, then an arc with the same angles", {E(0, k90, true), E(0, k90)}, ePie, k270, 0, 0, {1}, 2},
      {"only rectangles: nothing loaded", {R(), R()}, ePie, 1000000, 2000000, 1, {1}, 0},
      {"empty: nothing loaded", {}, ePie, 1000000, 2000000, 1, {1}, 0},
  };
  for (const Case& c : cases) {
    WEllipseDataSource& source = SourceOn(Build(c.nodes));
    const auto before = hostsim::Calls().GetObjectProp;

    // The first getter sets off the read, so the count is checked right after it, and the later
    // getters show what that read left.
    const EEllipseType type = source.GetEllipseType();

    EXPECT_EQ(hostsim::Calls().GetObjectProp - before, c.recordsAsked) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(test_support::StartMillionths(source), c.start) << c.name;
    EXPECT_EQ(test_support::EndMillionths(source), c.end) << c.name;
    EXPECT_EQ(source.GetClockwiseChecked(), c.clockwise) << c.name;
    EXPECT_EQ(BlankFlags(source), c.blank) << c.name;
    // Zero is expected also where no ellipse was found: the read counts as done even though it
    // loaded nothing.
    EXPECT_EQ(source.GetDataSourcePolicy()->IsDataDirty(), 0) << c.name;
  }
}

// The read protocol call by call, as a host driving the policy by hand sees it: ReadFirst, then
// ReadNext while it answers nonzero, one node per call, the cursor and the blank flags after each.
// The data source's own read of the same list must end in the same place.
TEST_F(ObjectPolicyTest, ReadProtocolStepByStep) {
  struct Step {
    int result;
    // Where the next call goes on. A read that stops because all three values differ leaves it on
    // the node that differed: 1, not 2, in the third case.
    int cursor;
    // Flags add up over the read; an equal node after a different one does not clear them.
    std::vector<int> blank;
    std::uint64_t recordsAsked;  // GetObjectProp calls during this call
  };
  struct Case {
    const char* name;
    std::vector<NodeSpec> nodes;
    std::vector<Step> steps;  // ReadFirst, then each ReadNext
  };
  // ReadFirst passes over leading rectangles within one call, so a rectangle at index 0 leaves the
  // cursor at 2, whereas ReadNext spends one call on each rectangle and asks for no record. With
  // two rectangles between two ellipses, the read takes four calls and two records.
  const Case cases[] = {
      {"a single ellipse", {E(0, k90)}, {{0, 1, {}, 1}}},
      {"equal ellipses", {E(0, k90), E(0, k90), E(0, k90)}, {{1, 1, {}, 1}, {1, 2, {}, 1}, {0, 3, {}, 1}}},
      {"the second differs in every value: the read stops on it",
       {E(0, k90), E(10, 20, true), E(0, k90)},
       {{1, 1, {}, 1}, {0, 1, {1, 2, 3}, 1}}},
      {"one value differs, then an equal one",
       {E(0, k90), E(0, 80000000), E(0, k90)},
       {{1, 1, {}, 1}, {1, 2, {2}, 1}, {0, 3, {2}, 1}}},
      {"rectangles between: one call each, no record asked",
       {E(0, k90), R(), R(), E(5, k90)},
       {{1, 1, {}, 1}, {1, 2, {}, 0}, {1, 3, {}, 0}, {0, 4, {3}, 1}}},
      {"a rectangle first: the read starts at the first ellipse",
       {R(), E(0, k90), E(0, k90)},
       {{1, 2, {}, 1}, {0, 3, {}, 1}}},
      {"rectangles only", {R(), R()}, {{0, 2, {}, 0}}},
      {"equal ellipses, then one that differs in everything",
       {E(0, k90), E(0, k90), E(1, 2, true), E(0, k90)},
       {{1, 1, {}, 1}, {1, 2, {}, 1}, {0, 2, {1, 2, 3}, 1}}},
      {"a node without a record",
       {E(0, k90), NoRecord(1, 2), E(0, k90)},
       {{1, 1, {}, 1}, {1, 2, {}, 1}, {0, 3, {}, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<WNodeHandle*> nodes = Build(c.nodes);
    OpenObjectPolicy policy(nodes.data(), static_cast<unsigned>(nodes.size()));
    WEllipseDataSource& source = NewSource();
    std::size_t nCall = 0;
    int result = 1;
    while (result != 0) {
      // Stops the test before steps is read past its end, and ends a read that would not finish by
      // itself.
      ASSERT_LT(nCall, c.steps.size()) << "more calls than the protocol takes";
      const std::uint64_t asked = hostsim::Calls().GetObjectProp;
      result = nCall == 0 ? policy.ReadFirst(&source) : policy.ReadNext(&source);
      const Step& step = c.steps[nCall];
      const std::string call = nCall == 0 ? "ReadFirst" : "ReadNext " + std::to_string(nCall);
      EXPECT_EQ(result != 0, step.result != 0) << call;
      EXPECT_EQ(policy.Cursor(), step.cursor) << call;
      EXPECT_EQ(BlankFlags(source), step.blank) << call;
      EXPECT_EQ(hostsim::Calls().GetObjectProp - asked, step.recordsAsked) << call;
      ++nCall;
    }
    // The loop cannot notice a read that ends too early; this does.
    EXPECT_EQ(nCall, c.steps.size()) << "fewer calls than the protocol takes";

    // The data source's read through a policy of the module's own.
    WEllipseDataSource& read = NewSource();
    WEllipseDataSourcePolicy* pPolicy =
        WEllipseObjectPolicy::CreatePolicy(nodes.data(), static_cast<int>(nodes.size()));
    ASSERT_NE(pPolicy, nullptr);
    read.SetDataSourcePolicy(pPolicy);
    const std::uint64_t asked = hostsim::Calls().GetObjectProp;
    // Called for its effect: the getter sets off the whole read.
    read.GetStartingAngle();
    std::uint64_t recordsAsked = 0;
    for (const Step& step : c.steps) {
      recordsAsked += step.recordsAsked;
    }
    EXPECT_EQ(OpenObjectPolicy::CursorOf(*static_cast<WEllipseObjectPolicy*>(pPolicy)), c.steps.back().cursor);
    EXPECT_EQ(BlankFlags(read), c.steps.back().blank);
    EXPECT_EQ(hostsim::Calls().GetObjectProp - asked, recordsAsked);
    EXPECT_EQ(test_support::StartMillionths(read), test_support::StartMillionths(source));
    EXPECT_EQ(test_support::EndMillionths(read), test_support::EndMillionths(source));
  }
}

// A read that a host drives by hand sees a value changed between two calls: each call compares
// with what the data source holds then, not with a record kept from before.
TEST_F(ObjectPolicyTest, ReadNextComparesWithTheValuesHeldAtTheCall) {
  const std::vector<WNodeHandle*> nodes = Build({E(0, k90), E(0, k90), E(0, k90)});
  OpenObjectPolicy policy(nodes.data(), 3);
  WEllipseDataSource& source = NewSource();
  ASSERT_NE(policy.ReadFirst(&source), 0);
  ASSERT_NE(policy.ReadNext(&source), 0);
  // With immediate mode off, the new angle stays in the data source and is not applied at once.
  source.SetImmediateMode(0);
  source.SetStartingAngle(10.0);
  // The third node shows 270 as its start and the data source now holds 10, so flag 2 goes up
  // although all three nodes are equal. Zero is the answer because this was the last node.
  EXPECT_EQ(policy.ReadNext(&source), 0);
  EXPECT_EQ(BlankFlags(source), (std::vector<int>{2}));
}

TEST_F(ObjectPolicyTest, ReadResultsFollowTheCursor) {
  const std::vector<WNodeHandle*> nodes = Build({E(0, k90), E(0, k90)});
  WEllipseObjectPolicy policy(nodes.data(), 2);
  WEllipseDataSource& source = NewSource();

  EXPECT_NE(policy.ReadFirst(&source), 0);
  EXPECT_EQ(policy.ReadNext(&source), 0);
  const auto asked = hostsim::Calls().GetObjectProp;
  // Puts in values no node has, so a further ReadNext that loaded or compared something would show
  // in the angles or the flags.
  source.SetData(MakePrefs(1, 0, 5, 6), 1);

  EXPECT_EQ(policy.ReadNext(&source), 0) << "at the end";
  EXPECT_EQ(hostsim::Calls().GetObjectProp, asked) << "nothing examined at the end";
  EXPECT_EQ(test_support::StartMillionths(source), 5);
  EXPECT_TRUE(BlankFlags(source).empty());

  const std::vector<WNodeHandle*> one = Build({E(0, k90)});
  WEllipseObjectPolicy single(one.data(), 1);
  EXPECT_EQ(single.ReadFirst(&source), 0);
}

TEST_F(ObjectPolicyTest, FreshPolicyHasItsCursorAtZero) {
  const std::vector<WNodeHandle*> nodes = Build({E(0, k90), E(0, k90), E(0, k90)});
  const OpenObjectPolicy listed(nodes.data(), 3);
  const OpenObjectPolicy empty;
  EXPECT_EQ(listed.Cursor(), 0);
  EXPECT_EQ(listed.Nodes(), nodes);
  EXPECT_EQ(empty.Cursor(), 0);
  EXPECT_TRUE(empty.Nodes().empty());
}

TEST_F(ObjectPolicyTest, SetNodesReplacesTheListInBothFormsAndLeavesTheCursor) {
  const std::vector<WNodeHandle*> first = Build({E(0, k90), E(0, k90), E(0, k90)});
  const std::vector<WNodeHandle*> second = Build({E(0, k90), E(5, 6), R(), E(7, 8)});
  OpenObjectPolicy policy(first.data(), 3);
  WEllipseDataSource& source = NewSource();
  ASSERT_NE(policy.ReadFirst(&source), 0);
  ASSERT_EQ(policy.Cursor(), 1);

  // During the read: the list is replaced, the cursor stays where the read left it.
  EXPECT_TRUE(policy.SetNodes(second.data(), 2));
  EXPECT_EQ(policy.Nodes(), (std::vector<WNodeHandle*>{second[0], second[1]}));
  EXPECT_EQ(policy.Cursor(), 1);
  // Picked so that index 1, where the cursor stands, holds the ellipse 7 to 8. ReadNext compares
  // it with the 0 to 90 loaded by ReadFirst; both are arcs, so only flags 2 and 3 go up and the
  // read can go on to index 2.
  const std::vector<WNodeHandle*> replacement = {second[2], second[3], second[1]};
  EXPECT_TRUE(policy.SetNodes(replacement));
  EXPECT_EQ(policy.Nodes(), replacement);
  EXPECT_EQ(policy.Cursor(), 1);

  // The read goes on at the cursor, in the new list: second[3] (7, 8) differs in both angles.
  EXPECT_NE(policy.ReadNext(&source), 0);
  EXPECT_EQ(policy.Cursor(), 2);
  EXPECT_EQ(BlankFlags(source), (std::vector<int>{2, 3}));

  // A null pointer with a count of zero is accepted as a way to empty the list; the cursor is left
  // at 2, past the end of it.
  EXPECT_TRUE(policy.SetNodes(nullptr, 0));
  EXPECT_TRUE(policy.Nodes().empty());
  EXPECT_EQ(policy.Cursor(), 2);
  EXPECT_TRUE(policy.SetNodes(first.data(), 3));
  EXPECT_EQ(policy.ReadFirst(&source), 1);
  EXPECT_EQ(policy.Cursor(), 1) << "a new read starts over";
}

TEST_F(ObjectPolicyTest, NullDataSourceReadsAndWritesNothing) {
  const std::vector<WNodeHandle*> two = Build({E(0, k90), E(1, 2)});
  WEllipseObjectPolicy policy(two.data(), 2);
  WEllipseObjectPolicy single(two.data(), 1);
  hostsim::Calls().Reset();

  // With no data source the results follow from the cursor and the count, and no record is asked
  // for.
  EXPECT_NE(policy.ReadFirst(nullptr), 0) << "more than one node";
  EXPECT_NE(policy.ReadNext(nullptr), 0) << "the cursor is below the count";
  EXPECT_EQ(single.ReadFirst(nullptr), 0);
  EXPECT_EQ(policy.ApplyChanges(nullptr), 0);
  EXPECT_EQ(hostsim::Calls().GetObjectProp, 0U);
}

TEST_F(ObjectPolicyTest, ApplyWritesEveryListedEllipseInPlace) {
  const std::vector<WNodeHandle*> nodes = Build({E(0, k90), R(), E(10, 20, true), NoRecord(30, 40)});
  std::vector<hostsim::ObjectRecord> before;
  for (WNodeHandle* node : nodes) {
    before.push_back(static_cast<Node*>(node)->record);
  }
  WEllipseDataSource& source = SourceOn(nodes);
  // Lets the read happen before the write, so that the reset below leaves only the calls of the
  // apply in the counters.
  source.GetStartingAngle();
  hostsim::Calls().Reset();

  // No apply is called here: the setter runs it. 45 degrees in the tool is 360 - 45 = 315 in the
  // object, and it lands in the end angle since the two change places.
  source.SetStartingAngle(45.0);

  for (std::size_t i : {0U, 2U}) {
    const hostsim::ObjectRecord& record = static_cast<Node*>(nodes[i])->record;
    EXPECT_EQ(record.ellpath.nEndAngle, 315000000) << "node " << i;
    EXPECT_EQ(record.ellpath.nStartAngle, before[i].ellpath.nStartAngle) << "node " << i;
    EXPECT_EQ(record.ellpath.bPie, before[i].ellpath.bPie) << "node " << i;
    EXPECT_EQ(std::memcmp(record.ellpath.reserved, before[i].ellpath.reserved, sizeof(ELLPATH::reserved)), 0)
        << "node " << i;
  }
  for (std::size_t i : {1U, 3U}) {
    EXPECT_EQ(std::memcmp(&static_cast<Node*>(nodes[i])->record, &before[i], sizeof before[i]), 0)
        << "node " << i << " is skipped";
  }
  EXPECT_EQ(m_pDoc->Nodes()[0], nodes[0]) << "written in place, not replaced";
  // This policy writes straight into the record, with no backup, new display, log entry or undo
  // step, whereas a change through the selection policy can be undone.
  EXPECT_EQ(hostsim::Calls().OBJBackupObject, 0U);
  EXPECT_EQ(hostsim::Calls().CreateDisplay, 0U);
  EXPECT_EQ(hostsim::Calls().LogObjectReplace, 0U);
  EXPECT_EQ(m_pDoc->UndoCount(), 0U);
}

TEST_F(ObjectPolicyTest, ApplyResultIsThatOfTheLastEllipseOrZeroWithoutOne) {
  struct Case {
    const char* name;
    std::vector<NodeSpec> nodes;
    int result;
  };
  const std::vector<Case> cases = {
      {"ellipse, rectangle, ellipse", {E(0, k90), R(), E(0, k90)}, 1},
      {"only rectangles", {R(), R()}, 0},
      {"an ellipse without a record", {NoRecord(0, k90)}, 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<WNodeHandle*> nodes = Build(c.nodes);
    WEllipseObjectPolicy policy(nodes.data(), static_cast<unsigned>(nodes.size()));
    WEllipseDataSource& source = NewSource();
    // Flags all the values, so that there is something to merge without a setter being called.
    source.MarkAllDataAsChanged(1);

    EXPECT_EQ(policy.ApplyChanges(&source), c.result) << c.name;
  }
}

TEST_F(ObjectPolicyTest, ReadObjectDataCopiesOnlyAnEllipsesRecord) {
  const std::vector<WNodeHandle*> nodes = Build({E(11, 22, true), R(), NoRecord(1, 2)});
  ELLPATH r = test_support::MakePath(-1, -1, false);
  // A member: a caller passes the policy first and the node second.
  WEllipseObjectPolicy policy(nullptr, 0);

  EXPECT_EQ(policy.ReadObjectData(nodes[0], r), 1);
  EXPECT_EQ(std::memcmp(&r, &static_cast<Node*>(nodes[0])->record.ellpath, sizeof r), 0);

  // Holds the first node's record; the two refused reads must leave the target at it, byte for
  // byte.
  const ELLPATH untouched = r;
  EXPECT_EQ(policy.ReadObjectData(nodes[1], r), 0);
  EXPECT_EQ(policy.ReadObjectData(nodes[2], r), 0);
  EXPECT_EQ(std::memcmp(&r, &untouched, sizeof r), 0);
}

}  // namespace

namespace {

// Reversing the direction through the object policy exchanges each listed ellipse's own angles,
// and the data source then shows the first one's, counter-clockwise.
TEST_F(ObjectPolicyTest, ReversingTheDirectionExchangesEachEllipsesOwnAngles) {
  // The three ellipses differ in their angles, and the last is a pie, so writing the first one's
  // pair to all of them would show.
  const std::vector<WNodeHandle*> nodes = Build({E(0, k90), R(), E(0, 180000000), E(45000000, k90, true)});
  WEllipseDataSource& source = NewSource();
  source.SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(nodes.data(), static_cast<int>(nodes.size())));
  ASSERT_DOUBLE_EQ(source.GetStartingAngle(), 270.0);

  source.SetClockwiseChecked(1);

  // Lists the ellipses only, so it has an index of its own that the rectangle does not advance.
  const std::pair<std::int32_t, std::int32_t> expected[] = {{k90, 0}, {180000000, 0}, {k90, 45000000}};
  std::size_t i = 0;
  for (WNodeHandle* node : nodes) {
    const auto* pRecord = static_cast<const ELLPATH*>(GetObjectProp(node, kEllipsePropId, nullptr));
    if (GetObjectKind(node) != kObjectKindEllipse || pRecord == nullptr) {
      continue;
    }
    EXPECT_EQ(pRecord->nStartAngle, expected[i].first) << "ellipse " << i;
    EXPECT_EQ(pRecord->nEndAngle, expected[i].second) << "ellipse " << i;
    ++i;
  }
  EXPECT_EQ(i, 3U);
  // The reversal is stored as exchanged angles and not as a direction, so the flag goes back to 0.
  // The first ellipse now runs from 90 to 0, which the tool shows as a start of 360 - 0, which is
  // 0, and an end of 360 - 90 = 270.
  EXPECT_EQ(source.GetClockwiseChecked(), 0);
  EXPECT_DOUBLE_EQ(source.GetStartingAngle(), 0.0);
  EXPECT_DOUBLE_EQ(source.GetEndingAngle(), 270.0);
}

}  // namespace
