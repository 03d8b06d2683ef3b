// SPDX-License-Identifier: Apache-2.0
// Random sessions of host and user operations, run on the module and on the reference model side by
// side; any difference is shrunk to a short sequence and reported with its seed.
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Session.h"

namespace test_support {
namespace {

// Sized to run in a few seconds in the sanitizer build; ETC_SEQUENCES, ETC_STEPS and ETC_SEED run
// more, longer or other sessions.
constexpr std::uint64_t kSequences = 1000;
constexpr std::uint64_t kSteps = 40;
// With the defaults the seeds run from 1 to 1000, each making one session from a step count of 40.
constexpr std::uint64_t kFirstSeed = 1;

// An unset variable and one set to nothing both give the fallback, so a script may pass the name
// through empty.
std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') {
    return fallback;
  }
  // Base 10 is fixed, so a leading zero does not turn the number octal. Text that does not start
  // with a number reads as 0, and a count of 0 runs no session at all.
  return std::strtoull(text, nullptr, 10);
}

TEST(ModelSequences, RandomSessionsAgreeWithTheModel) {
  // The seeds used are first to first + count - 1. To repeat one reported session, say seed 57,
  // set ETC_SEED=57 and ETC_SEQUENCES=1, and keep ETC_STEPS as it was in the failing run, since
  // the step count also goes into the generator call.
  const std::uint64_t first = FromEnvironment("ETC_SEED", kFirstSeed);
  const std::uint64_t count = FromEnvironment("ETC_SEQUENCES", kSequences);
  const std::uint64_t steps = FromEnvironment("ETC_STEPS", kSteps);
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    // A new generator for each seed makes a session independent of those run before it. One
    // generator shared by the loop would make a reported seed useless on its own.
    std::mt19937_64 rng(seed);
    const std::vector<Op> ops = RandomOps(rng, steps);
    if (const std::optional<Failure> failure = RunOps(ops)) {
      const std::vector<Op> shortest = Shrink(ops, 4000);
      // The shortened session is run again because its failure can come at another step, with
      // another text, than the one first found. Should the rerun agree with the model, the first
      // failure is reported instead. FAIL leaves the test, so later seeds are not tried.
      const std::optional<Failure> again = RunOps(shortest);
      FAIL() << Report(seed, ops, shortest, again ? *again : *failure);
    }
  }
}

// Sessions written out by hand: the orders of operations in which the data source's lazy read, its
// pending changes and the host's events meet.
struct Scenario {
  // Becomes the last part of the test's name, so it must be unique among the scenarios and hold
  // only letters, digits and underscores.
  const char* name;
  std::vector<Op> ops;
};

// GoogleTest finds this by argument type and prints the name; without it a failing parameter would
// be shown as raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// The defaults let a scenario give only the operands its operation uses. The order must match the
// members of Op, which is filled by position.
Op Make(OpKind kind, std::int32_t a = 0, std::int32_t b = 0, std::vector<std::int32_t> list = {},
        hostsim::Value value = {}) {
  return Op{kind, a, b, std::move(list), std::move(value)};
}
Op Observe() { return Make(OpKind::kObserve); }
Op Set(int property, hostsim::Value value) { return Make(OpKind::kSet, property, 0, {}, std::move(value)); }
// The positions travel in the list and the first operand stays 0; scenarios that select by a
// nonzero first operand instead leave the list empty.
Op SelectPositions(std::vector<std::int32_t> positions) { return Make(OpKind::kSelect, 0, 0, std::move(positions)); }

class Scenarios : public testing::TestWithParam<Scenario> {};

TEST_P(Scenarios, AgreeWithTheModel) {
  const std::vector<Op>& ops = GetParam().ops;
  // No shrinking here: the sequences are already short, so the whole list is printed. The step
  // counts from 0, hence the 1 added for the reader.
  if (const std::optional<Failure> failure = RunOps(ops)) {
    FAIL() << ToString(ops) << "after operation " << failure->step + 1 << ":\n" << failure->what;
  }
}

// Document #7 of 6 nodes, and #3 of 4.
const Op kSixNodes = Make(OpKind::kNewDocument, 6, 7);
const Op kFourNodes = Make(OpKind::kNewDocument, 4, 3);

// The rows hold no expected values, since RunOps compares with the model; what matters is the
// order. In the first, immediate mode goes off before 45.0 is written, so the value stays pending;
// the selection then moves to nodes 3 and 4, and the read in Observe comes before the apply. Move
// that Observe behind the apply and the case no longer tests a dropped change. Likewise the faults
// are set before the selection is made, so the first read already meets them.
INSTANTIATE_TEST_SUITE_P(
    Reliability, Scenarios,
    testing::Values(
        Scenario{"PendingChangeDroppedByTheNextRead",
                 {kSixNodes, SelectPositions({0, 1, 2}), Observe(), Make(OpKind::kImmediate, 0), Set(7, 45.0),
                  SelectPositions({3, 4}), Observe(), Make(OpKind::kImmediate, 1), Make(OpKind::kApply), Observe()}},
        Scenario{"PendingChangesAppliedTogether",
                 {kSixNodes, SelectPositions({0, 1, 2, 3, 4, 5}), Observe(), Make(OpKind::kImmediate, 0), Set(7, 10.0),
                  Set(9, 20.0), Set(5, 1), Make(OpKind::kImmediate, 1), Make(OpKind::kApply), Observe(),
                  Make(OpKind::kUndo), Observe(), Make(OpKind::kRedo), Observe()}},
        Scenario{"ApplyWhileTheBarReadsAtOnceAndEventsComeAtOnce",
                 {Make(OpKind::kRereadAtOnce, 1), Make(OpKind::kEventsAtOnce, 1), kSixNodes, Make(OpKind::kSelect, 1),
                  Set(0, CString(L"PieType")), Observe(), Set(5, 1), Set(7, -90.0), Observe(), Make(OpKind::kUndo),
                  Make(OpKind::kUndo), Observe()}},
        Scenario{"FaultsOnSomeSelectedEllipses",
                 {kSixNodes, Make(OpKind::kFault, 1, 1), Make(OpKind::kFault, 2, 2), Make(OpKind::kFault, 3, 4),
                  Make(OpKind::kSelect, 1), Observe(), Set(9, 180.0), Observe(), Make(OpKind::kUndo), Observe()}},
        Scenario{"PreferencesWhileDocumentsComeAndGo",
                 {Observe(), Set(0, CString(L"EllipseType")), Make(OpKind::kInvoke, 0), kFourNodes,
                  Make(OpKind::kSelect, 2), Set(7, 30.0), Make(OpKind::kInvoke, 1), Make(OpKind::kCloseDocument),
                  Make(OpKind::kPrefsAvailable, 0), Set(9, 60.0), Make(OpKind::kInvoke, 2), Observe(),
                  Make(OpKind::kPrefsAvailable, 1), Make(OpKind::kRaise, 0), Observe()}},
        Scenario{"EveryPolicyRowThroughTheVerdicts",
                 {kSixNodes,
                  SelectPositions({0, 1}),
                  Make(OpKind::kVerdict, 0, 0),
                  Make(OpKind::kRaise, 0),
                  Observe(),
                  Make(OpKind::kVerdict, 1, 1),
                  Make(OpKind::kRaise, 0),
                  Observe(),
                  Make(OpKind::kVerdict, 3, 2),
                  Make(OpKind::kVerdict, 4, 2),
                  Make(OpKind::kRaise, 0),
                  Observe(),
                  Make(OpKind::kVerdict, 1, 0),
                  Make(OpKind::kVerdict, 3, 1),
                  Make(OpKind::kVerdict, 4, 1),
                  Make(OpKind::kRaise, 0),
                  Observe(),
                  Make(OpKind::kVerdict, 5, 0),
                  Make(OpKind::kRaise, 0),
                  Observe()}},
        Scenario{"DataSourceRecreatedWithChangesPending",
                 {kFourNodes, Make(OpKind::kSelect, 1), Make(OpKind::kImmediate, 0), Set(7, 12.5),
                  Make(OpKind::kRecreateSource), Make(OpKind::kApply), Observe(), Make(OpKind::kRaise, 0), Observe()}},
        Scenario{"OutOfRangeAndNotANumberWrites",
                 {kFourNodes, Make(OpKind::kSelect, 1), Set(7, std::numeric_limits<double>::quiet_NaN()),
                  Set(11, std::numeric_limits<double>::infinity()), Set(7, 1.0), Set(12, -1e300), Set(9, 5.0),
                  Set(11, -3000.0), Set(12, 3000.0), Set(7, 2500.0), Set(9, -1e9), Observe()}}),
    [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The shrinker keeps only what a failure needs.
TEST(ModelSequences, ShrinkingKeepsOnlyTheOperationsTheFailureNeeds) {
  // A fixed seed keeps the surrounding noise the same on every run.
  std::mt19937_64 rng(99);
  std::vector<Op> ops = RandomOps(rng, 60);
  // The undo goes in ahead of the redo, so the list is sure to fail the predicate below whatever
  // the random operations are. The second position counts the undo already inserted, and the
  // generated list must be long enough to reach it.
  ops.insert(ops.begin() + 10, Make(OpKind::kUndo));
  ops.insert(ops.begin() + 40, Make(OpKind::kRedo));
  // Plays the part of a failing run, so the expected result is known exactly. The two need not be
  // adjacent: undo, set, redo counts as a failure, while redo, undo does not.
  const auto undoThenRedo = [](const std::vector<Op>& candidate) {
    bool bUndo = false;
    for (const Op& op : candidate) {
      bUndo = bUndo || op.kind == OpKind::kUndo;
      if (bUndo && op.kind == OpKind::kRedo) {
        return true;
      }
    }
    return false;
  };
  const std::vector<Op> shortest = Shrink(ops, 10000, undoThenRedo);
  // Two is the least that can satisfy the predicate. This must be an ASSERT, because the next
  // lines index both elements.
  ASSERT_EQ(shortest.size(), 2U) << ToString(shortest);
  EXPECT_EQ(shortest[0].kind, OpKind::kUndo);
  EXPECT_EQ(shortest[1].kind, OpKind::kRedo);
}

// Generated sessions survive the fuzzer's byte format unchanged, so they can seed its corpus.
TEST(ModelSequences, EncodedSessionsDecodeToTheSameOperations) {
  for (std::uint64_t seed = 1; seed <= 50; ++seed) {
    // Same seeds and step count as the first fifty sessions of the random test at its defaults.
    std::mt19937_64 rng(seed);
    const std::vector<Op> ops = RandomOps(rng, 40);
    const std::vector<std::uint8_t> bytes = EncodeOps(ops);
    const std::vector<Op> decoded = DecodeOps(bytes.data(), bytes.size());
    // Comparing the printed forms makes a mismatch show both sessions in readable text.
    ASSERT_EQ(ToString(decoded), ToString(ops)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace test_support
