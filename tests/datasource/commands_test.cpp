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

enum class Command { kEllipseType, kStartingEndingAngle, kStartingAngle, kEndingAngle, kClockwise };

void RunCommand(WEllipseDataSource& source, Command command) {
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

struct CommandCase {
  const char* szLabel;
  ELLIPSEPREFS before;
  // What the data source holds.
  EEllipseType eType;
  double dStart;
  double dEnd;
  int bClockwise;
  bool bBlankType;
  bool bBlankStart;
  bool bBlankEnd;
  Command eCommand;
  ELLIPSEPREFS after;
  std::uint64_t nWrites;  // each write comes after a read of its own
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.szLabel; }

class ApplyAsDefaultTest : public test_support::ComponentTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(ApplyAsDefaultTest, RewritesTheFieldsOfItsCommand) {
  const CommandCase& c = GetParam();
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  App().Preferences().SetEllipsePrefs(c.before);
  // Without a policy the setters only store their values.
  pSource->SetDataSourcePolicy(nullptr);
  pSource->SetEllipseType(c.eType);
  pSource->SetStartingAngle(c.dStart);
  pSource->SetEndingAngle(c.dEnd);
  pSource->SetClockwiseChecked(c.bClockwise);
  pSource->GetBlankDataFlags()->SetFlag(eBlankEllipseType, c.bBlankType ? 1 : 0);
  pSource->GetBlankDataFlags()->SetFlag(eBlankStartingAngle, c.bBlankStart ? 1 : 0);
  pSource->GetBlankDataFlags()->SetFlag(eBlankEndingAngle, c.bBlankEnd ? 1 : 0);
  hostsim::Calls().Reset();

  RunCommand(*pSource, c.eCommand);

  EXPECT_EQ(hostsim::Calls().GetEllipsePrefs, c.nWrites);
  EXPECT_EQ(hostsim::Calls().SetEllipsePrefs, c.nWrites);
  const ELLIPSEPREFS after = App().Preferences().GetEllipsePrefs();
  EXPECT_TRUE(SamePrefs(after, c.after)) << "got " << Describe(after) << ", want " << Describe(c.after);
}

using test_support::k270;
using test_support::k90;

INSTANTIATE_TEST_SUITE_P(Commands, ApplyAsDefaultTest,
                         testing::Values(CommandCase{"angles onto a whole-ellipse default",
                                                     {1, 0, k90, k90},
                                                     eArc,
                                                     0.0,
                                                     270.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kStartingEndingAngle,
                                                     {1, 0, k270, k270},
                                                     2},
                                         CommandCase{"angles onto an arc default",
                                                     {1, 0, 0, k270},
                                                     eArc,
                                                     45.0,
                                                     270.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kStartingEndingAngle,
                                                     {1, 0, 45000000, k270},
                                                     2},
                                         CommandCase{"starting angle equal to the default ending angle",
                                                     {1, 0, 0, k270},
                                                     eArc,
                                                     270.0,
                                                     0.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kStartingAngle,
                                                     {0, 0, k270, k270},
                                                     1},
                                         CommandCase{"starting angle onto a whole-ellipse default",
                                                     {1, 0, k90, k90},
                                                     eArc,
                                                     30.0,
                                                     0.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kStartingAngle,
                                                     {1, 0, 30000000, 30000000},
                                                     1},
                                         CommandCase{"ending angle equal to the default starting angle",
                                                     {1, 0, 10000000, k270},
                                                     eArc,
                                                     0.0,
                                                     10.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kEndingAngle,
                                                     {0, 0, 10000000, 10000000},
                                                     1},
                                         CommandCase{"ending angle onto a whole-ellipse default",
                                                     {1, 0, k90, k90},
                                                     eArc,
                                                     0.0,
                                                     30.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kEndingAngle,
                                                     {1, 0, 30000000, 30000000},
                                                     1},
                                         CommandCase{"blank starting angle keeps its default",
                                                     {1, 0, 0, k270},
                                                     eArc,
                                                     45.0,
                                                     180.0,
                                                     0,
                                                     false,
                                                     true,
                                                     false,
                                                     Command::kStartingEndingAngle,
                                                     {1, 0, 0, 180000000},
                                                     2},
                                         CommandCase{"blank ending angle keeps its default",
                                                     {1, 0, 0, k270},
                                                     eArc,
                                                     45.0,
                                                     180.0,
                                                     0,
                                                     false,
                                                     false,
                                                     true,
                                                     Command::kStartingEndingAngle,
                                                     {1, 0, 45000000, k270},
                                                     2},
                                         CommandCase{"both blank still rewrite the record",
                                                     {1, 1, 5, 6},
                                                     eArc,
                                                     45.0,
                                                     180.0,
                                                     0,
                                                     false,
                                                     true,
                                                     true,
                                                     Command::kStartingEndingAngle,
                                                     {1, 1, 5, 6},
                                                     2},
                                         CommandCase{"angle commands leave the direction",
                                                     {1, 1, 0, k270},
                                                     eArc,
                                                     45.0,
                                                     270.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kStartingEndingAngle,
                                                     {1, 1, 45000000, k270},
                                                     2},
                                         CommandCase{"pie onto equal default angles",
                                                     {1, 0, k90, k90},
                                                     ePie,
                                                     0.0,
                                                     0.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kEllipseType,
                                                     {0, 0, 0, k270},
                                                     1},
                                         CommandCase{"arc onto equal default angles",
                                                     {0, 0, k90, k90},
                                                     eArc,
                                                     0.0,
                                                     0.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kEllipseType,
                                                     {1, 0, 0, k270},
                                                     1},
                                         CommandCase{"arc keeps differing default angles",
                                                     {0, 0, 10, 20},
                                                     eArc,
                                                     0.0,
                                                     0.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kEllipseType,
                                                     {1, 0, 10, 20},
                                                     1},
                                         CommandCase{"pie keeps differing default angles",
                                                     {1, 1, 10, 20},
                                                     ePie,
                                                     0.0,
                                                     0.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kEllipseType,
                                                     {0, 1, 10, 20},
                                                     1},
                                         CommandCase{"whole ellipse copies the default ending angle",
                                                     {0, 0, 10, 200},
                                                     eEllipse,
                                                     0.0,
                                                     0.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kEllipseType,
                                                     {1, 0, 200, 200},
                                                     1},
                                         CommandCase{"the kind's blank flag is not looked at",
                                                     {1, 0, k90, k90},
                                                     ePie,
                                                     0.0,
                                                     0.0,
                                                     0,
                                                     true,
                                                     false,
                                                     false,
                                                     Command::kEllipseType,
                                                     {0, 0, 0, k270},
                                                     1},
                                         CommandCase{"a kind outside the three rewrites the record unchanged",
                                                     {0, 1, 10, 20},
                                                     static_cast<EEllipseType>(7),
                                                     0.0,
                                                     0.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kEllipseType,
                                                     {0, 1, 10, 20},
                                                     1},
                                         CommandCase{"clockwise copies a set direction",
                                                     {1, 0, 0, k270},
                                                     eArc,
                                                     45.0,
                                                     270.0,
                                                     1,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kClockwise,
                                                     {1, 1, 0, k270},
                                                     1},
                                         CommandCase{"clockwise copies a clear direction",
                                                     {0, 1, 5, 6},
                                                     eArc,
                                                     45.0,
                                                     270.0,
                                                     0,
                                                     false,
                                                     false,
                                                     false,
                                                     Command::kClockwise,
                                                     {0, 0, 5, 6},
                                                     1}),
                         [](const testing::TestParamInfo<CommandCase>& info) {
                           return "case_" + std::to_string(info.index);
                         });

class CommandFrameTest : public test_support::ComponentTest {};

TEST_F(CommandFrameTest, WithoutPreferencesNoCommandReadsOrWrites) {
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  pSource->SetDataSourcePolicy(nullptr);
  pSource->SetEllipseType(ePie);
  pSource->SetStartingAngle(45.0);
  pSource->SetClockwiseChecked(1);
  App().SetPreferencesAvailable(false);
  hostsim::Calls().Reset();
  for (Command command : {Command::kEllipseType, Command::kStartingEndingAngle, Command::kStartingAngle,
                          Command::kEndingAngle, Command::kClockwise}) {
    RunCommand(*pSource, command);
  }
  EXPECT_EQ(hostsim::Calls().GetEllipsePrefs, 0U);
  EXPECT_EQ(hostsim::Calls().SetEllipsePrefs, 0U);
  App().SetPreferencesAvailable(true);
  EXPECT_TRUE(SamePrefs(App().Preferences().GetEllipsePrefs(), hostsim::Application::DefaultEllipsePrefs()));
}

// The commands take the values as they stand: none reads through the policy, dirty as it is, and
// none tells the bar anything, since no property changes.
TEST_F(CommandFrameTest, NoCommandReadsOrNotifies) {
  const Command commands[] = {Command::kEllipseType, Command::kStartingEndingAngle, Command::kStartingAngle,
                              Command::kEndingAngle, Command::kClockwise};
  for (const Command command : commands) {
    SCOPED_TRACE(static_cast<int>(command));
    App().Reset();
    WEllipseDataSource* pSource = CreateDataSource();
    ASSERT_NE(pSource, nullptr);
    hostsim::Document* pDoc = App().NewDocument();
    WNodeHandle* pNode = pDoc->AddEllipse(0, 90000000, false);
    pSource->SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(&pNode, 1));
    ASSERT_EQ(pSource->GetDataSourcePolicy()->IsDataDirty(), 1);
    test_support::NotificationRecorder recorder(*pSource);
    hostsim::Calls().Reset();

    RunCommand(*pSource, command);

    EXPECT_EQ(hostsim::Calls().SetEllipsePrefs, command == Command::kStartingEndingAngle ? 2U : 1U);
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
  pSource->SetDataSourcePolicy(nullptr);
  pSource->SetClockwiseChecked(1);
  pSource->SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(&pNode, 1));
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
  pSource->SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(nodes, 2));
  ASSERT_NE(pSource->GetStartingAngleBlank(), 0);
  ASSERT_EQ(pSource->GetEndingAngleBlank(), 0);

  pSource->OnStartingEndingAngleApplyAsDefault();

  const ELLIPSEPREFS after = App().Preferences().GetEllipsePrefs();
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
  App().NewDocument();
  static_cast<void>(pSource->GetStartingAngle());
  const int bDirtyBefore = pSource->GetDataSourcePolicy()->IsDataDirty();
  test_support::NotificationRecorder recorder(*pSource);
  hostsim::Calls().Reset();

  GetParam().raise(App());

  EXPECT_EQ(recorder.Names(), (std::vector<CString>{L"EllipseItemEnable", L"ClockwiseEnable"}));
  EXPECT_EQ(pSource->GetDataSourcePolicy()->IsDataDirty(), bDirtyBefore);
  EXPECT_EQ(hostsim::Calls().GetEllipsePrefs, 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Events, DocumentEventTest,
    // The events alone: opening or closing a document also raises "SelectionChange", whose
    // notifications are the tool component's, not the data source's answer to these.
    testing::Values(DocumentEvent{"NewDocument", [](hostsim::Application&) { hostsim::RaiseAppEvent(L"NewDocument"); }},
                    DocumentEvent{"CloseDocument",
                                  [](hostsim::Application&) { hostsim::RaiseAppEvent(L"CloseDocument"); }}),
    [](const testing::TestParamInfo<DocumentEvent>& info) { return std::string(info.param.szLabel); });

}  // namespace
