// SPDX-License-Identifier: Apache-2.0
// The module driven as a host drives it, through events and names only: the framework creates
// the data source by name, a property bar binds it, the document's selection feeds it, and
// writes through the bar change the document undoably, also when selection events come from
// inside the apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <hostsim/Calls.h>
#include <hostsim/Events.h>
#include <hostsim/PropertyBar.h>

#include "module_loader.h"

namespace {

using hostsim::BindStatus;
using hostsim::Value;
using test_support::EllipseFactory;

const wchar_t* const kProperties[] = {
    L"ActiveEllipseType", L"EllipseItemEnable",      L"EllipseTypeBlank",       L"PieTypeBlank",       L"ArcTypeBlank",
    L"ClockwiseChecked",  L"ClockwiseEnable",        L"StartingAngle",          L"StartingAngleBlank", L"EndingAngle",
    L"EndingAngleBlank",  L"MinStartingEndingAngle", L"MaxStartingEndingAngle", L"AngleUnit"};
const wchar_t* const kCommands[] = {L"EllipseTypeApplyAsDefault", L"StartingEndingAngleApplyAsDefault",
                                    L"ClockwiseApplyAsDefault"};

std::string Narrow(const CString& s) { return std::string(s.begin(), s.end()); }

struct Shown {
  const wchar_t* szName;
  Value value;
};

/// Angles of one ellipse record in the object convention, and its pie flag.
struct Angles {
  std::int32_t nStart;
  std::int32_t nEnd;
  std::int32_t bPie;
};

/// Holds a bar by value: the bar is destroyed as the member it is, never through a pointer.
struct BarHolder final {
  explicit BarHolder(IDataSource* pSource) : m_Bar(pSource) {}
  hostsim::PropertyBar m_Bar;
};

class EndToEnd : public test_support::ModuleTest {
 protected:
  /// Loads the module, lets the framework create the data source by name and binds every name.
  void Start() {
    ASSERT_TRUE(m_Module.Load());
    ASSERT_NE(m_Module.CreateComponent(), nullptr);
    hostsim::InitPendingListeners();
    m_pSource = App().FrameContext().CreateDataSource(L"WEllipseDataSource");
    ASSERT_NE(m_pSource, nullptr);
    EXPECT_STREQ(m_pSource->GetDataSourceName(), L"WEllipseDataSource");
    m_Holder.emplace(m_pSource);
    for (const wchar_t* name : kProperties) {
      EXPECT_EQ(Bar().BindProperty(name), BindStatus::kOk) << Narrow(name);
    }
    for (const wchar_t* name : kCommands) {
      EXPECT_EQ(Bar().BindCommand(name), BindStatus::kOk) << Narrow(name);
    }
  }

  /// Tears down as a host would, then checks that the module left nothing behind.
  void Stop() {
    m_Holder.reset();
    App().FrameContext().DestroyAll();
    m_pSource = nullptr;
    EXPECT_TRUE(m_Module.Unload()) << "the library is still mapped after dlclose";
    EXPECT_EQ(EllipseFactory(), nullptr);
    EXPECT_TRUE(hostsim::GetAppEventTable().m_Map.empty());
    EXPECT_EQ(hostsim::Live().policies, 0);
    EXPECT_EQ(hostsim::Live().dataSources, 0);
    EXPECT_EQ(hostsim::Live().listeners, 0);
  }

  void ExpectRead(const std::vector<Shown>& expected) {
    for (const Shown& s : expected) {
      BindStatus status = BindStatus::kNotBound;
      EXPECT_EQ(Bar().Get(s.szName, &status), s.value) << Narrow(s.szName);
      EXPECT_EQ(status, BindStatus::kOk);
    }
  }

  void ExpectShown(const std::vector<Shown>& expected) {
    for (const Shown& s : expected) {
      const Value* pShown = Bar().Shown(s.szName);
      ASSERT_NE(pShown, nullptr) << Narrow(s.szName);
      EXPECT_EQ(*pShown, s.value) << Narrow(s.szName);
    }
  }

  static void ExpectAngles(const hostsim::Document& doc, int number, const Angles& angles) {
    const hostsim::Node* pNode = doc.FindNode(number);
    ASSERT_NE(pNode, nullptr);
    SCOPED_TRACE("node " + std::to_string(number));
    EXPECT_EQ(pNode->record.ellpath.nStartAngle, angles.nStart);
    EXPECT_EQ(pNode->record.ellpath.nEndAngle, angles.nEnd);
    EXPECT_EQ(pNode->record.ellpath.bPie, angles.bPie);
  }

  IDataSource* m_pSource = nullptr;
  hostsim::PropertyBar& Bar() { return m_Holder->m_Bar; }

  std::optional<BarHolder> m_Holder;
};

TEST_F(EndToEnd, ReadsAndWritesTheSelectionThroughNamesOnly) {
  Start();
  ASSERT_FALSE(HasFailure());
  ExpectRead({{L"EllipseItemEnable", 0}, {L"ClockwiseEnable", 0}});

  hostsim::Document* pDoc = App().NewDocument();
  EXPECT_EQ(Bar().Flush(), 14U) << "all fourteen: the host told the tool of the new document's selection";
  ExpectShown({{L"EllipseItemEnable", 1}});

  // Tool angles 270 and 330, then 180 and 330: the starting angles disagree.
  pDoc->AddEllipse(30000000, 90000000, false);
  pDoc->AddEllipse(30000000, 180000000, false);
  pDoc->AddRectangle();
  const hostsim::ObjectRecord original1 = pDoc->FindNode(1)->record;
  const hostsim::ObjectRecord original3 = pDoc->FindNode(3)->record;
  pDoc->Select({pDoc->FindNode(1), pDoc->FindNode(2)});
  Bar().Flush();

  ExpectRead({{L"ActiveEllipseType", CString(L"ArcType")},
              {L"EllipseItemEnable", 1},
              {L"EllipseTypeBlank", 0},
              {L"PieTypeBlank", 0},
              {L"ArcTypeBlank", 0},
              {L"ClockwiseChecked", 0},
              {L"ClockwiseEnable", 1},
              {L"StartingAngle", 270.0},
              {L"StartingAngleBlank", 1},
              {L"EndingAngle", 330.0},
              {L"EndingAngleBlank", 0},
              {L"MinStartingEndingAngle", -360.0},
              {L"MaxStartingEndingAngle", 360.0},
              {L"AngleUnit", 11}});

  ASSERT_EQ(Bar().Set(L"StartingAngle", 45.0), BindStatus::kOk);
  EXPECT_EQ(pDoc->UndoCount(), 1U);
  EXPECT_EQ(pDoc->TopUndoStep(), (std::vector<std::string>{"properties-edit", "replace 1", "replace 2"}));
  ExpectAngles(*pDoc, 1, {30000000, 315000000, 0});
  ExpectAngles(*pDoc, 2, {30000000, 315000000, 0});
  EXPECT_EQ(
      std::memcmp(pDoc->FindNode(1)->record.ellpath.reserved, original1.ellpath.reserved, sizeof(ELLPATH::reserved)),
      0);
  EXPECT_EQ(std::memcmp(&pDoc->FindNode(3)->record, &original3, sizeof original3), 0) << "not selected";
  ExpectShown({{L"StartingAngle", 45.0}, {L"StartingAngleBlank", 0}});

  ASSERT_EQ(Bar().Set(L"ActiveEllipseType", CString(L"PieType")), BindStatus::kOk);
  EXPECT_EQ(pDoc->UndoCount(), 2U);
  EXPECT_EQ(pDoc->TopUndoStep(), (std::vector<std::string>{"properties-edit", "replace 1", "replace 2"}));
  ExpectAngles(*pDoc, 1, {30000000, 315000000, 1});
  ExpectAngles(*pDoc, 2, {30000000, 315000000, 1});
  ExpectShown({{L"ActiveEllipseType", CString(L"PieType")}});

  ASSERT_EQ(Bar().Invoke(L"EllipseTypeApplyAsDefault"), BindStatus::kOk);
  EXPECT_EQ(App().Preferences().GetEllipsePrefs().bArc, 0) << "a pie is the default kind now";
  EXPECT_EQ(pDoc->UndoCount(), 2U) << "a default is no document change";

  ASSERT_TRUE(pDoc->Undo());
  Bar().Flush();
  ExpectAngles(*pDoc, 1, {30000000, 315000000, 0});
  ExpectShown({{L"ActiveEllipseType", CString(L"ArcType")}, {L"StartingAngle", 45.0}});
  ASSERT_TRUE(pDoc->Undo());
  Bar().Flush();
  ExpectAngles(*pDoc, 1, {30000000, 90000000, 0});
  ExpectAngles(*pDoc, 2, {30000000, 180000000, 0});
  ExpectShown({{L"StartingAngle", 270.0}, {L"StartingAngleBlank", 1}});
  EXPECT_EQ(pDoc->UndoCount(), 0U);

  Stop();
}

// Each write applies to three selected ellipses while "SelectionChange" comes from inside every
// replacement and the bar reads again inside every notification.
// The shipped library's apply, as the host sees it: the document calls from the verdict to the
// closing of the bracket, in order and with their arguments; the rectangle is passed over.
TEST_F(EndToEnd, LoadedModuleAppliesInTheOrderTheHostExpects) {
  Start();
  ASSERT_FALSE(HasFailure());
  hostsim::Document* pDoc = App().NewDocument();
  pDoc->AddEllipse(0, 90000000, false);
  pDoc->AddRectangle();
  pDoc->AddEllipse(0, 90000000, true);
  pDoc->Select({pDoc->FindNode(3), pDoc->FindNode(2), pDoc->FindNode(1)});
  Bar().Flush();
  ExpectRead({{L"StartingAngle", 270.0}});

  std::vector<std::string> calls;
  {
    hostsim::TraceRecording trace;
    ASSERT_EQ(Bar().Set(L"EndingAngle", 30.0), BindStatus::kOk);
    calls = trace.Take();
  }

  // What follows the bracket is the selection change it raised and the bar's reads.
  const auto end = std::find(calls.begin(), calls.end(), "EndChange(0)");
  ASSERT_NE(end, calls.end());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), end + 1),
            (std::vector<std::string>{
                "GetSelectionInfo()", "IsValidSelection()", "GetChangeBracket()", "BeginChange()", "GetSelection()",
                "GetSelectedNodes(0)", "NotifyEditStart()", "NotifyNodeEdit(n3, 0)", "OBJBackupObject(doc1, n3)",
                "GetObjectProp(copy of n3, 30, null)", "LogPropertiesEdit(doc1, 1)",
                "CreateDisplay(doc1, copy of n3, null)", "LogObjectReplace(doc1, n3, copy of n3)",
                "NotifyNodeEdit(n1, 0)", "OBJBackupObject(doc1, n1)", "GetObjectProp(copy of n1, 30, null)",
                "CreateDisplay(doc1, copy of n1, null)", "LogObjectReplace(doc1, n1, copy of n1)", "EndChange(0)"}));
  ExpectAngles(*pDoc, 1, {330000000, 90000000, 0});
  ExpectAngles(*pDoc, 3, {330000000, 90000000, 1});
  Stop();
}

TEST_F(EndToEnd, ApplyLosesNoEditWhenSelectionEventsComeFromInsideIt) {
  Start();
  ASSERT_FALSE(HasFailure());
  App().SetSelectionEventsAtOnce(true);
  Bar().SetRereadAtOnce(true);
  hostsim::Document* pDoc = App().NewDocument();
  pDoc->AddEllipse(30000000, 90000000, false);
  pDoc->AddEllipse(30000000, 180000000, false);
  pDoc->AddEllipse(60000000, 90000000, true);
  pDoc->Select({pDoc->FindNode(1), pDoc->FindNode(2), pDoc->FindNode(3)});
  ExpectRead({{L"StartingAngleBlank", 1}, {L"EndingAngleBlank", 1}, {L"ActiveEllipseType", CString()}});

  struct Write {
    const wchar_t* szName;
    Value value;
    std::vector<Angles> after;  // nodes 1 to 3
    std::vector<Shown> shown;
    std::vector<std::string> step;  // the undo step: only the ellipses the write changed
  };
  const Write writes[] = {
      {L"StartingAngle",
       45.0,
       {{30000000, 315000000, 0}, {30000000, 315000000, 0}, {60000000, 315000000, 1}},
       {{L"StartingAngle", 45.0}, {L"StartingAngleBlank", 0}, {L"EndingAngleBlank", 1}},
       {"properties-edit", "replace 1", "replace 2", "replace 3"}},
      {L"ActiveEllipseType",
       CString(L"PieType"),
       {{30000000, 315000000, 1}, {30000000, 315000000, 1}, {60000000, 315000000, 1}},
       {{L"ActiveEllipseType", CString(L"PieType")}, {L"EllipseTypeBlank", 0}},
       {"properties-edit", "replace 1", "replace 2"}},
      // Clockwise exchanges each ellipse's own two angles: the third keeps its own start angle,
      // so the starting angles disagree again.
      {L"ClockwiseChecked",
       1,
       {{315000000, 30000000, 1}, {315000000, 30000000, 1}, {315000000, 60000000, 1}},
       {{L"ClockwiseChecked", 0},
        {L"StartingAngle", 330.0},
        {L"StartingAngleBlank", 1},
        {L"EndingAngle", 45.0},
        {L"EndingAngleBlank", 0}},
       {"properties-edit", "replace 1", "replace 2", "replace 3"}},
  };
  std::size_t nSteps = 0;
  for (const Write& w : writes) {
    SCOPED_TRACE(Narrow(w.szName));
    hostsim::Calls().Reset();
    ASSERT_EQ(Bar().Set(w.szName, w.value), BindStatus::kOk);
    // The component ran once per replacement, inside the apply; the pie already a pie is left.
    EXPECT_EQ(hostsim::Calls().LogObjectReplace, w.step.size() - 1);
    EXPECT_EQ(hostsim::Calls().SMGetActiveStateMachine, w.step.size() - 1);
    EXPECT_EQ(pDoc->UndoCount(), ++nSteps);
    EXPECT_EQ(pDoc->TopUndoStep(), w.step);
    for (int number = 1; number <= 3; ++number) {
      ExpectAngles(*pDoc, number, w.after[static_cast<std::size_t>(number) - 1]);
    }
    ExpectShown(w.shown);
    ExpectRead(w.shown);
  }
  EXPECT_EQ(hostsim::Live().policies, 1);

  // Each undo raises "SelectionChange" again; the bar, reading inside the notifications, must
  // end on the document's state.
  while (pDoc->Undo()) {
  }
  ExpectAngles(*pDoc, 1, {30000000, 90000000, 0});
  ExpectAngles(*pDoc, 3, {60000000, 90000000, 1});
  ExpectShown({{L"StartingAngleBlank", 1}, {L"ClockwiseChecked", 0}});

  Stop();
}

// A bar that reads inside the notifications must still end on what the new policy reads, and
// not on what the policy being replaced read.
TEST_F(EndToEnd, BarReadingAtOnceFollowsEverySelectionChange) {
  Start();
  ASSERT_FALSE(HasFailure());
  Bar().SetRereadAtOnce(true);
  hostsim::Document* pDoc = App().NewDocument();
  pDoc->AddEllipse(0, 90000000, false);   // tool starting angle 270
  pDoc->AddEllipse(0, 180000000, false);  // 180
  pDoc->AddRectangle();
  ExpectRead({{L"StartingAngle", 0.0}});

  struct Step {
    std::vector<int> selection;
    std::vector<Shown> shown;
  };
  const Step steps[] = {
      {{1}, {{L"StartingAngle", 270.0}, {L"StartingAngleBlank", 0}}},
      {{2}, {{L"StartingAngle", 180.0}}},
      {{3}, {{L"StartingAngle", 0.0}, {L"EndingAngle", 270.0}}},
      {{1, 2}, {{L"StartingAngle", 270.0}, {L"StartingAngleBlank", 1}}},
      {{2}, {{L"StartingAngle", 180.0}, {L"StartingAngleBlank", 0}}},
  };
  for (const Step& step : steps) {
    std::vector<hostsim::Node*> nodes;
    for (int number : step.selection) {
      nodes.push_back(pDoc->FindNode(number));
    }
    SCOPED_TRACE("selecting " + testing::PrintToString(step.selection));
    pDoc->Select(nodes);
    ExpectShown(step.shown);
  }

  Stop();
}

}  // namespace
