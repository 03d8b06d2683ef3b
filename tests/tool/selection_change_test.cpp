// SPDX-License-Identifier: Apache-2.0
// The choice of policy on "SelectionChange", row by row of the outcome table, and the objects
// that may be missing when the event comes.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include <EllipseToolCore/WEllipseObjectPolicy.h>
#include <hostsim/Calls.h>

#include "support/component_fixture.h"
#include "support/host_call_trace.h"

namespace {

// Reported as the active state in each row that leaves bFollowingState false. It has to differ
// from SelectionFollowingStateId, or those rows would test the wrong branch.
constexpr GUID kOtherState = {0x5F85CCC1, 0x041C, 0x11D4, {0xB3, 0x2E, 0x00, 0xA0, 0xC9, 0xE8, 0xA8, 0x38}};

// What the event is expected to put into the data source, in order. kPreferenceThenSelection ends
// on the same kind as kSelection and differs only in the extra notifications and the extra
// release, so both are checked. With kNothing the object policy from the setup stays.
enum class Installed { kPreference, kSelection, kPreferenceThenSelection, kNothing };

// The defaults describe a complete tool context with a pick and a valid selection, so a row names
// only what departs from that. Designated initializers must follow the declaration order, so
// moving a member here means reordering the rows too.
struct Row {
  const char* szLabel;
  // Tool context.
  bool bStateMachine = true;
  bool bDocument = true;
  bool bFriendly = true;
  // Verdicts.
  bool bPick = true;
  bool bFollowingState = false;
  bool bValid = true;
  int nType = 2;
  bool bSelectionInfo = true;
  // Outcome.
  Installed eInstalled = Installed::kNothing;
  // Whether the handler calls GetSelectionType at all. Rows leaving it false also prove that the
  // decision fell before the type mattered.
  bool bAsksType = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages;
// without it a row would show as raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.szLabel; }

class SelectionChangeTest : public test_support::ComponentTest, public testing::WithParamInterface<Row> {};

// Before the event the data source holds a clean object policy, a kind no row installs, so that
// whatever the handler installs or keeps shows.
TEST_P(SelectionChangeTest, InstallsRowsPolicyMarksDirty) {
  const Row& row = GetParam();
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  std::vector<WNodeHandle*> nodes;
  // Without a document the list stays empty and the object policy below is created over zero
  // nodes, so the handler still has a policy to replace.
  if (row.bDocument) {
    hostsim::Document* pDoc = App().NewDocument();
    nodes = {pDoc->AddEllipse(0, 90000000, false), pDoc->AddEllipse(0, 90000000, false)};
    pDoc->Select({pDoc->FindNode(1), pDoc->FindNode(2)}, false);
  }
  pSource->SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(nodes.data(), static_cast<int>(nodes.size())));
  // Read for its effect, not its value: the policy must be clean before the event, so that the
  // dirty flag checked afterwards is the handler's doing.
  static_cast<void>(pSource->GetStartingAngle());
  // Kept for comparison only. Where the event installs another policy, this one loses its last
  // reference, so the pointer must not be followed after the event.
  WEllipseDataSourcePolicy* pBefore = pSource->GetDataSourcePolicy();
  ASSERT_NE(pBefore, nullptr);
  ASSERT_EQ(pBefore->IsDataDirty(), 0);

  hostsim::Verdicts& verdicts = App().Overrides();
  verdicts.stateMachine = row.bStateMachine;
  verdicts.friendly = row.bFriendly;
  verdicts.pickState = row.bPick;
  verdicts.activeState = row.bFollowingState ? SelectionFollowingStateId : kOtherState;
  verdicts.validSelection = row.bValid;
  verdicts.selectionType = row.nType;
  verdicts.selectionInfo = row.bSelectionInfo;
  // Attached after the object policy went in, so the names from that installation are not counted.
  // The call counters are reset last for the same reason.
  test_support::NotificationRecorder recorder(*pSource);
  hostsim::Calls().Reset();

  std::vector<test_support::PolicyRelease> releases;
  {
    // Lives only around the event, so it is gone before the checks below call the data source
    // again.
    test_support::Recording recording;
    hostsim::RaiseAppEvent(L"SelectionChange");
    releases = recording.Releases();
  }

  WEllipseDataSourcePolicy* pAfter = pSource->GetDataSourcePolicy();
  ASSERT_NE(pAfter, nullptr);
  EXPECT_EQ(pAfter->IsDataDirty(), 1);
  // Once for each policy installed, which this host makes clean; once for the marking when the
  // current policy stays.
  std::vector<CString> expected = test_support::AllPropertyNames();
  // The comparison covers order and repeats: two installations must announce the whole list twice,
  // one after the other, and a missing or extra name fails the row.
  if (row.eInstalled == Installed::kPreferenceThenSelection) {
    const std::vector<CString> again = test_support::AllPropertyNames();
    expected.insert(expected.end(), again.begin(), again.end());
  }
  EXPECT_EQ(recorder.Names(), expected);
  EXPECT_EQ(hostsim::Calls().GetSelectionType != 0, row.bAsksType);

  // Each installation releases the policy it replaces, and that was its last reference.
  std::vector<EDataSourcePolicyType> replaced;
  for (const test_support::PolicyRelease& release : releases) {
    EXPECT_TRUE(release.bLast);
    replaced.push_back(release.eType);
  }
  switch (row.eInstalled) {
    case Installed::kPreference:
      EXPECT_EQ(pAfter->GetPolicyType(), ePolicyPreference);
      EXPECT_EQ(replaced, std::vector<EDataSourcePolicyType>{ePolicyObject});
      break;
    case Installed::kSelection:
      EXPECT_EQ(pAfter->GetPolicyType(), ePolicySelection);
      EXPECT_EQ(replaced, std::vector<EDataSourcePolicyType>{ePolicyObject});
      break;
    case Installed::kPreferenceThenSelection:
      EXPECT_EQ(pAfter->GetPolicyType(), ePolicySelection);
      // The first release is the setup's policy, the second the preference policy that was
      // installed a moment earlier by the same event.
      EXPECT_EQ(replaced, (std::vector<EDataSourcePolicyType>{ePolicyObject, ePolicyPreference}));
      break;
    case Installed::kNothing:
      // The same pointer alone could be a new policy at a reused address; the empty release list
      // shows that nothing was replaced.
      EXPECT_EQ(pAfter, pBefore);
      EXPECT_EQ(pAfter->GetPolicyType(), ePolicyObject);
      EXPECT_TRUE(replaced.empty());
      break;
  }
}

using I = Installed;
// Types are chosen to expose a wrong branch. "Pick, valid selection" has type 1, which in another
// state would install nothing, yet expects the selection policy. "Pick, no valid selection" keeps
// the default type 2, which without the pick would add a selection policy after the preferences.
INSTANTIATE_TEST_SUITE_P(
    OutcomeTable, SelectionChangeTest,
    testing::Values(
        // No tool context: whatever the verdicts say, the preferences.
        Row{.szLabel = "no state machine", .bStateMachine = false, .eInstalled = I::kPreference},
        Row{.szLabel = "no document", .bDocument = false, .eInstalled = I::kPreference},
        Row{.szLabel = "not friendly", .bFriendly = false, .eInstalled = I::kPreference},
        Row{.szLabel = "pick, no valid selection",
            .bFollowingState = true,
            .bValid = false,
            .eInstalled = I::kPreference},
        Row{.szLabel = "pick, valid selection", .nType = 1, .eInstalled = I::kSelection},
        Row{.szLabel = "following state, valid selection",
            .bPick = false,
            .bFollowingState = true,
            .nType = 1,
            .eInstalled = I::kSelection},
        Row{.szLabel = "following state, no valid selection, type 1",
            .bPick = false,
            .bFollowingState = true,
            .bValid = false,
            .nType = 1,
            .eInstalled = I::kPreference,
            .bAsksType = true},
        Row{.szLabel = "following state, no valid selection, type 2",
            .bPick = false,
            .bFollowingState = true,
            .bValid = false,
            .nType = 2,
            .eInstalled = I::kPreferenceThenSelection,
            .bAsksType = true},
        Row{.szLabel = "other state, no valid selection, type 0",
            .bPick = false,
            .bValid = false,
            .nType = 0,
            .eInstalled = I::kPreference,
            .bAsksType = true},
        Row{.szLabel = "other state, no valid selection, type 2",
            .bPick = false,
            .bValid = false,
            .nType = 2,
            .eInstalled = I::kPreferenceThenSelection,
            .bAsksType = true},
        Row{.szLabel = "other state, valid selection, type 2",
            .bPick = false,
            .nType = 2,
            .eInstalled = I::kSelection,
            .bAsksType = true},
        Row{.szLabel = "other state, valid selection, type 1",
            .bPick = false,
            .nType = 1,
            .eInstalled = I::kNothing,
            .bAsksType = true},
        // A document without selection info: no valid selection, and type 0 where it is asked.
        Row{.szLabel = "pick, no selection info", .bSelectionInfo = false, .eInstalled = I::kPreference},
        Row{.szLabel = "other state, no selection info",
            .bPick = false,
            .bSelectionInfo = false,
            .eInstalled = I::kPreference}),
    [](const testing::TestParamInfo<Row>& info) {
      // "pick, no valid selection" becomes PickNoValidSelection.
      std::string name;
      // Separators are dropped and the next letter is raised, so "other state, valid selection,
      // type 2" gives OtherStateValidSelectionType2. GoogleTest needs these names unique, so
      // labels differing only in punctuation or spacing would clash.
      bool bWordStart = true;
      for (const char* p = info.param.szLabel; *p != '\0'; ++p) {
        // std::isalnum and std::toupper are undefined for negative values, which a plain char can
        // hold.
        const auto c = static_cast<unsigned char>(*p);
        if (std::isalnum(c) == 0) {
          bWordStart = true;
          continue;
        }
        name += bWordStart ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
        bWordStart = false;
      }
      return name;
    });

class SelectionChangeEventTest : public test_support::ComponentTest {};

// The zero call count shows that the handler gives up before it asks for the active state machine.
TEST_F(SelectionChangeEventTest, WithoutADataSourceNothingHappens) {
  hostsim::Document* pDoc = App().NewDocument();
  pDoc->AddEllipse(0, 90000000, false);
  pDoc->Select({pDoc->FindNode(1)});
  EXPECT_EQ(hostsim::Live().policies, 0);
  EXPECT_EQ(hostsim::Calls().SMGetActiveStateMachine, 0U);
}

TEST_F(SelectionChangeEventTest, SelectionThroughTheDocumentFollowsTheSelection) {
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  ASSERT_EQ(pSource->GetDataSourcePolicy()->GetPolicyType(), ePolicyPreference);
  hostsim::Document* pDoc = App().NewDocument();
  pDoc->AddEllipse(0, 90000000, false);
  pDoc->AddRectangle();

  pDoc->Select({pDoc->FindNode(1)});
  EXPECT_EQ(pSource->GetDataSourcePolicy()->GetPolicyType(), ePolicySelection);
  // The ellipse ends at 90 degrees, stored in millionths, and the bar mirrors it: 360 - 90 = 270.
  EXPECT_DOUBLE_EQ(pSource->GetStartingAngle(), 270.0);

  // Node 2 is the rectangle, so the ellipse policy has to give way to the preferences again.
  pDoc->Select({pDoc->FindNode(2)});
  EXPECT_EQ(pSource->GetDataSourcePolicy()->GetPolicyType(), ePolicyPreference);
  // Only the current policy is alive; those replaced on the way were destroyed.
  EXPECT_EQ(hostsim::Live().policies, 1);
}

// A listener that reads as soon as it is told reads through the policy being replaced; it must be
// told again once the new one is in place.
TEST_F(SelectionChangeEventTest, ListenerReadingInsideTheNotificationEndsOnTheNewPolicy) {
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  hostsim::Document* pDoc = App().NewDocument();
  pDoc->AddEllipse(0, 90000000, false);
  // The preferences must read something other than 270, or the last check could not tell the old
  // policy from the new.
  ASSERT_DOUBLE_EQ(pSource->GetStartingAngle(), 0.0) << "the preferences";
  std::vector<double> read;
  test_support::NotificationRecorder recorder(*pSource);
  // The callback reads back into the data source in the middle of the change, and it may run more
  // than once for one event.
  recorder.onNotify = [&](const CString& name) {
    if (name == L"StartingAngle") {
      read.push_back(pSource->GetStartingAngle());
    }
  };

  pDoc->Select({pDoc->FindNode(1)});

  ASSERT_FALSE(read.empty());
  // Only the last read counts. Earlier ones may still show the replaced policy's value.
  EXPECT_DOUBLE_EQ(read.back(), 270.0);
  EXPECT_EQ(pSource->GetDataSourcePolicy()->GetPolicyType(), ePolicySelection);
}

}  // namespace
