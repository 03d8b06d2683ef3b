// SPDX-License-Identifier: Apache-2.0
// Two re-entrant faults of the module, with the stand-in's host calls wrapped so that the framework
// can act from inside them: the data source destroyed by a host call inside its own lazy read, and
// an apply asked for from inside a running apply.
#include <functional>
#include <string>
#include <vector>

#include <EllipseToolCore/WEllipseObjectPolicy.h>
#include <EllipseToolCore/WEllipseSelectionPolicy.h>
#include <VgxCore/Application.h>
#include <VgxCore/Objects.h>
#include <binding/EventSubscription.h>
#include <datasource/Constants.h>

#include "Fixture.h"
#include "support/next_definition.h"

namespace {

// Runs once, inside the next host call of its kind, then is gone.
std::function<void()> g_fnInsideObjectProp;
std::function<void()> g_fnInsideEllipsePrefs;
int g_nObjectPropCalls = 0;

void RunOnce(std::function<void()>& fn) {
  if (fn) {
    std::function<void()> run = std::move(fn);
    fn = nullptr;
    run();
  }
}

}  // namespace

// This executable's definitions come before the stand-in's: they run the action, then pass the
// call on.
void* GetObjectProp(WNodeHandle* node, unsigned int nPropId, unsigned int* pReserved) {
  using Fn = void* (*)(WNodeHandle*, unsigned int, unsigned int*);
  static const Fn s_pfnNext = test_support::NextDefinition<Fn>("_Z13GetObjectPropP11WNodeHandlejPj");
  ++g_nObjectPropCalls;
  RunOnce(g_fnInsideObjectProp);
  return s_pfnNext(node, nPropId, pReserved);
}

ELLIPSEPREFS WPrefsApp0::GetEllipsePrefs() {
  using Fn = ELLIPSEPREFS (*)(WPrefsApp0*);
  static const Fn s_pfnNext = test_support::NextDefinition<Fn>("_ZN10WPrefsApp015GetEllipsePrefsEv");
  RunOnce(g_fnInsideEllipsePrefs);
  return s_pfnNext(this);
}

namespace test_support {
namespace {

const wchar_t* const kSourceName = L"WEllipseDataSource";

class ModuleFaults : public ReliabilityTest {
 protected:
  void TearDown() override {
    g_fnInsideObjectProp = nullptr;
    g_fnInsideEllipsePrefs = nullptr;
    ReliabilityTest::TearDown();
  }
};

// ---- The data source destroyed inside its own lazy read ----

struct ReadCase {
  const char* name;
  int nArcs;        // 0: no document, the preference policy reads
  int nObjectProp;  // the GetObjectProp call, counted from 1 within the read, that destroys it
  const wchar_t* pszProperty;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class DestroyedInsideRead : public ModuleFaults, public testing::WithParamInterface<ReadCase> {};

// The getter the bar calls runs the read; a host call inside it has the framework destroy the data
// source. Afterwards nothing may touch it: ASan and memcheck see every stray access, and the
// ledger sees the policy go with it.
TEST_P(DestroyedInsideRead, NothingTouchesTheDataSourceAfterwards) {
  const ReadCase& c = GetParam();
  WEllipseDataSource* source = MakeSource();
  if (c.nArcs > 0) {
    DocumentOfArcs(c.nArcs);
    // Two different arcs after the first, so that the read goes on past the first record.
    hostsim::Document* doc = App().ActiveDocument();
    doc->Nodes()[1]->record.ellpath.nEndAngle = 45000000;
  }
  source->SetDataDirty(1);
  bool bDestroyed = false;
  const auto destroy = [&bDestroyed] {
    bDestroyed = true;
    App().FrameContext().DestroyDataSource(kSourceName);
  };
  if (c.nArcs > 0) {
    g_nObjectPropCalls = 0;
    const int nAt = c.nObjectProp;
    g_fnInsideObjectProp = [nAt, destroy] {
      if (g_nObjectPropCalls == nAt) {
        destroy();
      } else {
        g_fnInsideObjectProp = [nAt, destroy] {
          if (g_nObjectPropCalls == nAt) {
            destroy();
          }
        };
      }
    };
  } else {
    g_fnInsideEllipsePrefs = destroy;
  }

  m_pBar->Get(c.pszProperty);

  EXPECT_TRUE(bDestroyed);
  EXPECT_EQ(hostsim::Live().dataSources, 0);
  EXPECT_EQ(hostsim::Live().policies, 0) << "the data source's policy went with it";
  EXPECT_EQ(m_pBar->Source(), nullptr);

  // The framework makes a new one, and it reads.
  MakeSource();
  EXPECT_EQ(std::get<int>(m_pBar->Get(L"AngleUnit")), 11);
}

INSTANTIATE_TEST_SUITE_P(Reads, DestroyedInsideRead,
                         testing::Values(ReadCase{"PreferencesRead", 0, 0, L"StartingAngle"},
                                         ReadCase{"FirstObjectOfTheSelection", 3, 1, L"StartingAngle"},
                                         ReadCase{"SecondObjectOfTheSelection", 3, 2, L"EndingAngleBlank"},
                                         ReadCase{"KindRead", 3, 2, L"ActiveEllipseType"},
                                         ReadCase{"EnabledState", 3, 1, L"ClockwiseEnable"}),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// ---- What the read holds changed from inside one of its own record look-ups ----

struct HeldChangeCase {
  const char* name;
  int nObjectProp;  // the GetObjectProp call, counted from 1 within the read, inside which it changes
  std::function<void(WEllipseDataSource*, hostsim::PropertyBar&)> change;
  std::vector<int> blank;  // the blank flags after the read
  int nObjectProps;        // GetObjectProp calls the read made, a read inside it included
};

void PrintTo(const HeldChangeCase& c, std::ostream* out) { *out << c.name; }

class HeldChangeInsideRead : public ModuleFaults, public testing::WithParamInterface<HeldChangeCase> {};

// Six arcs, the second to sixth alike and apart from the first in the starting angle, so that
// most of them are passed over as alike the one compared before: a change made inside a look-up
// must reach the comparisons after it, and a read that can no longer go on must stop.
TEST_P(HeldChangeInsideRead, TheStepsAfterItSeeIt) {
  const HeldChangeCase& c = GetParam();
  WEllipseDataSource* source = MakeSource();
  hostsim::Document* doc = DocumentOfArcs(6);
  for (std::size_t i = 1; i < 6; ++i) {
    doc->Nodes()[i]->record.ellpath.nEndAngle = 45000000;
  }
  source->SetImmediateMode(0);
  source->SetDataDirty(1);
  g_nObjectPropCalls = 0;
  const int nAt = c.nObjectProp;
  std::function<void()> arm;
  arm = [&] {
    g_fnInsideObjectProp = [&] {
      if (g_nObjectPropCalls != nAt) {
        arm();
        return;
      }
      c.change(source, *m_pBar);
    };
  };
  arm();

  static_cast<void>(source->GetEllipseType());

  std::vector<int> blank;
  for (int flag = 1; flag <= 3; ++flag) {
    if (source->GetBlankDataFlags()->IsFlagSet(static_cast<unsigned char>(flag)) != 0) {
      blank.push_back(flag);
    }
  }
  EXPECT_EQ(blank, c.blank);
  EXPECT_EQ(g_nObjectPropCalls, c.nObjectProps);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HeldChangeInsideRead,
    testing::Values(HeldChangeCase{"AValueWritten",
                                   4,
                                   [](WEllipseDataSource* source, hostsim::PropertyBar&) {
                                     source->SetEndingAngle(100.0);
                                   },
                                   {eBlankStartingAngle, eBlankEndingAngle},
                                   6},
                    HeldChangeCase{"BlankFlagsClearedThroughTheirGetter",
                                   4,
                                   [](WEllipseDataSource* source, hostsim::PropertyBar&) {
                                     source->GetBlankDataFlags()->ClearAllFlags();
                                   },
                                   {eBlankStartingAngle},
                                   6},
                    // The step under way ends; the new policy reads at the next read.
                    HeldChangeCase{"AnotherPolicyInstalled",
                                   4,
                                   [](WEllipseDataSource* source, hostsim::PropertyBar&) {
                                     source->SetDataSourcePolicy(WEllipseSelectionPolicy::CreatePolicy());
                                   },
                                   {eBlankStartingAngle},
                                   4},
                    // The read inside takes all six; the one around it is then at the end of the list.
                    HeldChangeCase{"ReadAgainThroughTheBar",
                                   4,
                                   [](WEllipseDataSource*, hostsim::PropertyBar& bar) {
                                     static_cast<void>(bar.Get(L"StartingAngleBlank"));
                                   },
                                   {eBlankStartingAngle},
                                   10}),
    [](const testing::TestParamInfo<HeldChangeCase>& info) { return std::string(info.param.name); });

// The host call that hands out a backup copy's record has the framework destroy the data source
// in the middle of an apply: the copy is not changed with the dead data source's values but
// deleted, the rest of the selection stays as it was, and the bracket closes.
TEST_F(ModuleFaults, DestroyedInsideAnApplyLeavesTheCopyUnused) {
  WEllipseDataSource* source = MakeSource();
  hostsim::Document* doc = DocumentOfArcs(3);
  ASSERT_EQ(std::get<double>(m_pBar->Get(L"EndingAngle")), 0.0);
  const std::int64_t nodesBefore = hostsim::Live().nodes;
  bool bDestroyed = false;
  g_nObjectPropCalls = 0;
  g_fnInsideObjectProp = [&bDestroyed] {
    bDestroyed = true;
    App().FrameContext().DestroyDataSource(kSourceName);
  };
  hostsim::Calls().Reset();

  source->SetEndingAngle(300.0);

  EXPECT_TRUE(bDestroyed);
  EXPECT_EQ(hostsim::Live().dataSources, 0);
  EXPECT_EQ(hostsim::Calls().LogObjectReplace, 0U);
  EXPECT_EQ(hostsim::Calls().OBJDeleteObject, 1U) << "the copy made before the data source went";
  EXPECT_EQ(hostsim::Live().nodes, nodesBefore);
  EXPECT_EQ(doc->BracketDepth(), 0);
  for (const hostsim::Node* node : doc->Nodes()) {
    EXPECT_EQ(node->record.ellpath.nStartAngle, 0);
  }
}

// The same through the object policy, which writes the listed records in place: the record
// look-up destroys the data source, and no record is written with its values.
TEST_F(ModuleFaults, DestroyedInsideAnObjectApplyWritesNoRecord) {
  WEllipseDataSource* source = MakeSource();
  hostsim::Document* doc = DocumentOfArcs(3);
  std::vector<WNodeHandle*> nodes(doc->Nodes().begin(), doc->Nodes().end());
  source->SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(nodes.data(), static_cast<int>(nodes.size())));
  ASSERT_EQ(std::get<double>(m_pBar->Get(L"EndingAngle")), 0.0);
  bool bDestroyed = false;
  g_nObjectPropCalls = 0;
  g_fnInsideObjectProp = [&bDestroyed] {
    bDestroyed = true;
    App().FrameContext().DestroyDataSource(kSourceName);
  };

  source->SetEndingAngle(300.0);

  EXPECT_TRUE(bDestroyed);
  EXPECT_EQ(hostsim::Live().dataSources, 0);
  EXPECT_EQ(hostsim::Live().policies, 0);
  for (const hostsim::Node* node : doc->Nodes()) {
    EXPECT_EQ(node->record.ellpath.nStartAngle, 0);
  }
}

// ---- An apply asked for from inside a running apply ----

/// A listener of "SelectionChange" whose handler writes once to the data source.
class WriterOnSelectionChange final : public AppEventListener {
 public:
  /// Writes at the first "SelectionChange" only, or at every one with `bEvery`.
  explicit WriterOnSelectionChange(std::function<void()> write, bool bEvery = false)
      : AppEventListener(true), m_fnWrite(std::move(write)), m_bEvery(bEvery) {}
  void InitEventMap() override {
    if (!m_bEventMapInitialized) {
      SubscribeEvent<&WriterOnSelectionChange::OnSelectionChange>(L"SelectionChange", this);
    }
    m_bEventMapInitialized = true;
  }
  void OnSelectionChange() {
    if (m_bEvery) {
      m_fnWrite();
    } else {
      RunOnce(m_fnWrite);
    }
  }

 private:
  std::function<void()> m_fnWrite;
  bool m_bEvery;
};

// The first replacement raises "SelectionChange" at once, and a handler writes another value. That
// apply waits for the running one to end and then runs over the selection as it is then, so every
// ellipse takes both values, the running apply replaces only nodes that are in the document, and
// nothing is leaked (the ledger at teardown, and ASan).
TEST_F(ModuleFaults, ApplyAskedForInsideARunningApplyWaitsForItToEnd) {
  WEllipseDataSource* source = MakeSource();
  App().SetSelectionEventsAtOnce(true);
  hostsim::Document* doc = DocumentOfArcs(3);
  ASSERT_EQ(std::get<double>(m_pBar->Get(L"EndingAngle")), 0.0);
  WriterOnSelectionChange writer([source] { source->SetStartingAngle(10.0); });
  hostsim::InitPendingListeners();
  hostsim::Calls().Reset();

  ASSERT_EQ(m_pBar->Set(L"EndingAngle", 300.0), hostsim::BindStatus::kOk);

  ASSERT_EQ(doc->Nodes().size(), 3U);
  for (const hostsim::Node* node : doc->Nodes()) {
    EXPECT_EQ(node->record.ellpath.nStartAngle, 60000000) << "the ending angle of the running apply";
    EXPECT_EQ(node->record.ellpath.nEndAngle, 350000000) << "the starting angle written inside it";
  }
  // The running apply, then the one that waited, each its own undo step. The running one wrote
  // the handler's value into the two ellipses after the first; the one that waited changes only
  // the first, and replaces no ellipse it would leave as it is.
  EXPECT_EQ(doc->UndoCount(), 2U);
  EXPECT_EQ(doc->TopUndoStep(), (std::vector<std::string>{"properties-edit", "replace 1"}));
  EXPECT_EQ(hostsim::Calls().LogObjectReplace, 4U);
  EXPECT_EQ(doc->BracketDepth(), 0);
  EXPECT_EQ(source->GetChangedDataFlags()->AnyFlagSet(), 0);
  EXPECT_EQ(std::get<double>(m_pBar->Get(L"StartingAngle")), 10.0);
  EXPECT_EQ(std::get<double>(m_pBar->Get(L"EndingAngle")), 300.0);

  ASSERT_TRUE(doc->Undo());
  ASSERT_TRUE(doc->Undo());
  for (const hostsim::Node* node : doc->Nodes()) {
    EXPECT_EQ(node->record.ellpath.nStartAngle, 0);
    EXPECT_EQ(node->record.ellpath.nEndAngle, 90000000);
  }
  m_pBar.reset();
}

// A handler that asks for a new apply at every replacement (the direction setter applies even
// when given the value it holds) must not keep the apply running for ever: it ends at the pass
// cap, each pass a whole undo step, with the bracket closed and nothing leaked.
TEST_F(ModuleFaults, ApplyAskedForAtEveryReplacementEnds) {
  WEllipseDataSource* source = MakeSource();
  App().SetSelectionEventsAtOnce(true);
  hostsim::Document* doc = DocumentOfArcs(3);
  ASSERT_EQ(std::get<double>(m_pBar->Get(L"EndingAngle")), 0.0);
  WriterOnSelectionChange writer([source] { source->SetClockwiseChecked(1); }, true);
  hostsim::InitPendingListeners();
  hostsim::Calls().Reset();

  ASSERT_EQ(m_pBar->Set(L"EndingAngle", 300.0), hostsim::BindStatus::kOk);

  const std::size_t passes = doc->UndoCount();
  EXPECT_EQ(passes, static_cast<std::size_t>(etc_detail::kMaxApplyPasses)) << "every pass asked for another";
  EXPECT_EQ(hostsim::Calls().LogObjectReplace, 3U * passes);
  EXPECT_EQ(doc->Nodes().size(), 3U);
  EXPECT_EQ(doc->BracketDepth(), 0);
  EXPECT_EQ(source->GetChangedDataFlags()->AnyFlagSet(), 0);
  m_pBar.reset();
}

}  // namespace
}  // namespace test_support
