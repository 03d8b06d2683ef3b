// SPDX-License-Identifier: Apache-2.0
// The apply-as-default commands, which rewrite the application's ellipse defaults from the data
// source's values as they stand, and the two notifications of each document event.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <EllipseToolCore/WEllipseObjectPolicy.h>
#include <hostsim/Calls.h>
#include <hostsim/Events.h>

#include "support/angles.h"
#include "support/component_fixture.h"

namespace {

bool SamePrefs(const ELLIPSEPREFS& a, const ELLIPSEPREFS& b) {
  return a.bArc == b.bArc && a.bClockwise == b.bClockwise && a.nStartingAngle == b.nStartingAngle &&
         a.nEndingAngle == b.nEndingAngle;
}

std::string Describe(const ELLIPSEPREFS& r) {
  return "{bArc " + std::to_string(r.bArc) + ", bClockwise " + std::to_string(r.bClockwise) + ", " +
         std::to_string(r.nStartingAngle) + ", " + std::to_string(r.nEndingAngle) + "}";
}

// A command as a value, so that the table's rows and the loops over all five can name one;
// RunCommand turns it into the call.
enum class Command { kEllipseType, kStartingEndingAngle, kStartingAngle, kEndingAngle, kClockwise };

void RunCommand(WEllipseDataSource& source, Command command) {
  // There is no default label, so that compilers which check switches over enums can point out an
  // enumerator added without its call here.
  switch (command) {
    case Command::kEllipseType:
      source.OnEllipseTypeApplyAsDefault();
      break;
    case Command::kStartingEndingAngle:
      source.OnStartingEndingAngleApplyAsDefault();
      break;
    case Command::kStartingAngle:
      source.OnStartingAngleApplyAsDefault();
      break;
    case Command::kEndingAngle:
      source.OnEndingAngleApplyAsDefault();
      break;
    case Command::kClockwise:
      source.OnClockwiseApplyAsDefault();
      break;
  }
}

// What the data source holds when the command runs; an angle or direction left out is 0.
struct Held {
  EEllipseType eType;
  double dStart = 0.0;
  double dEnd = 0.0;
  int bClockwise = 0;
};

// The data source's blank flags when the command runs; none unless named.
struct Blank {
  bool bType = false;
  bool bStart = false;
  bool bEnd = false;
};

// One row of the table: the defaults before, the values and blank flags held, the command, and the
// defaults and call count expected after. Designated initializers must follow the order of
// declaration, so moving a member here means reordering the rows.
struct CommandCase {
  const char* szLabel;
  // bArc and the angles together give the kind: with bArc 1, equal angles are a whole ellipse and
  // differing ones an arc; with bArc 0 the record is a pie whatever its angles.
  ELLIPSEPREFS before;
  Held held;
  Blank blank{};
  // The kind command changes the angles too. Arc or pie on equal defaults resets them to 0 and 270
  // degrees, while differing ones stay; a whole ellipse copies the ending angle over the starting
  // one, so 10 and 200 become 200 and 200 with bArc 1.
  Command eCommand;
  // Compared in all four fields, so a row also fixes what its command must leave alone: the
  // clockwise rows hold 45 and 270 degrees, yet their default angles stay.
  ELLIPSEPREFS after;
  // Two for the command that takes both angles, one for the others, even where nothing in the
  // record changes.
  std::uint64_t nWrites;  // each write comes after a read of its own
};

// GoogleTest finds this by the argument's namespace and prints the label with the parameter. The
// tests are named by index, since the labels contain spaces, so inserting a row renames those
// after it.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.szLabel; }

class ApplyAsDefaultTest : public test_support::ComponentTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(ApplyAsDefaultTest, RewritesTheFieldsOfItsCommand) {
  const CommandCase& c = GetParam();
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  App().Preferences().SetEllipsePrefs(c.before);
  // Without a policy the setters only store their values.
  pSource->SetDataSourcePolicy(nullptr);
  // All four values are stored, also those the command should ignore, so that a command taking too
  // much would show in the record.
  pSource->SetEllipseType(c.held.eType);
  pSource->SetStartingAngle(c.held.dStart);
  pSource->SetEndingAngle(c.held.dEnd);
  pSource->SetClockwiseChecked(c.held.bClockwise);
  // Set after the values, and to 0 as well as to 1, so that the flags are the row's whatever the
  // creation or the setters left in them.
  pSource->GetBlankDataFlags()->SetFlag(eBlankEllipseType, c.blank.bType ? 1 : 0);
  pSource->GetBlankDataFlags()->SetFlag(eBlankStartingAngle, c.blank.bStart ? 1 : 0);
  pSource->GetBlankDataFlags()->SetFlag(eBlankEndingAngle, c.blank.bEnd ? 1 : 0);
  // Cleared last, since the setup writes the defaults itself and only the command's own calls are
  // to be counted.
  hostsim::Calls().Reset();

  RunCommand(*pSource, c.eCommand);

  EXPECT_EQ(hostsim::Calls().GetEllipsePrefs, c.nWrites);
  EXPECT_EQ(hostsim::Calls().SetEllipsePrefs, c.nWrites);
  // Read only after the counters are checked, since this is a call of the same getter.
  const ELLIPSEPREFS after = App().Preferences().GetEllipsePrefs();
  EXPECT_TRUE(SamePrefs(after, c.after)) << "got " << Describe(after) << ", want " << Describe(c.after);
}

using test_support::k270;
using test_support::k90;

// An angle command on a whole ellipse moves both ends, and the both-angles command takes the
// starting angle first: defaults of 90 and 90 with 0 and 270 held become 0 and 0, then 270 and
// 270; the other order would end on 0 and 0. On an arc, a new angle that meets the other one
// clears bArc, so that 270 and 270 is kept as a pie and not taken for a whole ellipse. A blank
// angle stays at its default, but its write still happens.
INSTANTIATE_TEST_SUITE_P(
    Commands, ApplyAsDefaultTest,
    testing::Values(
        CommandCase{.szLabel = "angles onto a whole-ellipse default",
                    .before = {.bArc = 1, .bClockwise = 0, .nStartingAngle = k90, .nEndingAngle = k90},
                    .held = {.eType = eArc, .dEnd = 270.0},
                    .eCommand = Command::kStartingEndingAngle,
                    .after = {.bArc = 1, .bClockwise = 0, .nStartingAngle = k270, .nEndingAngle = k270},
                    .nWrites = 2},
        CommandCase{.szLabel = "angles onto an arc default",
                    .before = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 0, .nEndingAngle = k270},
                    .held = {.eType = eArc, .dStart = 45.0, .dEnd = 270.0},
                    .eCommand = Command::kStartingEndingAngle,
                    .after = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 45000000, .nEndingAngle = k270},
                    .nWrites = 2},
        CommandCase{.szLabel = "starting angle equal to the default ending angle",
                    .before = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 0, .nEndingAngle = k270},
                    .held = {.eType = eArc, .dStart = 270.0},
                    .eCommand = Command::kStartingAngle,
                    .after = {.bArc = 0, .bClockwise = 0, .nStartingAngle = k270, .nEndingAngle = k270},
                    .nWrites = 1},
        CommandCase{.szLabel = "starting angle onto a whole-ellipse default",
                    .before = {.bArc = 1, .bClockwise = 0, .nStartingAngle = k90, .nEndingAngle = k90},
                    .held = {.eType = eArc, .dStart = 30.0},
                    .eCommand = Command::kStartingAngle,
                    .after = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 30000000, .nEndingAngle = 30000000},
                    .nWrites = 1},
        CommandCase{.szLabel = "ending angle equal to the default starting angle",
                    .before = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 10000000, .nEndingAngle = k270},
                    .held = {.eType = eArc, .dEnd = 10.0},
                    .eCommand = Command::kEndingAngle,
                    .after = {.bArc = 0, .bClockwise = 0, .nStartingAngle = 10000000, .nEndingAngle = 10000000},
                    .nWrites = 1},
        CommandCase{.szLabel = "ending angle onto a whole-ellipse default",
                    .before = {.bArc = 1, .bClockwise = 0, .nStartingAngle = k90, .nEndingAngle = k90},
                    .held = {.eType = eArc, .dEnd = 30.0},
                    .eCommand = Command::kEndingAngle,
                    .after = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 30000000, .nEndingAngle = 30000000},
                    .nWrites = 1},
        CommandCase{.szLabel = "blank starting angle keeps its default",
                    .before = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 0, .nEndingAngle = k270},
                    .held = {.eType = eArc, .dStart = 45.0, .dEnd = 180.0},
                    .blank = {.bStart = true},
                    .eCommand = Command::kStartingEndingAngle,
                    .after = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 0, .nEndingAngle = 180000000},
                    .nWrites = 2},
        CommandCase{.szLabel = "blank ending angle keeps its default",
                    .before = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 0, .nEndingAngle = k270},
                    .held = {.eType = eArc, .dStart = 45.0, .dEnd = 180.0},
                    .blank = {.bEnd = true},
                    .eCommand = Command::kStartingEndingAngle,
                    .after = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 45000000, .nEndingAngle = k270},
                    .nWrites = 2},
        CommandCase{.szLabel = "both blank still rewrite the record",
                    .before = {.bArc = 1, .bClockwise = 1, .nStartingAngle = 5, .nEndingAngle = 6},
                    .held = {.eType = eArc, .dStart = 45.0, .dEnd = 180.0},
                    .blank = {.bStart = true, .bEnd = true},
                    .eCommand = Command::kStartingEndingAngle,
                    .after = {.bArc = 1, .bClockwise = 1, .nStartingAngle = 5, .nEndingAngle = 6},
                    .nWrites = 2},
        CommandCase{.szLabel = "angle commands leave the direction",
                    .before = {.bArc = 1, .bClockwise = 1, .nStartingAngle = 0, .nEndingAngle = k270},
                    .held = {.eType = eArc, .dStart = 45.0, .dEnd = 270.0},
                    .eCommand = Command::kStartingEndingAngle,
                    .after = {.bArc = 1, .bClockwise = 1, .nStartingAngle = 45000000, .nEndingAngle = k270},
                    .nWrites = 2},
        CommandCase{.szLabel = "pie onto equal default angles",
                    .before = {.bArc = 1, .bClockwise = 0, .nStartingAngle = k90, .nEndingAngle = k90},
                    .held = {.eType = ePie},
                    .eCommand = Command::kEllipseType,
                    .after = {.bArc = 0, .bClockwise = 0, .nStartingAngle = 0, .nEndingAngle = k270},
                    .nWrites = 1},
        CommandCase{.szLabel = "arc onto equal default angles",
                    .before = {.bArc = 0, .bClockwise = 0, .nStartingAngle = k90, .nEndingAngle = k90},
                    .held = {.eType = eArc},
                    .eCommand = Command::kEllipseType,
                    .after = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 0, .nEndingAngle = k270},
                    .nWrites = 1},
        CommandCase{.szLabel = "arc keeps differing default angles",
                    .before = {.bArc = 0, .bClockwise = 0, .nStartingAngle = 10, .nEndingAngle = 20},
                    .held = {.eType = eArc},
                    .eCommand = Command::kEllipseType,
                    .after = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 10, .nEndingAngle = 20},
                    .nWrites = 1},
        CommandCase{.szLabel = "pie keeps differing default angles",
                    .before = {.bArc = 1, .bClockwise = 1, .nStartingAngle = 10, .nEndingAngle = 20},
                    .held = {.eType = ePie},
                    .eCommand = Command::kEllipseType,
                    .after = {.bArc = 0, .bClockwise = 1, .nStartingAngle = 10, .nEndingAngle = 20},
                    .nWrites = 1},
        CommandCase{.szLabel = "whole ellipse copies the default ending angle",
                    .before = {.bArc = 0, .bClockwise = 0, .nStartingAngle = 10, .nEndingAngle = 200},
                    .held = {.eType = eEllipse},
                    .eCommand = Command::kEllipseType,
                    .after = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 200, .nEndingAngle = 200},
                    .nWrites = 1},
        CommandCase{.szLabel = "the kind's blank flag is not looked at",
                    .before = {.bArc = 1, .bClockwise = 0, .nStartingAngle = k90, .nEndingAngle = k90},
                    .held = {.eType = ePie},
                    .blank = {.bType = true},
                    .eCommand = Command::kEllipseType,
                    .after = {.bArc = 0, .bClockwise = 0, .nStartingAngle = 0, .nEndingAngle = k270},
                    .nWrites = 1},
        CommandCase{.szLabel = "a kind outside the three rewrites the record unchanged",
                    .before = {.bArc = 0, .bClockwise = 1, .nStartingAngle = 10, .nEndingAngle = 20},
                    .held = {.eType = static_cast<EEllipseType>(7)},
                    .eCommand = Command::kEllipseType,
                    .after = {.bArc = 0, .bClockwise = 1, .nStartingAngle = 10, .nEndingAngle = 20},
                    .nWrites = 1},
        CommandCase{.szLabel = "clockwise copies a set direction",
                    .before = {.bArc = 1, .bClockwise = 0, .nStartingAngle = 0, .nEndingAngle = k270},
                    .held = {.eType = eArc, .dStart = 45.0, .dEnd = 270.0, .bClockwise = 1},
                    .eCommand = Command::kClockwise,
                    .after = {.bArc = 1, .bClockwise = 1, .nStartingAngle = 0, .nEndingAngle = k270},
                    .nWrites = 1},
        CommandCase{.szLabel = "clockwise copies a clear direction",
                    .before = {.bArc = 0, .bClockwise = 1, .nStartingAngle = 5, .nEndingAngle = 6},
                    .held = {.eType = eArc, .dStart = 45.0, .dEnd = 270.0},
                    .eCommand = Command::kClockwise,
                    .after = {.bArc = 0, .bClockwise = 0, .nStartingAngle = 5, .nEndingAngle = 6},
                    .nWrites = 1}),
    [](const testing::TestParamInfo<CommandCase>& info) { return "case_" + std::to_string(info.index); });

class CommandFrameTest : public test_support::ComponentTest {};

TEST_F(CommandFrameTest, WithoutPreferencesNoCommandReadsOrWrites) {
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  pSource->SetDataSourcePolicy(nullptr);
  pSource->SetEllipseType(ePie);
  pSource->SetStartingAngle(45.0);
  pSource->SetClockwiseChecked(1);
  // Switched off only once the data source is made and filled, so that the commands alone meet the
  // missing preferences.
  App().SetPreferencesAvailable(false);
  hostsim::Calls().Reset();
  for (Command command : {Command::kEllipseType, Command::kStartingEndingAngle, Command::kStartingAngle,
                          Command::kEndingAngle, Command::kClockwise}) {
    RunCommand(*pSource, command);
  }
  // No read either: a command must find that there are no preferences before it touches the
  // record.
  EXPECT_EQ(hostsim::Calls().GetEllipsePrefs, 0U);
  EXPECT_EQ(hostsim::Calls().SetEllipsePrefs, 0U);
  App().SetPreferencesAvailable(true);
  // The record is still the host's default one, although a pie, 45 degrees and clockwise were held
  // for the commands to write.
  EXPECT_TRUE(SamePrefs(App().Preferences().GetEllipsePrefs(), hostsim::Application::DefaultEllipsePrefs()));
}

// The commands take the values as they stand: none reads through the policy, dirty as it is, and
// none tells the bar anything, since no property changes.
TEST_F(CommandFrameTest, NoCommandReadsOrNotifies) {
  const Command commands[] = {Command::kEllipseType, Command::kStartingEndingAngle, Command::kStartingAngle,
                              Command::kEndingAngle, Command::kClockwise};
  for (const Command command : commands) {
    SCOPED_TRACE(static_cast<int>(command));
    // Each pass starts on a fresh host, because the command before it has rewritten the defaults
    // and left a document open.
    App().Reset();
    WEllipseDataSource* pSource = CreateDataSource();
    ASSERT_NE(pSource, nullptr);
    hostsim::Document* pDoc = App().NewDocument();
    WNodeHandle* pNode = pDoc->AddEllipse(0, 90000000, false);
    // A policy just created is dirty, meaning that the objects are not read yet. The next getter
    // would read them, so a command that went through a getter would be caught by the checks
    // below.
    pSource->SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(&pNode, 1));
    ASSERT_EQ(pSource->GetDataSourcePolicy()->IsDataDirty(), 1);
    // Attached after the policy is set, so that anything the setup announces is not recorded.
    test_support::NotificationRecorder recorder(*pSource);
    hostsim::Calls().Reset();

    RunCommand(*pSource, command);

    // The writes prove that the command ran, so that the zeros and the empty list below mean
    // something. The both-angles command writes once per angle.
    EXPECT_EQ(hostsim::Calls().SetEllipsePrefs, command == Command::kStartingEndingAngle ? 2U : 1U);
    // Reading would have cleared the mark, and would have called GetObjectProp for the node's
    // record.
    EXPECT_EQ(pSource->GetDataSourcePolicy()->IsDataDirty(), 1);
    EXPECT_EQ(hostsim::Calls().GetObjectProp, 0U);
    EXPECT_TRUE(recorder.Names().empty());
    EXPECT_EQ(hostsim::Calls().UpdateListeners, 0U);
  }
}

TEST_F(CommandFrameTest, ClockwiseCopiesTheStoredDirectionWithoutReading) {
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  hostsim::Document* pDoc = App().NewDocument();
  WNodeHandle* pNode = pDoc->AddEllipse(0, 90000000, false);
  // The policy is taken off while the direction is stored and a new one put on afterwards, because
  // under an object policy the setter could do more than store the value.
  pSource->SetDataSourcePolicy(nullptr);
  pSource->SetClockwiseChecked(1);
  pSource->SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(&pNode, 1));
  // The stored 1 now sits behind a pending read, so the command must copy it as it is and not
  // fetch the object's values first.
  ASSERT_EQ(pSource->GetDataSourcePolicy()->IsDataDirty(), 1);
  hostsim::Calls().Reset();

  pSource->OnClockwiseApplyAsDefault();

  EXPECT_EQ(App().Preferences().GetEllipsePrefs().bClockwise, 1);
  EXPECT_EQ(pSource->GetDataSourcePolicy()->IsDataDirty(), 1) << "the command must not read";
  EXPECT_EQ(hostsim::Calls().GetObjectProp, 0U);
}

TEST_F(CommandFrameTest, AnAngleBlankAfterReadingObjectsKeepsItsDefault) {
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  hostsim::Document* pDoc = App().NewDocument();
  // Tool angles 270 and 330, then 180 and 330: the starting angles disagree.
  WNodeHandle* nodes[] = {pDoc->AddEllipse(30000000, 90000000, false), pDoc->AddEllipse(30000000, 180000000, false)};
  // Tool angles mirror the object's and swap the ends: the first node's 30 to 90 gives a start of
  // 360 - 90 = 270 and an end of 360 - 30 = 330, the second's 30 to 180 gives 180 and 330.
  pSource->SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(nodes, 2));
  // Asking for a blank state makes the policy read the objects. Without this the command, which
  // does not read, would work on the values from before the policy was set.
  ASSERT_NE(pSource->GetStartingAngleBlank(), 0);
  ASSERT_EQ(pSource->GetEndingAngleBlank(), 0);

  pSource->OnStartingEndingAngleApplyAsDefault();

  const ELLIPSEPREFS after = App().Preferences().GetEllipsePrefs();
  // The starting angles differ and are blank, so the default 0 stays; the ending angles agree at
  // 330 degrees and are written as 330000000.
  const ELLIPSEPREFS expected{1, 0, 0, 330000000};
  EXPECT_TRUE(SamePrefs(after, expected)) << "got " << Describe(after);
}

struct DocumentEvent {
  const char* szLabel;
  std::function<void(hostsim::Application&)> raise;
};

void PrintTo(const DocumentEvent& e, std::ostream* os) { *os << e.szLabel; }

class DocumentEventTest : public test_support::ComponentTest, public testing::WithParamInterface<DocumentEvent> {};

TEST_P(DocumentEventTest, NotifiesBothEnabledStatesItemFirst) {
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  // A second initialisation must not double the notifications.
  pSource->InitEventMap();
  // Opened before the recorder is attached, so that the notifications of opening are not taken for
  // the answer to the event.
  App().NewDocument();
  // Reads once so that a pending read is done before the event; a handler that marks the data
  // dirty then shows as a change from the value saved next.
  static_cast<void>(pSource->GetStartingAngle());
  const int bDirtyBefore = pSource->GetDataSourcePolicy()->IsDataDirty();
  test_support::NotificationRecorder recorder(*pSource);
  hostsim::Calls().Reset();

  GetParam().raise(App());

  // Whole lists are compared, so the order counts, and a second subscription, which would give
  // each name twice, fails.
  EXPECT_EQ(recorder.Names(), (std::vector<CString>{L"EllipseItemEnable", L"ClockwiseEnable"}));
  EXPECT_EQ(pSource->GetDataSourcePolicy()->IsDataDirty(), bDirtyBefore);
  EXPECT_EQ(hostsim::Calls().GetEllipsePrefs, 0U);
}

// These labels are plain identifiers, so they can serve as test names, unlike the commands' labels
// with their spaces.
INSTANTIATE_TEST_SUITE_P(
    Events, DocumentEventTest,
    // The events alone: opening or closing a document also raises "SelectionChange", whose
    // notifications are the tool component's, not the data source's answer to these.
    testing::Values(DocumentEvent{"NewDocument", [](hostsim::Application&) { hostsim::RaiseAppEvent(L"NewDocument"); }},
                    DocumentEvent{"CloseDocument",
                                  [](hostsim::Application&) { hostsim::RaiseAppEvent(L"CloseDocument"); }}),
    [](const testing::TestParamInfo<DocumentEvent>& info) { return std::string(info.param.szLabel); });

}  // namespace
