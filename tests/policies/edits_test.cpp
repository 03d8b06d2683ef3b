// SPDX-License-Identifier: Apache-2.0
// An edit of several objects as each of them takes it: a reversal merged outside the data source's
// own apply, a kind picked on a mixed selection, and what the bar reads once an apply has ended.
#include <cstring>
#include <cwchar>
#include <functional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseObjectPolicy.h>
#include <EllipseToolCore/WEllipsePreferencePolicy.h>
#include <EllipseToolCore/WEllipseSelectionPolicy.h>
#include <hostsim/Application.h>

#include "support/angles.h"
#include "support/data_source_fixture.h"

namespace {

using hostsim::Node;
using test_support::ChangedFlags;
using test_support::k180;
using test_support::k270;
using test_support::k315;
using test_support::k90;
using test_support::MakePrefs;

constexpr std::int32_t k30 = 30000000;
constexpr std::int32_t k60 = 60000000;
constexpr std::int32_t k160 = 160000000;
constexpr std::int32_t k330 = 330000000;

struct Arc {
  std::int32_t nStart;
  std::int32_t nEnd;
  int bPie;
  friend bool operator==(const Arc&, const Arc&) = default;
};

std::ostream& operator<<(std::ostream& os, const Arc& a) {
  return os << "{" << a.nStart << ", " << a.nEnd << (a.bPie != 0 ? ", pie}" : "}");
}

Arc ArcOf(const Node* node) {
  const ELLPATH& r = node->record.ellpath;
  return {r.nStartAngle, r.nEndAngle, r.bPie};
}

std::string Describe(const ELLIPSEPREFS& r) {
  return "{bArc " + std::to_string(r.bArc) + ", bClockwise " + std::to_string(r.bClockwise) + ", " +
         std::to_string(r.nStartingAngle) + ", " + std::to_string(r.nEndingAngle) + "}";
}

class EditTest : public test_support::HostTest {
 protected:
  void SetUp() override {
    test_support::HostTest::SetUp();
    m_pDoc = App().NewDocument();
  }

  std::vector<Arc> Arcs() const {
    std::vector<Arc> arcs;
    for (const Node* node : m_pDoc->Nodes()) {
      arcs.push_back(ArcOf(node));
    }
    return arcs;
  }

  hostsim::Document* m_pDoc = nullptr;
};

// ---- A reversal merged outside the data source's own apply ----

// Two arcs, 0 to 90 and 30 to 180, are read, the direction is reversed with immediate mode off,
// and the change is merged by someone other than the data source's apply. Every record merged
// while the reversal is pending is reversed on its own angles; the data source holds the reversed
// pair of the first, flagged, so the preferences merged next receive it.
TEST_F(EditTest, AReversalMergedOutsideTheApplyReversesEveryRecordOnItsOwnAngles) {
  enum class Reader { kObjectPolicy, kSelectionPolicy };
  struct Case {
    const char* name;
    Reader reader;
    // Merges the reversal into both records, then into the preferences, which it returns.
    std::function<ELLIPSEPREFS(hostsim::Document&, WEllipseDataSource&, WEllipseDataSourcePolicy&)> merge;
    std::size_t undoSteps;
  };
  const auto preferencesThroughTheirPolicy = [](WEllipseDataSource& source) {
    WEllipseDataSourcePolicy* pPrefs = WEllipsePreferencePolicy::CreatePolicy();
    pPrefs->AddRef();
    pPrefs->ApplyChanges(&source);
    pPrefs->Release();
    return App().Preferences().GetEllipsePrefs();
  };
  const Case cases[] = {
      {"MergeChangedData into each record and into the preferences record", Reader::kObjectPolicy,
       [](hostsim::Document& doc, WEllipseDataSource& source, WEllipseDataSourcePolicy&) {
         for (Node* node : doc.Nodes()) {
           source.MergeChangedData(node->record.ellpath);
         }
         ELLIPSEPREFS prefs = App().Preferences().GetEllipsePrefs();
         source.MergeChangedData(prefs);
         return prefs;
       },
       0},
      {"ModifySelectedEllipseProperties for each selected node, then the preference policy", Reader::kSelectionPolicy,
       [&](hostsim::Document& doc, WEllipseDataSource& source, WEllipseDataSourcePolicy& policy) {
         for (int number : {1, 2}) {
           EXPECT_EQ(static_cast<WEllipseSelectionPolicy&>(policy).ModifySelectedEllipseProperties(
                         &source, &doc, doc.FindNode(number)),
                     1)
               << "node " << number;
         }
         return preferencesThroughTheirPolicy(source);
       },
       2},
      {"the object policy's ApplyChanges, then the preference policy's", Reader::kObjectPolicy,
       [&](hostsim::Document&, WEllipseDataSource& source, WEllipseDataSourcePolicy& policy) {
         policy.ApplyChanges(&source);
         return preferencesThroughTheirPolicy(source);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App().Reset();
    SetUp();
    App().Preferences().SetEllipsePrefs(MakePrefs(1, 0, k270, 0));
    std::vector<WNodeHandle*> nodes = {m_pDoc->AddEllipse(0, k90, false), m_pDoc->AddEllipse(k30, k180, false)};
    m_pDoc->Select({m_pDoc->FindNode(1), m_pDoc->FindNode(2)}, false);
    WEllipseDataSource& source = NewSource();
    WEllipseDataSourcePolicy* pPolicy = c.reader == Reader::kObjectPolicy
                                            ? WEllipseObjectPolicy::CreatePolicy(nodes.data(), 2)
                                            : WEllipseSelectionPolicy::CreatePolicy();
    source.SetDataSourcePolicy(pPolicy);
    ASSERT_EQ(source.GetStartingAngle(), 270.0);
    source.SetImmediateMode(0);
    source.SetClockwiseChecked(1);

    const ELLIPSEPREFS prefs = c.merge(*m_pDoc, source, *pPolicy);

    EXPECT_EQ(Arcs(), (std::vector<Arc>{{k90, 0, 0}, {k180, k30, 0}}));
    const ELLIPSEPREFS reversed = MakePrefs(1, 0, 0, k270);
    EXPECT_EQ(std::memcmp(&prefs, &reversed, sizeof prefs), 0) << Describe(prefs);
    EXPECT_EQ(source.GetClockwiseChecked(), 0);
    EXPECT_EQ(test_support::StartMillionths(source), 0);
    EXPECT_EQ(test_support::EndMillionths(source), k270);
    EXPECT_EQ(ChangedFlags(source), (std::vector<int>{eChangedClockwise, eChangedStartingAngle, eChangedEndingAngle}));
    EXPECT_EQ(m_pDoc->UndoCount(), c.undoSteps);
  }
}

// The reversal lasts only while nothing else is written: a value set after it is merged as set.
TEST_F(EditTest, AValueWrittenAfterTheReversalEndsIt) {
  std::vector<WNodeHandle*> nodes = {m_pDoc->AddEllipse(0, k90, false), m_pDoc->AddEllipse(k30, k180, false)};
  WEllipseDataSource& source = NewSource();
  source.SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(nodes.data(), 2));
  source.GetStartingAngle();
  source.SetImmediateMode(0);
  source.SetClockwiseChecked(1);
  source.MergeChangedData(m_pDoc->FindNode(1)->record.ellpath);

  source.SetEndingAngle(200.0);
  source.MergeChangedData(m_pDoc->FindNode(2)->record.ellpath);

  EXPECT_EQ(ArcOf(m_pDoc->FindNode(2)), (Arc{k160, 0, 0})) << "the data source's pair, 0 to 200, as the flags say";
}

TEST_F(EditTest, AMergeThatChangesNothingReplacesNoNode) {
  Node* node = m_pDoc->AddEllipse(0, k90, true);
  m_pDoc->Select({node}, false);
  WEllipseDataSource& source = NewSource();
  WEllipseDataSourcePolicy* pPolicy = WEllipseSelectionPolicy::CreatePolicy();
  source.SetDataSourcePolicy(pPolicy);
  source.GetStartingAngle();
  // Every value flagged, each the one the pie already holds.
  source.MarkAllDataAsChanged(1);
  const std::int64_t nodesBefore = hostsim::Live().nodes;

  EXPECT_EQ(static_cast<WEllipseSelectionPolicy*>(pPolicy)->ModifySelectedEllipseProperties(&source, m_pDoc, node), 0);

  EXPECT_EQ(m_pDoc->FindNode(1), node);
  EXPECT_EQ(m_pDoc->UndoCount(), 0U);
  EXPECT_EQ(hostsim::Live().nodes, nodesBefore) << "the unchanged copy is deleted";
}

// ---- A kind picked on a mixed selection ----

// A whole ellipse at 90 degrees, the arc 160 to 315 and the pie 60 to 330 (object angles). Each
// selected object takes the kind with its own angles where they suit it; one without an arc gets
// the arc the bar gives a single whole ellipse (bar 0 to 270, object 90 to 0). One undo step
// brings every object back.
TEST_F(EditTest, AKindPickedOnAMixedSelectionKeepsEachObjectsOwnAngles) {
  struct Case {
    std::vector<int> selected;
    const wchar_t* keyword;
    std::vector<Arc> after;
  };
  const Arc ellipse{k90, k90, 0};
  const Arc arc{k160, k315, 0};
  const Arc pie{k60, k330, 1};
  const Case cases[] = {
      {{1, 2}, L"ArcType", {{k90, 0, 0}, arc, pie}},
      {{2, 1}, L"ArcType", {{k90, 0, 0}, arc, pie}},
      {{3, 1}, L"PieType", {{k90, 0, 1}, arc, pie}},
      {{1, 2, 3}, L"PieType", {{k90, 0, 1}, {k160, k315, 1}, pie}},
      {{2, 3}, L"EllipseType", {ellipse, {k270, k270, 0}, {k270, k270, 0}}},
      {{1, 3}, L"EllipseType", {ellipse, arc, {k270, k270, 0}}},
      {{2, 1, 3}, L"EllipseType", {ellipse, {k270, k270, 0}, {k270, k270, 0}}},
  };
  for (const Case& c : cases) {
    const std::string name =
        "select " + testing::PrintToString(c.selected) + ", " + std::string(c.keyword, c.keyword + wcslen(c.keyword));
    SCOPED_TRACE(name);
    App().Reset();
    SetUp();
    m_pDoc->AddEllipse(k90, k90, false);
    m_pDoc->AddEllipse(k160, k315, false);
    m_pDoc->AddEllipse(k60, k330, true);
    const std::vector<Arc> before = Arcs();
    std::vector<Node*> selection;
    for (int number : c.selected) {
      selection.push_back(m_pDoc->FindNode(number));
    }
    m_pDoc->Select(selection, false);
    WEllipseDataSource& source = NewSource();
    source.SetDataSourcePolicy(WEllipseSelectionPolicy::CreatePolicy());
    ASSERT_EQ(source.GetActiveEllipseType(), L"");

    source.SetActiveEllipseType(c.keyword);

    EXPECT_EQ(Arcs(), c.after);
    EXPECT_EQ(source.GetActiveEllipseType(), c.keyword) << "every selected object is of the kind now";
    ASSERT_EQ(m_pDoc->UndoCount(), 1U);
    ASSERT_TRUE(m_pDoc->Undo());
    EXPECT_EQ(Arcs(), before) << "one undo step brings every object back";
  }
}

// ---- What the bar reads once an apply has ended ----

// The blank states after an apply say where the objects disagree then: a value written to every
// object agrees, one not written keeps its blank state, under each of the three policies.
TEST_F(EditTest, AfterAnApplyTheBarReadsWhatTheObjectsHold) {
  enum class Policy { kObject, kSelection, kPreference };
  using Value = std::variant<double, CString>;
  struct Write {
    const wchar_t* name;
    Value value;
  };
  struct Reading {
    CString kind;
    int bStartingBlank;
    int bEndingBlank;
    double dEnding;
  };
  struct Case {
    const char* name;
    Policy policy;
    std::vector<Write> writes;
    Reading reading;
  };
  const Case cases[] = {
      {"object policy: an ending angle leaves the kinds differing",
       Policy::kObject,
       {{L"EndingAngle", 30.0}},
       {CString(), 1, 0, 30.0}},
      {"selection policy: an ending angle leaves the kinds differing",
       Policy::kSelection,
       {{L"EndingAngle", 30.0}},
       {CString(), 1, 0, 30.0}},
      {"object policy: a kind, then the angles still differ",
       Policy::kObject,
       {{L"ActiveEllipseType", CString(L"ArcType")}},
       {CString(L"ArcType"), 1, 1, 0.0}},
      {"object policy: a kind and both angles",
       Policy::kObject,
       {{L"ActiveEllipseType", CString(L"PieType")}, {L"StartingAngle", 10.0}, {L"EndingAngle", 20.0}},
       {CString(L"PieType"), 0, 0, 20.0}},
      {"preference policy: nothing is blank",
       Policy::kPreference,
       {{L"EndingAngle", 30.0}},
       {CString(L"PieType"), 0, 0, 30.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App().Reset();
    SetUp();
    // The arc 0 to 90 and the pie 90 to 180: bar 270 to 0 and 180 to 270.
    std::vector<WNodeHandle*> nodes = {m_pDoc->AddEllipse(0, k90, false), m_pDoc->AddEllipse(k90, k180, true)};
    m_pDoc->Select({m_pDoc->FindNode(1), m_pDoc->FindNode(2)}, false);
    App().Preferences().SetEllipsePrefs(MakePrefs(0, 0, 0, k90));
    WEllipseDataSource& source = NewSource();
    switch (c.policy) {
      case Policy::kObject:
        source.SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(nodes.data(), 2));
        break;
      case Policy::kSelection:
        source.SetDataSourcePolicy(WEllipseSelectionPolicy::CreatePolicy());
        break;
      case Policy::kPreference:
        source.SetDataSourcePolicy(WEllipsePreferencePolicy::CreatePolicy());
        break;
    }
    source.GetActiveEllipseType();

    for (const Write& w : c.writes) {
      const double* pAngle = std::get_if<double>(&w.value);
      if (pAngle == nullptr) {
        source.SetActiveEllipseType(std::get<CString>(w.value));
      } else if (std::wstring(w.name) == L"StartingAngle") {
        source.SetStartingAngle(*pAngle);
      } else {
        source.SetEndingAngle(*pAngle);
      }
    }

    EXPECT_EQ(source.GetActiveEllipseType(), c.reading.kind);
    EXPECT_EQ(source.GetEllipseTypeBlank() != 0, c.reading.kind.empty());
    EXPECT_EQ(source.GetStartingAngleBlank() != 0 ? 1 : 0, c.reading.bStartingBlank);
    EXPECT_EQ(source.GetEndingAngleBlank() != 0 ? 1 : 0, c.reading.bEndingBlank);
    EXPECT_EQ(source.GetEndingAngle(), c.reading.dEnding);
  }
}

}  // namespace
