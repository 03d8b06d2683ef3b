// SPDX-License-Identifier: Apache-2.0
// The selection policy's apply as the host sees it: the document calls in their order and with
// their arguments, scenario by scenario, compared with the recorded trace of the stand-in.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseSelectionPolicy.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>

#include "support/data_source_fixture.h"

namespace {

using Trace = std::vector<std::string>;

Trace operator+(Trace a, const Trace& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string N(int number) { return "n" + std::to_string(number); }

// The steps of the apply, in the words of the trace.
const Trace kVerdict = {"GetSelectionInfo()", "IsValidSelection()"};
const Trace kOpen = {"GetChangeBracket()", "BeginChange()", "GetSelection()"};
const Trace kNodes = {"GetSelectedNodes(0)", "NotifyEditStart()"};
const Trace kClose = {"EndChange(0)"};

/// One ellipse replaced by its changed copy; the first replacement logs the edit's undo record.
Trace Replaced(int number, bool bFirst = false) {
  const std::string node = N(number);
  const std::string copy = "copy of " + node;
  Trace trace = {"NotifyNodeEdit(" + node + ", 0)", "OBJBackupObject(doc1, " + node + ")",
                 "GetObjectProp(" + copy + ", 30, null)"};
  if (bFirst) {
    trace.push_back("LogPropertiesEdit(doc1, 1)");
  }
  return trace + Trace{"CreateDisplay(doc1, " + copy + ", null)", "LogObjectReplace(doc1, " + node + ", " + copy + ")"};
}

Trace FirstReplaced(int number) { return Replaced(number, true); }

/// One ellipse whose backup the host refused.
Trace BackupRefused(int number) {
  return {"NotifyNodeEdit(" + N(number) + ", 0)", "OBJBackupObject(doc1, " + N(number) + ")"};
}

/// One ellipse whose copy came without a record, or that the edit leaves as it is: the copy is
/// deleted.
Trace CopyDeleted(int number) {
  const std::string copy = "copy of " + N(number);
  return {"NotifyNodeEdit(" + N(number) + ", 0)", "OBJBackupObject(doc1, " + N(number) + ")",
          "GetObjectProp(" + copy + ", 30, null)", "OBJDeleteObject(doc1, " + copy + ")"};
}

// An arc the edit changes, one that already holds the edit, and a rectangle.
enum class Kind { kEllipse, kEdited, kRectangle };

struct Scenario {
  const char* name;
  std::vector<Kind> nodes;    // the document, n1 first
  std::vector<int> selected;  // node numbers, in selection order
  int faulty = 0;             // node number given `faults`
  hostsim::NodeFaults faults{};
  hostsim::Verdicts verdicts{};
  int result;
  Trace trace;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

constexpr Kind E = Kind::kEllipse;
constexpr Kind D = Kind::kEdited;
constexpr Kind R = Kind::kRectangle;

hostsim::Verdicts Valid(bool selectionObject = true) {
  hostsim::Verdicts verdicts;
  verdicts.validSelection = true;
  verdicts.selectionObject = selectionObject;
  return verdicts;
}

hostsim::Verdicts Invalid() {
  hostsim::Verdicts verdicts;
  verdicts.validSelection = false;
  return verdicts;
}

const Scenario kScenarios[] = {
    {.name = "ThreeEllipses",
     .nodes = {E, E, E},
     .selected = {1, 2, 3},
     .result = 1,
     .trace = kVerdict + kOpen + kNodes + FirstReplaced(1) + Replaced(2) + Replaced(3) + kClose},
    {.name = "InSelectionOrder",
     .nodes = {E, E, E},
     .selected = {3, 1},
     .result = 1,
     .trace = kVerdict + kOpen + kNodes + FirstReplaced(3) + Replaced(1) + kClose},
    {.name = "RectanglesPassedOver",
     .nodes = {R, E, R, E},
     .selected = {1, 2, 3, 4},
     .result = 1,
     .trace = kVerdict + kOpen + kNodes + FirstReplaced(2) + Replaced(4) + kClose},
    {.name = "BackupRefusedInTheMiddle",
     .nodes = {E, E, E},
     .selected = {1, 2, 3},
     .faulty = 2,
     .faults = {.failBackup = true},
     .result = 1,
     .trace = kVerdict + kOpen + kNodes + FirstReplaced(1) + BackupRefused(2) + Replaced(3) + kClose},
    {.name = "BackupOfTheLastRefused",
     .nodes = {E, E},
     .selected = {1, 2},
     .faulty = 2,
     .faults = {.failBackup = true},
     .result = 0,
     .trace = kVerdict + kOpen + kNodes + FirstReplaced(1) + BackupRefused(2) + kClose},
    {.name = "CopyWithoutRecordDeleted",
     .nodes = {E, E},
     .selected = {1, 2},
     .faulty = 1,
     .faults = {.copyWithoutRecord = true},
     .result = 1,
     .trace = kVerdict + kOpen + kNodes + CopyDeleted(1) + FirstReplaced(2) + kClose},
    {.name = "AlreadyEditedLeft",
     .nodes = {D, E, D},
     .selected = {1, 2, 3},
     .result = 1,
     .trace = kVerdict + kOpen + kNodes + CopyDeleted(1) + FirstReplaced(2) + CopyDeleted(3) + kClose},
    {.name = "NothingToChangeLogsNoStep",
     .nodes = {D, D},
     .selected = {1, 2},
     .result = 1,
     .trace = kVerdict + kOpen + kNodes + CopyDeleted(1) + CopyDeleted(2) + kClose},
    {.name = "ValidSelectionWithoutEllipse",
     .nodes = {R},
     .selected = {1},
     .verdicts = Valid(),
     .result = 1,
     .trace = kVerdict + kOpen + kNodes + kClose},
    {.name = "ValidSelectionWithoutSelectionObject",
     .nodes = {E},
     .selected = {1},
     .verdicts = Valid(false),
     .result = 1,
     .trace = kVerdict + kOpen + kClose},
    {.name = "InvalidSelection",
     .nodes = {E, E},
     .selected = {1, 2},
     .verdicts = Invalid(),
     .result = 1,
     .trace = kVerdict},
};

class SelectionApplyTrace : public test_support::HostTest, public ::testing::WithParamInterface<Scenario> {
 public:
  static std::string Name(const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; }
};

TEST_P(SelectionApplyTrace, HostSeesTheCallsInOrder) {
  const Scenario& s = GetParam();
  hostsim::Document* doc = App().NewDocument();
  for (const Kind kind : s.nodes) {
    if (kind == Kind::kEllipse) {
      doc->AddEllipse(0, 90000000, false);
    } else if (kind == Kind::kEdited) {
      doc->AddEllipse(0, 315000000, false);  // the starting angle 45 the apply writes
    } else {
      doc->AddRectangle();
    }
  }
  std::vector<hostsim::Node*> selection;
  for (const int number : s.selected) {
    selection.push_back(doc->FindNode(number));
  }
  doc->Select(selection, false);
  if (s.faulty != 0) {
    doc->SetFaults(s.faulty, s.faults);
  }
  App().Overrides() = s.verdicts;
  WEllipseDataSource& source = NewSource();
  WEllipseDataSourcePolicy* policy = WEllipseSelectionPolicy::CreatePolicy();
  source.SetDataSourcePolicy(policy);
  source.SetImmediateMode(0);
  source.SetStartingAngle(45.0);

  hostsim::TraceRecording trace;
  EXPECT_EQ(policy->ApplyChanges(&source), s.result);

  EXPECT_EQ(trace.Take(), s.trace);
  EXPECT_EQ(doc->BracketDepth(), 0);
  EXPECT_EQ(doc->UndoCount(), hostsim::Calls().LogObjectReplace != 0 ? 1U : 0U) << "one step, or none";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SelectionApplyTrace, ::testing::ValuesIn(kScenarios), SelectionApplyTrace::Name);

// The data source's own apply, through a setter in immediate mode, makes the same calls and reads
// nothing while no one listens.
using SelectionApplyTest = test_support::HostTest;

TEST_F(SelectionApplyTest, SetterInImmediateModeMakesTheApplysCallsAndNoRead) {
  hostsim::Document* doc = App().NewDocument();
  doc->Select({doc->AddEllipse(0, 90000000, false), doc->AddEllipse(0, 90000000, true)}, false);
  WEllipseDataSource& source = NewSource();
  source.SetDataSourcePolicy(WEllipseSelectionPolicy::CreatePolicy());
  source.GetStartingAngle();

  hostsim::TraceRecording trace;
  source.SetEndingAngle(30.0);

  EXPECT_EQ(trace.Take(), kVerdict + kOpen + kNodes + FirstReplaced(1) + Replaced(2) + kClose);
}

}  // namespace
