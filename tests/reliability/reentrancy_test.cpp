// SPDX-License-Identifier: Apache-2.0
// Re-entrant calls: selection events from inside an apply, bindings that read inside a
// notification, handlers that change the event table during a dispatch, and a data source that
// the framework destroys from inside one of its own notifications.
#include <functional>
#include <map>
#include <string>

#include <binding/EventSubscription.h>

#include "Fixture.h"

namespace test_support {
namespace {

// Drives the ellipse property bar and its data source with calls that arrive while an earlier one
// is still running, then checks stored angles, undo steps and live object counts. MakeSource and
// DocumentOfArcs set up a bar, its source and selected arcs; a value set on the bar passes through
// the source into the nodes. Two hooks re-enter that path: a Probe's action runs inside an event
// dispatch, and the bar's notify observer runs inside a source notification. Tests that need a
// quiet setup install their hook after it, so that setup neither triggers nor counts.
const wchar_t* const kSourceName = L"WEllipseDataSource";

/// A listener of "SelectionChange" (and optionally "NewDocument") whose handler runs an action.
class Probe final : public AppEventListener {
 public:
  // The log is borrowed, not owned, and has to outlive the probe; the tests declare it first, so
  // it is destroyed last. The Dispatch tests raise events straight after construction, so they
  // rely on a new probe being heard without an explicit registration.
  explicit Probe(std::string name, std::vector<std::string>* log, bool bDocuments = false)
      : AppEventListener(true), m_strName(std::move(name)), m_pLog(log), m_bDocuments(bDocuments) {}

  // Fills the event map once: the flag turns a second call into a no-op, so a test may call this
  // itself without subscribing a handler twice.
  void InitEventMap() override {
    if (!m_bEventMapInitialized) {
      SubscribeEvent<&Probe::OnEvent>(L"SelectionChange", this);
      if (m_bDocuments) {
        SubscribeEvent<&Probe::OnDocument>(L"NewDocument", this);
      }
    }
    m_bEventMapInitialized = true;
  }

  // The name is logged and the call counted before the action runs. An action therefore sees
  // m_nCalls == 1 on the first call, and whatever it logs comes after this probe's own entry.
  void OnEvent() {
    m_pLog->push_back(m_strName);
    ++m_nCalls;
    if (m_fnAction) {
      m_fnAction();
    }
  }
  // The suffix makes a distinct entry, so CountOf(log, "a") counts selection changes alone. No
  // action runs here.
  void OnDocument() { m_pLog->push_back(m_strName + ":NewDocument"); }

  std::string m_strName;
  std::vector<std::string>* m_pLog;
  bool m_bDocuments;
  int m_nCalls = 0;
  // May be empty, in which case the handler just logs. Tests set, replace or clear it between
  // events.
  std::function<void()> m_fnAction;
};

// Compares whole entries, so "b" does not match "b removed". The cast gives an unsigned result
// that compares with 2U without a sign mismatch.
std::size_t CountOf(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
}

// Gives log.size() when the entry is absent, so a loop starting at the result then runs zero
// times.
std::size_t IndexOf(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<std::size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
}

// ---- Events and reads inside an apply ----

class Reentrancy : public ReliabilityTest {};

TEST_F(Reentrancy, SelectionChangeFromInsideLogObjectReplaceWithAnAtOnceReader) {
  for (const bool bRereadAtOnce : {false, true}) {
    SCOPED_TRACE(bRereadAtOnce ? "bar re-reads at once" : "bar re-reads after the operation");
    // Each pass starts from a fresh application, so the undo, policy and call counts checked below
    // belong to one mode of the bar.
    App().Reset();
    WEllipseDataSource* source = MakeSource();
    m_pBar->SetRereadAtOnce(bRereadAtOnce);
    App().SetSelectionEventsAtOnce(true);
    hostsim::Document* doc = DocumentOfArcs(3);
    ASSERT_EQ(std::get<double>(m_pBar->Get(L"EndingAngle")), 0.0);
    // Clears the counters after setup, so that the replacements counted below come from the one
    // edit.
    hostsim::Calls().Reset();

    ASSERT_EQ(m_pBar->Set(L"EndingAngle", 300.0), hostsim::BindStatus::kOk);

    // Every selected ellipse took the edit although three selection changes arrived during it.
    for (const hostsim::Node* node : doc->Nodes()) {
      // The bar's angles run the other way from the stored ones, which are in millionths of a
      // degree: the bar's end is 360 minus the stored start. 300 thus becomes 360 - 300 = 60,
      // stored as 60000000. The stored end, which is the bar's start, stays at 90000000.
      EXPECT_EQ(node->record.ellpath.nStartAngle, 60000000);
      EXPECT_EQ(node->record.ellpath.nEndAngle, 90000000);
    }
    EXPECT_EQ(doc->UndoCount(), 1U);
    // One bracket holds the three replacements, which is why the single Undo below restores them
    // together.
    EXPECT_EQ(doc->TopUndoStep(), (std::vector<std::string>{"properties-edit", "replace 1", "replace 2", "replace 3"}));
    EXPECT_EQ(hostsim::Calls().LogObjectReplace, 3U);
    // A flag still set here would mean that the source considers a change pending after the apply
    // has ended.
    EXPECT_EQ(source->GetChangedDataFlags()->AnyFlagSet(), 0);
    EXPECT_EQ(hostsim::HeldPolicies().size(), 1U) << "the policies replaced during the apply are gone";
    EXPECT_EQ(std::get<double>(m_pBar->Get(L"EndingAngle")), 300.0);
    EXPECT_EQ(std::get<int>(m_pBar->Get(L"EndingAngleBlank")), 0);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(std::get<double>(m_pBar->Get(L"EndingAngle")), 0.0);
    // Drops this pass's bar before the next pass resets the application and makes another.
    m_pBar.reset();
  }
}

// A "SelectionChange" raised inside the first replacement, whose handler sets another property:
// a second apply asked for while the first runs. The first stays whole (no backup of a node it
// already replaced, no copy lost), and the second waits and then reaches every ellipse.
TEST_F(Reentrancy, ApplyStartedInsideARunningApplyLeavesTheFirstWhole) {
  WEllipseDataSource* source = MakeSource();
  App().SetSelectionEventsAtOnce(true);
  hostsim::Document* doc = DocumentOfArcs(3);
  ASSERT_EQ(std::get<double>(m_pBar->Get(L"EndingAngle")), 0.0);
  std::vector<std::string> log;
  Probe probe("probe", &log);
  probe.InitEventMap();
  probe.RegisterAppEventListeners();
  probe.m_fnAction = [&] {
    // The second apply replaces nodes too and can raise further selection changes; acting on the
    // first call alone stops the probe from asking for yet another apply each time.
    if (probe.m_nCalls == 1) {
      m_pBar->Set(L"StartingAngle", 45.0);
    }
  };

  ASSERT_EQ(m_pBar->Set(L"EndingAngle", 300.0), hostsim::BindStatus::kOk);

  EXPECT_GE(probe.m_nCalls, 1);
  // Zero depth shows that both applies closed the undo brackets they opened, though one was
  // requested inside the other.
  EXPECT_EQ(doc->BracketDepth(), 0);
  EXPECT_EQ(doc->Nodes().size(), 3U);
  for (const hostsim::Node* node : doc->Nodes()) {
    EXPECT_EQ(node->record.ellpath.nStartAngle, 60000000) << "node " << node->number << " took the first edit";
    // The second edit sets the bar's start to 45, stored as the end: 360 - 45 = 315. Finding both
    // values on a node shows that neither apply wrote back an outdated copy over the other.
    EXPECT_EQ(node->record.ellpath.nEndAngle, 315000000) << "node " << node->number << " took the second edit";
  }
  EXPECT_EQ(source->GetChangedDataFlags()->AnyFlagSet(), 0);
  probe.UnregisterAppEventListeners();
}

// A binding that reads every property from inside every notification, whatever the operation.
TEST_F(Reentrancy, BindingThatReadsEveryPropertyInsideUpdateListeners) {
  MakeSource();
  int nestedReads = 0;
  m_pBar->SetRereadAtOnce(true);
  // Reads through the bar while the source is still notifying, so each property is asked for at
  // moments when the operation may be only partly done.
  m_pBar->SetNotifyObserver([this, &nestedReads](const CString& /*name*/) {
    for (const CString& name : PropertyNames()) {
      m_pBar->Get(name);
      ++nestedReads;
    }
  });
  App().SetSelectionEventsAtOnce(true);
  hostsim::Document* doc = DocumentOfArcs(4);
  m_pBar->Set(L"ActiveEllipseType", CString(L"PieType"));
  m_pBar->Set(L"ClockwiseChecked", 1);
  m_pBar->Set(L"StartingAngle", -45.25);
  m_pBar->Invoke(L"StartingEndingAngleApplyAsDefault");
  ASSERT_TRUE(doc->Undo());
  ASSERT_TRUE(doc->Redo());
  hostsim::RaiseAppEvent(L"NewDocument");
  // Guards against a vacuous pass: with no notification the observer would never have read
  // anything.
  EXPECT_GT(nestedReads, 0);

  // Removes the observer, so the reads below are made from outside any notification.
  m_pBar->SetNotifyObserver({});
  // What the bar reads now is what the document holds: four pies whose clockwise arc was stored
  // counter-clockwise, then a starting angle of -45.25.
  for (const hostsim::Node* node : doc->Nodes()) {
    EXPECT_EQ(node->record.ellpath.bPie, 1);
    // -45.25 is the same angle as 314.75, and 360 - 314.75 = 45.25. The stored start of 90 comes
    // from the clockwise edit, which swapped the original 0 and 90 before this angle replaced the
    // swapped end.
    EXPECT_EQ(node->record.ellpath.nEndAngle, 45250000);
    EXPECT_EQ(node->record.ellpath.nStartAngle, 90000000);
  }
  EXPECT_EQ(std::get<CString>(m_pBar->Get(L"ActiveEllipseType")), L"PieType");
  EXPECT_EQ(std::get<double>(m_pBar->Get(L"StartingAngle")), 314.75);
  EXPECT_EQ(std::get<double>(m_pBar->Get(L"EndingAngle")), 270.0);
  // Type, direction and starting angle make one step each. Applying as default adds none, and the
  // Undo is cancelled by the Redo.
  EXPECT_EQ(doc->UndoCount(), 3U);
}

// ---- Handlers that change the event table during a dispatch ----

class Dispatch : public ReliabilityTest {};

TEST_F(Dispatch, HandlerThatUnregistersItselfIsCalledOnceAndNeverAgain) {
  std::vector<std::string> log;
  Probe a("a", &log);
  Probe b("b", &log);
  a.m_fnAction = [&a] { a.UnregisterAppEventListeners(); };
  hostsim::RaiseAppEvent(L"SelectionChange");
  hostsim::RaiseAppEvent(L"SelectionChange");
  EXPECT_EQ(CountOf(log, "a"), 1U);
  // Two calls for b show that a's removal in mid-dispatch did not make the dispatch skip another
  // listener.
  EXPECT_EQ(CountOf(log, "b"), 2U);
}

TEST_F(Dispatch, HandlerThatUnregistersAnotherNeverSeesItCalledAfterwards) {
  std::vector<std::string> log;
  Probe a("a", &log);
  Probe b("b", &log);
  Probe c("c", &log);
  a.m_fnAction = [&a, &b, &log] {
    b.UnregisterAppEventListeners();
    log.push_back("b removed");
    a.m_fnAction = nullptr;
  };
  hostsim::RaiseAppEvent(L"SelectionChange");
  hostsim::RaiseAppEvent(L"SelectionChange");
  EXPECT_EQ(CountOf(log, "a"), 2U);
  EXPECT_EQ(CountOf(log, "c"), 2U);
  // At most one, because the order of listeners is not assumed: b may run before a in the first
  // dispatch, but has no later chance.
  EXPECT_LE(CountOf(log, "b"), 1U);
  const std::size_t removed = IndexOf(log, "b removed");
  // Checks order as well as number: an entry for b is acceptable before the removal and nowhere
  // after it.
  for (std::size_t i = removed; i < log.size(); ++i) {
    EXPECT_NE(log[i], "b") << "b was called after it was removed";
  }
}

TEST_F(Dispatch, HandlerThatDestroysAnotherListener) {
  std::vector<std::string> log;
  Probe a("a", &log);
  auto b = std::make_unique<Probe>("b", &log);
  Probe c("c", &log);
  a.m_fnAction = [&b, &log] {
    // The second event runs this action again; the check keeps it from logging a second
    // destruction.
    if (b) {
      b.reset();
      log.push_back("b destroyed");
    }
  };
  hostsim::RaiseAppEvent(L"SelectionChange");
  hostsim::RaiseAppEvent(L"SelectionChange");
  EXPECT_EQ(CountOf(log, "a"), 2U);
  EXPECT_EQ(CountOf(log, "c"), 2U);
  const std::size_t destroyed = IndexOf(log, "b destroyed");
  for (std::size_t i = destroyed; i < log.size(); ++i) {
    EXPECT_NE(log[i], "b");
  }
}

TEST_F(Dispatch, HandlerThatUnregistersTheToolComponentAndRegistersItAgain) {
  WEllipseDataSource* source = MakeSource();
  hostsim::Document* doc = DocumentOfArcs(2);
  ASSERT_EQ(source->GetDataSourcePolicy()->GetPolicyType(), ePolicySelection);
  std::vector<std::string> log;
  Probe a("a", &log);
  auto* component = static_cast<WEllipseToolCore*>(CreateQuilCoreComponent());
  // The removal happens while the selection event is being dispatched, so the component may or may
  // not already have handled that event.
  a.m_fnAction = [component] { component->UnregisterAppEventListeners(); };
  doc->Select({});
  a.m_fnAction = nullptr;
  // The component may have run before the probe removed it; after that it ran no more.
  const WEllipseDataSourcePolicy* policy = source->GetDataSourcePolicy();
  // The policy pointer was taken after the removal and is only compared, not read through. An
  // unchanged pointer means this selection did not make the source take another policy.
  doc->Select({doc->FindNode(1)});
  EXPECT_EQ(source->GetDataSourcePolicy(), policy) << "the component no longer follows the selection";
  component->RegisterAppEventListeners();
  doc->Select({doc->FindNode(2)});
  EXPECT_EQ(source->GetDataSourcePolicy()->GetPolicyType(), ePolicySelection);
  // One entry for each of the three Select calls: the empty selection, node 1 and node 2.
  EXPECT_EQ(CountOf(log, "a"), 3U);
}

TEST_F(Dispatch, HandlerThatRaisesOtherEventsDuringTheDispatch) {
  WEllipseDataSource* source = MakeSource();
  hostsim::Document* doc = DocumentOfArcs(2);
  std::vector<std::string> log;
  Probe a("a", &log, /*bDocuments=*/true);
  Probe b("b", &log, /*bDocuments=*/true);
  std::vector<CString> notified;
  m_pBar->SetNotifyObserver([&notified](const CString& name) { notified.push_back(name); });
  int depth = 0;
  a.m_fnAction = [&depth] {
    // The nested "SelectionChange" calls this action again; the counter lets only the outermost
    // call raise events, which keeps the recursion to one level.
    if (depth++ == 0) {
      hostsim::RaiseAppEvent(L"NewDocument");
      hostsim::RaiseAppEvent(L"SelectionChange");
    }
  };
  doc->Select({doc->FindNode(1)});
  // Two dispatches of "SelectionChange", one nested: each handler ran once in each.
  EXPECT_EQ(CountOf(log, "a"), 2U);
  EXPECT_EQ(CountOf(log, "b"), 2U);
  EXPECT_EQ(CountOf(log, "a:NewDocument"), 1U);
  EXPECT_EQ(CountOf(log, "b:NewDocument"), 1U);
  EXPECT_EQ(std::count(notified.begin(), notified.end(), CString(L"EllipseItemEnable")) >= 1, true);
  EXPECT_EQ(source->GetDataSourcePolicy()->GetPolicyType(), ePolicySelection);
  // Node 1 is an untouched arc with a stored end of 90, so the bar shows 360 - 90 = 270 once the
  // nested events are over.
  EXPECT_EQ(std::get<double>(m_pBar->Get(L"StartingAngle")), 270.0);
}

TEST_F(Dispatch, ListenerMadeDuringADispatchHearsOnlyTheNextOne) {
  std::vector<std::string> log;
  Probe a("a", &log);
  std::unique_ptr<Probe> late;
  a.m_fnAction = [&late, &log] {
    // Makes the listener once; without the check, the second event would replace it during its own
    // dispatch.
    if (!late) {
      late = std::make_unique<Probe>("late", &log);
    }
  };
  hostsim::RaiseAppEvent(L"SelectionChange");
  EXPECT_EQ(CountOf(log, "late"), 0U);
  hostsim::RaiseAppEvent(L"SelectionChange");
  EXPECT_EQ(CountOf(log, "late"), 1U);
  EXPECT_EQ(CountOf(log, "a"), 2U);
}

// ---- The data source destroyed by the framework from inside its own notification ----

using Step = std::function<void(hostsim::PropertyBar& bar, hostsim::Document& doc)>;

// One case of the destruction test. The rows are filled by position, so a row that sets the
// notification number must also give the event flag and the preparation, even if that is an empty
// lambda.
struct Trigger {
  const char* name;
  // The operation during which the first notification destroys the data source.
  Step run;
  bool bEventsAtOnce = false;
  // What happens before, while no one destroys anything.
  Step prepare = [](hostsim::PropertyBar&, hostsim::Document&) {};
  // The notification, counted from 1 within the operation, inside which the data source goes.
  int at = 1;
};

// GoogleTest finds this by argument lookup and prints the case by name instead of as raw bytes.
void PrintTo(const Trigger& trigger, std::ostream* out) { *out << trigger.name; }

// Looks the source up through the frame context, so it fits the Step signature. It serves as a
// preparation, before the observer is installed, and notifications it may raise are not counted.
void ImmediateOff(hostsim::PropertyBar&, hostsim::Document&) {
  GetEllipseDataSource(&App().FrameContext())->SetImmediateMode(0);
}

class DestroyedInsideNotification : public ReliabilityTest, public testing::WithParamInterface<Trigger> {};

TEST_P(DestroyedInsideNotification, NothingTouchesIt) {
  const Trigger& trigger = GetParam();
  MakeSource();
  App().SetSelectionEventsAtOnce(trigger.bEventsAtOnce);
  hostsim::Document* doc = DocumentOfArcs(3);
  ASSERT_EQ(std::get<double>(m_pBar->Get(L"StartingAngle")), 270.0);
  trigger.prepare(*m_pBar, *doc);
  bool bDestroyed = false;
  int notified = 0;
  m_pBar->SetNotifyObserver([&bDestroyed, &notified, &trigger](const CString& /*name*/) {
    // Equality, not "at least", so that the source is destroyed once however many notifications
    // follow.
    if (++notified == trigger.at) {
      bDestroyed = true;
      App().FrameContext().DestroyDataSource(kSourceName);
    }
  });
  hostsim::PropertyBar& bar = *m_pBar;
  trigger.run(bar, *doc);
  // Fails a case whose operation raises fewer notifications than its number asks for, which would
  // otherwise test nothing.
  EXPECT_TRUE(bDestroyed);
  EXPECT_EQ(hostsim::Live().dataSources, 0);
  EXPECT_EQ(hostsim::Live().policies, 0) << "the data source's policy went with it";
  // The undo bracket has to be closed even when the source that was running the edit is gone.
  EXPECT_EQ(doc->BracketDepth(), 0);
  EXPECT_EQ(bar.Source(), nullptr) << "the bar was told";

  // The framework can make a new one, and it works.
  WEllipseDataSource* fresh = MakeSource();
  ASSERT_NE(fresh, nullptr);
  doc->Select(doc->Nodes());
  EXPECT_EQ(fresh->GetDataSourcePolicy()->GetPolicyType(), ePolicySelection);
  EXPECT_EQ(m_pBar->Set(L"EndingAngle", 10.0), hostsim::BindStatus::kOk);
  // The new source edits the document in the usual way: 360 - 10 = 350 in the stored start.
  EXPECT_EQ(doc->Nodes()[0]->record.ellpath.nStartAngle, 350000000);
}

// Destroyed inside the selection change that the first replacement raises: the ellipses that the
// apply had not reached keep their values, and the step holds what was done.
TEST_F(Reentrancy, DestroyedDuringAnApplyLeavesTheRestUntouched) {
  MakeSource();
  App().SetSelectionEventsAtOnce(true);
  hostsim::Document* doc = DocumentOfArcs(3);
  m_pBar->Get(L"StartingAngle");
  m_pBar->SetNotifyObserver([](const CString&) { App().FrameContext().DestroyDataSource(kSourceName); });
  m_pBar->Set(L"StartingAngle", 10.0);
  // The first node was already replaced when the source went: 360 - 10 = 350. The other two keep
  // the original 90.
  EXPECT_EQ(doc->Nodes()[0]->record.ellpath.nEndAngle, 350000000);
  EXPECT_EQ(doc->Nodes()[1]->record.ellpath.nEndAngle, 90000000);
  EXPECT_EQ(doc->Nodes()[2]->record.ellpath.nEndAngle, 90000000);
  // The step lists one replacement, so the Undo below has just node 1 to put back.
  EXPECT_EQ(doc->TopUndoStep(), (std::vector<std::string>{"properties-edit", "replace 1"}));
  EXPECT_EQ(doc->BracketDepth(), 0);
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->Nodes()[0]->record.ellpath.nEndAngle, 90000000);
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Reliability, DestroyedInsideNotification,
    testing::Values(Trigger{"SelectionChange",
                            [](hostsim::PropertyBar&, hostsim::Document& doc) { doc.Select({doc.FindNode(1)}); }},
                    Trigger{"NewDocument",
                            [](hostsim::PropertyBar&, hostsim::Document&) { hostsim::RaiseAppEvent(L"NewDocument"); }},
                    Trigger{"StartingAngle",
                            [](hostsim::PropertyBar& bar, hostsim::Document&) { bar.Set(L"StartingAngle", 12.0); }},
                    Trigger{"ClockwiseChecked",
                            [](hostsim::PropertyBar& bar, hostsim::Document&) { bar.Set(L"ClockwiseChecked", 1); }},
                    Trigger{"ClockwiseNotImmediateSecondNotification",
                            [](hostsim::PropertyBar& bar, hostsim::Document&) { bar.Set(L"ClockwiseChecked", 1); },
                            false, ImmediateOff, 2},
                    Trigger{"MinStartingEndingAngleNotImmediate",
                            [](hostsim::PropertyBar& bar, hostsim::Document&) {
                              bar.Set(L"MinStartingEndingAngle", -90.0);
                            },
                            false, ImmediateOff},
                    Trigger{"ActiveEllipseTypeSecondNotification",
                            [](hostsim::PropertyBar& bar, hostsim::Document&) {
                              // Destroyed at the second notification, so the source has already
                              // got through one and must stop partway through the rest.
                              bar.Set(L"ActiveEllipseType", CString(L"EllipseType"));
                            },
                            false, [](hostsim::PropertyBar&, hostsim::Document&) {}, 2},
                    Trigger{"NewDocumentSecondNotification",
                            [](hostsim::PropertyBar&, hostsim::Document&) { hostsim::RaiseAppEvent(L"NewDocument"); },
                            false, [](hostsim::PropertyBar&, hostsim::Document&) {}, 2},
                    Trigger{"ActiveEllipseType",
                            [](hostsim::PropertyBar& bar, hostsim::Document&) {
                              bar.Set(L"ActiveEllipseType", CString(L"EllipseType"));
                            }},
                    Trigger{"ApplyWithSelectionEventsAtOnce",
                            [](hostsim::PropertyBar& bar, hostsim::Document&) { bar.Set(L"EndingAngle", 45.0); }, true},
                    Trigger{"Undo", [](hostsim::PropertyBar&, hostsim::Document& doc) { doc.Undo(); }, false,
                            [](hostsim::PropertyBar& bar, hostsim::Document&) { bar.Set(L"EndingAngle", 45.0); }}),
    [](const testing::TestParamInfo<Trigger>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test_support
