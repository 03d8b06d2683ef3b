// SPDX-License-Identifier: Apache-2.0
// Faults injected into an apply to N selected ellipses: a backup that fails, or a copy without a
// record. The faulty ellipse stays as it was, every other one changes, and undo restores all.
#include <string>

#include "Fixture.h"

namespace test_support {
namespace {

// The two differ in what is left behind: a failed backup yields no copy, while a copy without a
// record exists and must be deleted.
enum class Fault { kBackupFails, kCopyWithoutRecord };
enum class Write { kStartingAngle, kClockwise };

struct Case {
  int count;   // ellipses selected
  int faulty;  // number of the faulty ellipse, or 0 for every one
  Fault fault;
  Write write;
  // True makes the host raise its selection event from inside each replacement, while the apply is
  // still running.
  bool eventsAtOnce;
};

// Serves both as the test's name and as the key that finds duplicates, so it has to reflect each
// field of the case. It uses letters, digits and underscores because googletest accepts no other
// characters there. Five fields of 3, 2, backup, clockwise and true give
// 3_No2_Backup_Clockwise_AtOnce.
std::string Name(const Case& c) {
  return std::to_string(c.count) + "_" + (c.faulty == 0 ? std::string("All") : "No" + std::to_string(c.faulty)) +
         (c.fault == Fault::kBackupFails ? "_Backup" : "_NoRecord") +
         (c.write == Write::kStartingAngle ? "_Start" : "_Clockwise") + (c.eventsAtOnce ? "_AtOnce" : "");
}

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failure would print the case as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << Name(c); }

// Puts the fault on the first, the middle, the last or all ellipses. For a count of 1 the first
// three coincide, leaving 2 positions, against 4 each for 3 and 5. That is 10 positions times 8
// combinations of fault, write and event timing, or 80 cases.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const int count : {1, 3, 5}) {
    for (const int faulty : {1, (count + 1) / 2, count, 0}) {
      for (const Fault fault : {Fault::kBackupFails, Fault::kCopyWithoutRecord}) {
        for (const Write write : {Write::kStartingAngle, Write::kClockwise}) {
          for (const bool eventsAtOnce : {false, true}) {
            Case c{count, faulty, fault, write, eventsAtOnce};
            // Repeated positions have to be dropped, as googletest refuses two parameters with the
            // same name in one suite.
            const bool duplicate =
                std::any_of(cases.begin(), cases.end(), [&c](const Case& other) { return Name(other) == Name(c); });
            if (!duplicate) {
              cases.push_back(c);
            }
          }
        }
      }
    }
  }
  return cases;
}

class FaultInjection : public ReliabilityTest, public testing::WithParamInterface<Case> {};

TEST_P(FaultInjection, FaultyKeptOthersChangedOneUndoStep) {
  const Case& c = GetParam();
  MakeSource();
  App().SetSelectionEventsAtOnce(c.eventsAtOnce);
  hostsim::Document* doc = DocumentOfArcs(c.count);
  // This read happens before the faults are set and the counters reset, so the bar holds sound
  // values and the counts below belong to the apply alone.
  ASSERT_EQ(std::get<double>(m_pBar->Get(L"StartingAngle")), 270.0);
  const std::vector<hostsim::ObjectRecord> before = Records(*doc);
  // Addresses as well as records are kept: an equal record alone would not show whether a node was
  // left in place or replaced by an identical copy.
  const std::vector<hostsim::Node*> originals = doc->Nodes();
  const auto isFaulty = [&c](int number) { return c.faulty == 0 || number == c.faulty; };
  for (int number = 1; number <= c.count; ++number) {
    if (isFaulty(number)) {
      doc->SetFaults(number, hostsim::NodeFaults{.failBackup = c.fault == Fault::kBackupFails,
                                                 .copyWithoutRecord = c.fault == Fault::kCopyWithoutRecord});
    }
  }
  // A number of ellipses, unlike the field of the same name, which is a position: 5 when all of
  // five are faulty, otherwise 1.
  const int faulty = c.faulty == 0 ? c.count : 1;
  hostsim::Calls().Reset();

  const hostsim::Value value = c.write == Write::kStartingAngle ? hostsim::Value(33.0) : hostsim::Value(1);
  ASSERT_EQ(m_pBar->Set(c.write == Write::kStartingAngle ? L"StartingAngle" : L"ClockwiseChecked", value),
            hostsim::BindStatus::kOk);

  // An arc from 0 to 90 degrees: a new starting angle of 33 moves its end to 327; clockwise
  // exchanges its ends, which in the object convention gives 90 to 0.
  ELLPATH changed = before[0].ellpath;
  if (c.write == Write::kStartingAngle) {
    changed.nEndAngle = 327000000;
  } else {
    changed.nStartAngle = 90000000;
    changed.nEndAngle = 0;
  }
  std::vector<std::string> expectedStep = {"properties-edit"};
  for (int number = 1; number <= c.count; ++number) {
    // Numbers start at 1 and the list at 0. A replacement takes the place of its original, so the
    // index holds before and after the edit.
    const hostsim::Node* node = doc->Nodes()[static_cast<std::size_t>(number) - 1];
    SCOPED_TRACE("ellipse " + std::to_string(number));
    if (isFaulty(number)) {
      EXPECT_EQ(node, originals[static_cast<std::size_t>(number) - 1]) << "a faulty ellipse is not replaced";
      EXPECT_TRUE(SameBytes(node->record, before[static_cast<std::size_t>(number) - 1]));
    } else {
      expectedStep.push_back("replace " + std::to_string(number));
      EXPECT_NE(node, originals[static_cast<std::size_t>(number) - 1]);
      EXPECT_EQ(node->record.ellpath.nStartAngle, changed.nStartAngle);
      EXPECT_EQ(node->record.ellpath.nEndAngle, changed.nEndAngle);
      EXPECT_EQ(node->record.ellpath.bPie, 0);
      // The old angles are put back into a copy of the new record, so the comparison covers
      // everything around them.
      hostsim::ObjectRecord rest = node->record;
      rest.ellpath = before[static_cast<std::size_t>(number) - 1].ellpath;
      EXPECT_TRUE(SameBytes(rest, before[static_cast<std::size_t>(number) - 1])) << "bytes outside the angles moved";
      // Checked on its own, since the copy above had its whole ellpath overwritten and could not
      // show a change in these bytes.
      EXPECT_EQ(
          std::memcmp(node->record.ellpath.reserved, before[static_cast<std::size_t>(number) - 1].ellpath.reserved,
                      sizeof node->record.ellpath.reserved),
          0);
    }
  }
  const int replaced = c.count - faulty;
  EXPECT_EQ(hostsim::Calls().OBJBackupObject, static_cast<std::uint64_t>(c.count));
  EXPECT_EQ(hostsim::Calls().OBJDeleteObject,
            c.fault == Fault::kCopyWithoutRecord ? static_cast<std::uint64_t>(faulty) : 0U)
      << "a copy without a record is deleted, and nothing else is";
  // With five selected and one faulty this is 5 + 4 = 9; a copy left over from a fault would make
  // it more.
  EXPECT_EQ(hostsim::Live().nodes, c.count + replaced) << "the document's nodes and the originals its undo step keeps";
  EXPECT_EQ(doc->BracketDepth(), 0);
  EXPECT_EQ(hostsim::Calls().BeginChange, 1U);
  EXPECT_EQ(hostsim::Calls().EndChange, 1U);
  EXPECT_EQ(hostsim::HeldPolicies().size(), 1U);

  // The bar shows what the document now holds: the faulty ellipses keep their old angles.
  m_pBar->Flush();
  // The field is blank only for a mixture of kept and replaced ellipses. With all faulty, or a
  // single one, the selection agrees on one angle.
  const bool blank = faulty > 0 && replaced > 0;
  EXPECT_EQ(std::get<int>(m_pBar->Get(L"StartingAngleBlank")), blank ? 1 : 0);

  // An edit that changed no ellipse logs no undo step.
  if (replaced == 0) {
    // Nothing was logged, so the undo and redo checks below have no step to work on.
    EXPECT_EQ(doc->UndoCount(), 0U);
    return;
  }
  EXPECT_EQ(doc->UndoCount(), 1U);
  EXPECT_EQ(doc->TopUndoStep(), expectedStep);
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->UndoCount(), 0U);
  for (int number = 1; number <= c.count; ++number) {
    SCOPED_TRACE("after undo, ellipse " + std::to_string(number));
    // Undo puts the original nodes themselves back, not copies with equal content.
    EXPECT_EQ(doc->Nodes()[static_cast<std::size_t>(number) - 1], originals[static_cast<std::size_t>(number) - 1]);
    EXPECT_TRUE(SameBytes(doc->Nodes()[static_cast<std::size_t>(number) - 1]->record,
                          before[static_cast<std::size_t>(number) - 1]));
  }
  EXPECT_EQ(hostsim::Live().nodes, c.count + replaced) << "the redo step keeps the replacements";
  EXPECT_EQ(std::get<double>(m_pBar->Get(L"StartingAngle")), 270.0);
  EXPECT_EQ(std::get<int>(m_pBar->Get(L"StartingAngleBlank")), 0);

  ASSERT_TRUE(doc->Redo());
  for (int number = 1; number <= c.count; ++number) {
    const ELLPATH& r = doc->Nodes()[static_cast<std::size_t>(number) - 1]->record.ellpath;
    // Redo brings the end of a replaced ellipse to 327 degrees, or to 0 for clockwise, while a
    // faulty one stays at 90.
    EXPECT_EQ(r.nEndAngle, isFaulty(number) ? before[0].ellpath.nEndAngle : changed.nEndAngle) << "ellipse " << number;
  }
}

// Passing Name here makes the test names readable and lets one case be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Reliability, FaultInjection, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return Name(info.param); });

// A node whose own record cannot be read is skipped by the read, and the first ellipse that can be
// read gives the values; the apply still replaces it, as its backup copy has a record.
TEST_F(ReliabilityTest, NodeWithoutRecordIsSkippedByTheReadButNotByTheApply) {
  MakeSource();
  hostsim::Document* doc = App().NewDocument();
  // The first node differs from the others in kind and angles, so if the read used it, the kind
  // would show as a pie or as blank.
  std::vector<hostsim::Node*> nodes = {doc->AddEllipse(0, 0, true), doc->AddEllipse(0, 90000000, false),
                                       doc->AddEllipse(0, 90000000, false)};
  doc->SetFaults(1, hostsim::NodeFaults{.noRecord = true});
  doc->Select(nodes);
  EXPECT_EQ(std::get<CString>(m_pBar->Get(L"ActiveEllipseType")), L"ArcType");
  EXPECT_EQ(std::get<int>(m_pBar->Get(L"EllipseTypeBlank")), 0);
  ASSERT_EQ(m_pBar->Set(L"EndingAngle", 45.0), hostsim::BindStatus::kOk);
  EXPECT_EQ(doc->TopUndoStep(), (std::vector<std::string>{"properties-edit", "replace 1", "replace 2", "replace 3"}));
  for (const hostsim::Node* node : doc->Nodes()) {
    // The tool's end of 45 becomes an object start of 360 - 45 = 315 degrees, in the node that
    // could not be read as well.
    EXPECT_EQ(node->record.ellpath.nStartAngle, 315000000);
  }
}

}  // namespace
}  // namespace test_support
