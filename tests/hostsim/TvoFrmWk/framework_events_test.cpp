// SPDX-License-Identifier: Apache-2.0
// Application-event listeners: their lifecycle, pending initialisation, and re-entrant dispatch.
#include <TvoFrmWk/AppEvent.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <hostsim/Calls.h>
#include <hostsim/Events.h>

#include "hostsim/framework_fixtures.h"

namespace {

using test_support::TestListener;
using Log = std::vector<std::string>;

// A name absent from the map counts as 0 and so does a name with an empty set, so tests that must
// tell the two apart look at m_Map itself.
std::size_t HandlerCount(const CString& name) {
  const AppEventTable& table = hostsim::GetAppEventTable();
  auto it = table.m_Map.find(name);
  return it == table.m_Map.end() ? 0 : it->second.size();
}

// The listeners of a test are locals of its body, so they are gone when TearDown runs. A
// subscription, a pending entry or a listener left behind therefore fails the test that leaked it
// instead of disturbing the next one.
class EventTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(hostsim::GetAppEventTable().m_Map.empty());
    EXPECT_EQ(hostsim::KnownListenerCount(), 0u);
    EXPECT_EQ(hostsim::PendingListenerCount(), 0u);
    EXPECT_EQ(hostsim::Live().listeners, 0);
    EXPECT_EQ(hostsim::Live().subscriptions, 0);
  }
};

TEST_F(EventTest, PendingListenersAreInitialisedInConstructionOrder) {
  Log log;
  std::vector<std::unique_ptr<TestListener>> listeners;
  for (const char* szTag : {"a", "b", "c"}) {
    listeners.push_back(std::make_unique<TestListener>(&log, szTag, std::vector<CString>{L"E"}));
  }
  // Passing false keeps this listener out of the known and the pending lists, though it still
  // counts as live, which gives 3 known, 3 pending and 4 live.
  TestListener unknown(&log, "unknown", {L"E"}, false);
  EXPECT_EQ(hostsim::KnownListenerCount(), 3u);
  EXPECT_EQ(hostsim::PendingListenerCount(), 3u);
  EXPECT_EQ(hostsim::Live().listeners, 4);
  // Destroying b while it is still pending must take it out of the queue. The log below goes from
  // a straight to c, and the known count drops from 3 to 2.
  listeners[1].reset();
  EXPECT_EQ(hostsim::PendingListenerCount(), 2u);

  hostsim::InitPendingListeners();
  // Each listener is initialised and registered before the next one is touched; the run does not
  // make one pass of init calls and then one of register calls.
  EXPECT_EQ(log, (Log{"init a", "register a", "init c", "register c"}));
  EXPECT_EQ(hostsim::PendingListenerCount(), 0u);
  EXPECT_EQ(hostsim::KnownListenerCount(), 2u);
  EXPECT_EQ(HandlerCount(L"E"), 2u);
  EXPECT_EQ(hostsim::Live().subscriptions, 2);

  hostsim::InitPendingListeners();
  EXPECT_EQ(log.size(), 4u) << "an initialised listener is not initialised again";
}

TEST_F(EventTest, RaisingInitialisesFirstSoANewListenerHearsTheEvent) {
  Log log;
  TestListener listener(&log, "a", {L"E"});
  hostsim::RaiseAppEvent(L"E");
  // The bare tag is the line a handled event leaves. It comes last because raising works through
  // the pending queue before it looks for handlers.
  EXPECT_EQ(log, (Log{"init a", "register a", "a"}));
}

TEST_F(EventTest, InitialisationMayBuildAndDestroyListeners) {
  Log log;
  TestListener first(&log, "first", {L"E"});
  auto doomed = std::make_unique<TestListener>(&log, "doomed", std::vector<CString>{L"E"});
  std::unique_ptr<TestListener> late;
  // This callback changes the pending queue while the queue is being run. The entry for doomed
  // disappears before its turn, and late joins behind quitter yet is still initialised in the same
  // run.
  first.m_OnInit = [&](TestListener&) {
    doomed.reset();
    late = std::make_unique<TestListener>(&log, "late", std::vector<CString>{L"E"});
  };
  // The raw pointer has no other owner: the listener deletes itself in its own init callback. Its
  // "init" line is already written by then, but "register quitter" must not follow, because the
  // object no longer exists.
  auto* quitter = new TestListener(&log, "quitter", {L"E"});
  quitter->m_OnInit = [](TestListener& self) { delete &self; };
  hostsim::InitPendingListeners();
  EXPECT_EQ(log, (Log{"init first", "register first", "init quitter", "init late", "register late"}));
  // Only first and late remain subscribed; doomed left before its turn and quitter before
  // registration.
  EXPECT_EQ(HandlerCount(L"E"), 2u);
}

TEST_F(EventTest, SubscriptionsEnterAndLeaveTheTable) {
  Log log;
  {
    TestListener twice(&log, "twice", {L"E", L"E", L"F"});
    hostsim::InitPendingListeners();
    // E was listed twice and F once, which makes two subscriptions in all, not three.
    EXPECT_EQ(HandlerCount(L"E"), 1u) << "one owner and handler is one entry";
    EXPECT_EQ(HandlerCount(L"F"), 1u);
    EXPECT_EQ(hostsim::Live().subscriptions, 2);

    log.clear();
    hostsim::RaiseAppEvent(L"E");
    // Event names are compared with case, so "e" finds nothing, just as "Unknown" does. Of the
    // three raises only the first adds a line to the log.
    hostsim::RaiseAppEvent(L"e");
    hostsim::RaiseAppEvent(L"Unknown");
    EXPECT_EQ(log, (Log{"twice"}));

    twice.UnregisterAppEventListeners();
    EXPECT_TRUE(hostsim::GetAppEventTable().m_Map.empty()) << "names without handlers leave the table";
    EXPECT_EQ(hostsim::Live().subscriptions, 0);
    hostsim::RaiseAppEvent(L"E");
    EXPECT_EQ(log, (Log{"twice"}));

    // Registering again after an unregister needs no second InitEventMap: the event map built the
    // first time is still there, and the log shows "register twice" without another "init twice".
    twice.RegisterAppEventListeners();
    EXPECT_EQ(HandlerCount(L"E"), 1u);
    hostsim::RaiseAppEvent(L"E");
    // The log was not cleared since the first raise, so its first "twice" dates from then; the
    // raise made while unregistered added nothing.
    EXPECT_EQ(log, (Log{"twice", "register twice", "twice"}));
  }
  EXPECT_TRUE(hostsim::GetAppEventTable().m_Map.empty()) << "destruction takes the handlers out";
}

TEST_F(EventTest, ResolvedHandleOutlivesTheHandlersOfItsName) {
  // The handle is taken before any listener for the name exists. The rest of the test keeps using
  // this one value while the name enters and leaves the table.
  const hostsim::AppEventId event = hostsim::ResolveAppEvent(L"Later");
  EXPECT_TRUE(event) << "a name without handlers still has a handle";
  EXPECT_EQ(hostsim::ResolveAppEvent(CString(L"Later")), event);
  EXPECT_NE(hostsim::ResolveAppEvent(L"later"), event) << "names are case-sensitive";
  EXPECT_FALSE(hostsim::AppEventId());
  hostsim::RaiseAppEvent(event);
  EXPECT_TRUE(hostsim::GetAppEventTable().m_Map.empty()) << "resolving enters nothing into the table";

  Log log;
  {
    TestListener first(&log, "first", {L"Later"});
    hostsim::RaiseAppEvent(event);
    EXPECT_EQ(log, (Log{"init first", "register first", "first"}));

    log.clear();
    first.UnregisterAppEventListeners();
    hostsim::RaiseAppEvent(event);
    EXPECT_TRUE(log.empty()) << "the name left the table";
    first.RegisterAppEventListeners();
    // second is still pending here. The raise through the handle on the next line initialises it
    // first, so it hears that event as well.
    TestListener second(&log, "second", {L"Later", L"Other"});
    hostsim::RaiseAppEvent(event);
    hostsim::RaiseAppEvent(L"Later");
    // The three calls are the first raise, then one by handle and one by name after registering
    // again. The raise made while first was unregistered does not count.
    EXPECT_EQ(first.m_nCalls, 3) << "the name came back with its handler";
    EXPECT_EQ(second.m_nCalls, 2) << "a handler added after resolving is called through the handle";
  }
  log.clear();
  hostsim::RaiseAppEvent(event);
  EXPECT_TRUE(log.empty()) << "destroyed listeners are not called through an old handle";
}

TEST_F(EventTest, DefaultHandleOnlyInitialisesPendingListeners) {
  Log log;
  TestListener listener(&log, "a", {L"E"});
  // An empty handle names no event, so no handler runs, but the pending queue is worked through as
  // with any raise. The log therefore stops after "register a".
  hostsim::RaiseAppEvent(hostsim::AppEventId());
  EXPECT_EQ(log, (Log{"init a", "register a"}));
}

TEST_F(EventTest, UnknownListenerIsNeverInitialisedByTheFramework) {
  Log log;
  TestListener unknown(&log, "unknown", {L"E"}, false);
  hostsim::RaiseAppEvent(L"E");
  EXPECT_TRUE(log.empty());
  // For a listener the framework does not know, the caller has to make both calls, and in this
  // order: the event map must exist before registration can enter anything from it.
  unknown.InitEventMap();
  unknown.RegisterAppEventListeners();
  hostsim::RaiseAppEvent(L"E");
  EXPECT_EQ(log, (Log{"init unknown", "register unknown", "unknown"}));
}

// Registered before its map is built, a listener enters nothing and would miss its events.
TEST_F(EventTest, RegisteringBeforeInitEventMapIsAViolation) {
  Log log;
  TestListener early(&log, "early", {L"E"}, false);
  early.RegisterAppEventListeners();
  const std::vector<std::string> violations = hostsim::TakeViolations();
  ASSERT_EQ(violations.size(), 1u);
  // rfind with position 0 can match only at the very start, so this is a prefix test that leaves
  // the rest of the message free.
  EXPECT_EQ(violations[0].rfind("RegisterAppEventListeners on a listener whose InitEventMap has not run", 0), 0u)
      << violations[0];
  early.InitEventMap();
  early.RegisterAppEventListeners();
  EXPECT_TRUE(hostsim::TakeViolations().empty()) << "in order, the same calls are quiet";
}

// EXPECT_DEATH runs its block in a child process, so switching off the collecting of violations
// there does not reach the other tests. With collecting off, the same breach ends the process
// instead of being put on a list.
TEST(EventDeathTest, RegisteringBeforeInitEventMapAborts) {
  EXPECT_DEATH(
      {
        hostsim::CollectViolations(false);
        TestListener early(nullptr, "early", {L"E"}, false);
        early.RegisterAppEventListeners();
      },
      "stand-in host: call outside the host contract: RegisterAppEventListeners on a listener whose InitEventMap "
      "has not run");
}

TEST_F(EventTest, CopyIsAListenerOfItsOwn) {
  Log log;
  TestListener original(&log, "original", {L"E"});
  hostsim::InitPendingListeners();
  ASSERT_EQ(original.m_EventRegisters.size(), 1u);

  // Copying takes over the event names but neither the subscriptions nor the initialised flag. The
  // copy queues as pending by itself and gets handlers of its own at the next raise.
  TestListener copy(original);
  copy.m_strTag = "copy";
  EXPECT_TRUE(copy.m_EventRegisters.empty());
  EXPECT_FALSE(copy.m_bEventMapInitialized);
  EXPECT_EQ(hostsim::PendingListenerCount(), 1u);

  log.clear();
  hostsim::RaiseAppEvent(L"E");
  EXPECT_EQ(HandlerCount(L"E"), 2u);
  EXPECT_EQ(original.m_nCalls, 1);
  EXPECT_EQ(copy.m_nCalls, 1) << "the copy's handler is bound to the copy";

  TestListener unknown(&log, "unknown", {L"E"}, false);
  // A copy of an unknown listener is unknown too; the two known ones are original and copy.
  TestListener unknownCopy(unknown);
  EXPECT_EQ(hostsim::KnownListenerCount(), 2u);

  copy = original;
  EXPECT_EQ(copy.m_EventRegisters.size(), 1u);
  EXPECT_TRUE(copy.m_bEventMapInitialized);
  // Here the two sides differ, so a subscription or flag taken over from the source would show. In
  // the assignment before, both sides already had one subscription and a set flag.
  unknownCopy = original;
  EXPECT_TRUE(unknownCopy.m_EventRegisters.empty()) << "assignment leaves the subscriptions alone";
  EXPECT_FALSE(unknownCopy.m_bEventMapInitialized);
}

// Listeners in one array, so that the table orders their handlers by slot.
struct Row {
  static constexpr std::size_t kSize = 4;

  // emplace first destroys a listener already in the slot and builds the new one inside the
  // optional, so a slot filled again gives a listener at the same address.
  void Make(std::size_t nSlot, std::string strTag) {
    slots[nSlot].emplace(&log, std::move(strTag), std::vector<CString>{L"E"});
  }
  // Leaves out the lifecycle lines, so that the expected lists name just the tags of the listeners
  // called, in call order.
  Log Handled() const {
    Log handled;
    for (const std::string& line : log) {
      if (line.rfind("init ", 0) != 0 && line.rfind("register ", 0) != 0) {
        handled.push_back(line);
      }
    }
    return handled;
  }

  // Declared before slots and so destroyed after them, because each listener holds the address of
  // this log. For the same reason a Row is passed by reference and not copied.
  Log log;
  std::array<std::optional<TestListener>, kSize> slots;
};

TEST_F(EventTest, HandlersAreCalledInTheOrderOfTheSet) {
  Row row;
  for (std::size_t i = 0; i < Row::kSize; ++i) {
    row.Make(i, std::to_string(i));
  }
  hostsim::RaiseAppEvent(L"E");
  EXPECT_EQ(row.Handled(), (Log{"0", "1", "2", "3"}));
}

// Each case runs one action inside a handler and compares two dispatches. The rules it pins down
// are that a handler removed before its turn is skipped, one entered during a dispatch waits for
// the next one, and handlers not touched are called once per dispatch.
TEST_F(EventTest, HandlersMayChangeTheTableDuringADispatch) {
  struct Case {
    const char* szWhat;
    std::vector<std::size_t> initial;  // occupied slots
    std::size_t nActor;                // acts on its first call
    std::function<void(Row&)> action;
    Log first;   // handled by the dispatch during which the action ran
    Log second;  // handled by the next dispatch
  };
  // Both helpers dereference the slot, so it must be occupied when an action uses them.
  auto unregister = [](Row& row, std::size_t n) { row.slots[n]->UnregisterAppEventListeners(); };
  auto reregister = [](Row& row, std::size_t n) { row.slots[n]->RegisterAppEventListeners(); };
  const Case cases[] = {
      {"1 unregisters itself",
       {0, 1, 2, 3},
       1,
       [&](Row& r) { unregister(r, 1); },
       {"0", "1", "2", "3"},
       {"0", "2", "3"}},
      {"1 unregisters 2", {0, 1, 2, 3}, 1, [&](Row& r) { unregister(r, 2); }, {"0", "1", "3"}, {"0", "1", "3"}},
      {"2 unregisters 0", {0, 1, 2, 3}, 2, [&](Row& r) { unregister(r, 0); }, {"0", "1", "2", "3"}, {"1", "2", "3"}},
      {"1 unregisters everyone",
       {0, 1, 2, 3},
       1,
       [&](Row& r) {
         // The set is emptied while it is being walked. 0 and 1 have had their call, 2 and 3 lose
         // theirs, and the next dispatch finds nobody.
         for (std::size_t i = 0; i < Row::kSize; ++i) {
           unregister(r, i);
         }
       },
       {"0", "1"},
       {}},
      {"1 destroys 2", {0, 1, 2, 3}, 1, [](Row& r) { r.slots[2].reset(); }, {"0", "1", "3"}, {"0", "1", "3"}},
      {"1 destroys itself", {0, 1, 2, 3}, 1, [](Row& r) { r.slots[1].reset(); }, {"0", "1", "2", "3"}, {"0", "2", "3"}},
      {"1 takes 2 out and puts it back",
       {0, 1, 2, 3},
       1,
       [&](Row& r) {
         // Putting 2 back makes a new subscription, not the old one revived, so the running
         // dispatch passes it over and only the next one calls it.
         unregister(r, 2);
         reregister(r, 2);
       },
       {"0", "1", "3"},
       {"0", "1", "2", "3"}},
      {"1 takes itself out and puts itself back",
       {0, 1, 2, 3},
       1,
       [&](Row& r) {
         unregister(r, 1);
         reregister(r, 1);
       },
       {"0", "1", "2", "3"},
       {"0", "1", "2", "3"}},
      {"1 adds a listener after itself",
       {0, 1, 2},
       1,
       [](Row& r) {
         r.Make(3, "3");
         hostsim::InitPendingListeners();
       },
       {"0", "1", "2"},
       {"0", "1", "2", "3"}},
      {"1 adds a listener, then takes 2 out and puts it back",
       {0, 1, 2},
       1,
       [&](Row& r) {
         // Two entries newer than the dispatch now lie behind the actor, the added 3 and the
         // renewed 2. Neither is called, so the first result ends after "1".
         r.Make(3, "3");
         hostsim::InitPendingListeners();
         unregister(r, 2);
         reregister(r, 2);
       },
       {"0", "1"},
       {"0", "1", "2", "3"}},
      {"2 adds a listener before itself",
       {1, 2, 3},
       2,
       [](Row& r) {
         // Slot 0 sorts before the running handler. It cannot be reached any more in this dispatch
         // and comes first in the next.
         r.Make(0, "0");
         hostsim::InitPendingListeners();
       },
       {"1", "2", "3"},
       {"0", "1", "2", "3"}},
      {"1 replaces 2 by a new listener at the same address",
       {0, 1, 2, 3},
       1,
       [](Row& r) {
         // The old and the new listener share an address, so address alone cannot tell the
         // dispatch that its entry for slot 2 is gone. "new" must not be called in place of the
         // old 2.
         r.slots[2].reset();
         r.Make(2, "new");
         // Raising an unrelated event initialises the pending newcomer, which puts it in the table
         // for E before the outer dispatch goes on.
         hostsim::RaiseAppEvent(L"Other");
       },
       {"0", "1", "3"},
       {"0", "1", "new", "3"}},
      {"1 enters itself again, which changes nothing, then 2 adds a listener",
       {0, 1, 2},
       1,
       [&](Row& r) {
         reregister(r, 1);
         // The flag is shared because the callback outlives this action. Without it the second
         // dispatch would rebuild slot 3 before reaching it, and "3" would be missing from the
         // second result.
         auto bDone = std::make_shared<bool>(false);
         r.slots[2]->m_OnEvent = [&r, bDone](TestListener&) {
           if (!*bDone) {
             *bDone = true;
             r.Make(3, "3");
             hostsim::InitPendingListeners();
           }
         };
       },
       {"0", "1", "2"},
       {"0", "1", "2", "3"}},
      {"1 raises the same event",
       {0, 1, 2, 3},
       1,
       [](Row&) { hostsim::RaiseAppEvent(L"E"); },
       {"0", "1", "0", "1", "2", "3", "2", "3"},
       {"0", "1", "2", "3"}},
      {"1 unregisters 3 and raises the same event",
       {0, 1, 2, 3},
       1,
       [&](Row& r) {
         // The nested dispatch calls 0, 1 and 2; the outer one then resumes with 2. Since 3 is
         // gone for both, "2" appears twice at the end and "3" not at all.
         unregister(r, 3);
         hostsim::RaiseAppEvent(L"E");
       },
       {"0", "1", "0", "1", "2", "2"},
       {"0", "1", "2"}},
  };
  // The outer dispatch is raised both ways; the actions raise by name.
  const hostsim::AppEventId event = hostsim::ResolveAppEvent(L"E");
  const std::pair<const char*, std::function<void()>> raises[] = {
      {"by name", [] { hostsim::RaiseAppEvent(L"E"); }},
      {"by handle", [event] { hostsim::RaiseAppEvent(event); }},
  };
  for (const auto& [szHow, raise] : raises) {
    for (const Case& c : cases) {
      {
        Row row;
        for (std::size_t n : c.initial) {
          row.Make(n, std::to_string(n));
        }
        bool bActed = false;
        row.slots[c.nActor]->m_OnEvent = [&](TestListener&) {
          if (!bActed) {
            // Set before the action runs, because an action that raises E calls this handler again
            // and would otherwise recurse without end.
            bActed = true;
            c.action(row);
          }
        };
        hostsim::InitPendingListeners();
        raise();
        EXPECT_EQ(row.Handled(), c.first) << c.szWhat << ", " << szHow;
        row.log.clear();
        raise();
        EXPECT_EQ(row.Handled(), c.second) << c.szWhat << ", " << szHow;
      }
      // Checked after the inner scope has closed, so the row and its listeners are already
      // destroyed.
      EXPECT_TRUE(hostsim::GetAppEventTable().m_Map.empty()) << c.szWhat;
      EXPECT_EQ(hostsim::Live().subscriptions, 0) << c.szWhat;
    }
  }
}

}  // namespace
