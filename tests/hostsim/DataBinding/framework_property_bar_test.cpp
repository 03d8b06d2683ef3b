// SPDX-License-Identifier: Apache-2.0
// The property bar: binding checks by descriptor, reads and writes, notification queueing, lost sources.
#include <hostsim/PropertyBar.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hostsim/Calls.h>

#include "hostsim/framework_fixtures.h"

namespace {

using namespace test_support;
using hostsim::BindStatus;
using hostsim::PropertyBar;
using hostsim::Value;
using Log = std::vector<std::string>;

// The memento is registered together with a separate type descriptor, so the cases below can pair
// this one getter with a descriptor that does not fit it.
TvoUtils::DelegateMemento GetCount(TestSource& s) { return TvoUtils::MakeMemento<&TestSource::GetCount>(&s); }
TvoUtils::DelegateMemento SetCount(TestSource& s) { return TvoUtils::MakeMemento<&TestSource::SetCount>(&s); }
TvoUtils::DelegateMemento Reset(TestSource& s) { return TvoUtils::MakeMemento<&TestSource::Reset>(&s); }

// A bar does not keep its data source alive, so none may remain once the test body has ended.
class PropertyBarTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(hostsim::Live().dataSources, 0); }
};

TEST_F(PropertyBarTest, StatusNames) {
  EXPECT_STREQ(hostsim::ToString(BindStatus::kOk), "ok");
  EXPECT_STREQ(hostsim::ToString(BindStatus::kNotFound), "not found");
  EXPECT_STREQ(hostsim::ToString(BindStatus::kWrongType), "wrong type");
  EXPECT_STREQ(hostsim::ToString(BindStatus::kReadOnly), "read-only");
  EXPECT_STREQ(hostsim::ToString(BindStatus::kNotBound), "not bound");
}

TEST_F(PropertyBarTest, PropertyBindingChecksEveryDescriptor) {
  // Each case registers the entries of "Count" (an int property of TestSource) its own way.
  struct Case {
    const char* szWhat;
    std::function<void(TestSource&)> registerEntries;
    BindStatus eExpected;
    bool bWritable;
  };
  // A property needs a `get_` delegate and a type entry under its plain name; lacking either is
  // `kNotFound`. Any disagreement between the entries is `kWrongType`. A `put_` delegate must be
  // there exactly when the type entry is not const, and it must take a const reference and return
  // nothing.
  const Case cases[] = {
      {"writable",
       [](TestSource& s) {
         s._AddDelegate(L"get_Count", GetCount(s), kFnInt);
         s._AddDelegate(L"put_Count", SetCount(s), kFnPutInt);
         s._AddType(L"Count", kInt);
       },
       BindStatus::kOk, true},
      {"read-only",
       [](TestSource& s) {
         s._AddDelegate(L"get_Count", GetCount(s), kFnInt);
         s._AddType(L"Count", kConstInt);
       },
       BindStatus::kOk, false},
      {"descriptors that are copies from another library",
       [](TestSource& s) {
         // Descriptors have to be compared by the type they describe and not by address, since
         // another library has its own copies of them.
         s._AddDelegate(L"get_Count", GetCount(s), kFnIntCopy);
         s._AddDelegate(L"put_Count", SetCount(s), kFnPutInt);
         s._AddType(L"Count", kIntCopy);
       },
       BindStatus::kOk, true},
      {"nothing registered", [](TestSource&) {}, BindStatus::kNotFound, false},
      {"no getter", [](TestSource& s) { s._AddType(L"Count", kConstInt); }, BindStatus::kNotFound, false},
      {"no type entry", [](TestSource& s) { s._AddDelegate(L"get_Count", GetCount(s), kFnInt); }, BindStatus::kNotFound,
       false},
      {"getter is not a function",
       [](TestSource& s) {
         s._AddDelegate(L"get_Count", GetCount(s), kInt);
         s._AddType(L"Count", kConstInt);
       },
       BindStatus::kWrongType, false},
      {"getter takes a parameter",
       [](TestSource& s) {
         // The return type is right, so only the parameter can be the reason for the refusal.
         s._AddDelegate(L"get_Count", GetCount(s), kFnPutIntReturningInt);
         s._AddType(L"Count", kConstInt);
       },
       BindStatus::kWrongType, false},
      {"getter returns a type the bar cannot show",
       [](TestSource& s) {
         // Getter and type entry agree on bool here, which leaves the unsupported type as the only
         // fault.
         s._AddDelegate(L"get_Count", GetCount(s), kFnBool);
         s._AddType(L"Count", kConstBool);
       },
       BindStatus::kWrongType, false},
      {"type entry of another type",
       [](TestSource& s) {
         s._AddDelegate(L"get_Count", GetCount(s), kFnInt);
         s._AddType(L"Count", kConstDouble);
       },
       BindStatus::kWrongType, false},
      {"writable type entry without a setter",
       [](TestSource& s) {
         // A type entry that is not const promises writing, so a missing setter is a contradiction
         // and not just a read-only property. The next case is the reverse: a setter contradicts a
         // const entry.
         s._AddDelegate(L"get_Count", GetCount(s), kFnInt);
         s._AddType(L"Count", kInt);
       },
       BindStatus::kWrongType, false},
      {"const type entry with a setter",
       [](TestSource& s) {
         s._AddDelegate(L"get_Count", GetCount(s), kFnInt);
         s._AddDelegate(L"put_Count", SetCount(s), kFnPutInt);
         s._AddType(L"Count", kConstInt);
       },
       BindStatus::kWrongType, false},
      {"setter takes its value by value",
       [](TestSource& s) {
         s._AddDelegate(L"get_Count", GetCount(s), kFnInt);
         s._AddDelegate(L"put_Count", SetCount(s), kFnPutIntByValue);
         s._AddType(L"Count", kInt);
       },
       BindStatus::kWrongType, false},
      {"setter takes a mutable reference",
       [](TestSource& s) {
         s._AddDelegate(L"get_Count", GetCount(s), kFnInt);
         s._AddDelegate(L"put_Count", SetCount(s), kFnPutIntByMutableRef);
         s._AddType(L"Count", kInt);
       },
       BindStatus::kWrongType, false},
      {"setter takes another type",
       [](TestSource& s) {
         s._AddDelegate(L"get_Count", GetCount(s), kFnInt);
         s._AddDelegate(L"put_Count", SetCount(s), kFnPutDouble);
         s._AddType(L"Count", kInt);
       },
       BindStatus::kWrongType, false},
      {"setter returns a value",
       [](TestSource& s) {
         s._AddDelegate(L"get_Count", GetCount(s), kFnInt);
         s._AddDelegate(L"put_Count", SetCount(s), kFnPutIntReturningInt);
         s._AddType(L"Count", kInt);
       },
       BindStatus::kWrongType, false},
      {"getter registered as a type, not a delegate",
       [](TestSource& s) {
         // The name exists but is not a delegate, so the answer is `kWrongType`, whereas a getter
         // that is absent altogether gives `kNotFound`.
         s._AddType(L"get_Count", kFnInt);
         s._AddType(L"Count", kConstInt);
       },
       BindStatus::kWrongType, false},
      {"setter registered as a type, not a delegate",
       [](TestSource& s) {
         s._AddDelegate(L"get_Count", GetCount(s), kFnInt);
         s._AddType(L"put_Count", kFnPutInt);
         s._AddType(L"Count", kInt);
       },
       BindStatus::kWrongType, false},
  };
  for (const Case& c : cases) {
    TestSource source;
    c.registerEntries(source);
    PropertyBar bar(&source);
    EXPECT_EQ(bar.BindProperty(L"Count"), c.eExpected) << c.szWhat;
    EXPECT_EQ(bar.IsWritable(L"Count"), c.bWritable) << c.szWhat;

    BindStatus eStatus = BindStatus::kOk;
    bar.Get(L"Count", &eStatus);
    // A failed binding leaves nothing behind, so later use reports `kNotBound` and not the reason
    // the binding failed. The status starts as `kOk` so that a `Get` that forgot to set it would
    // be noticed in those cases.
    EXPECT_EQ(eStatus, c.eExpected == BindStatus::kOk ? BindStatus::kOk : BindStatus::kNotBound) << c.szWhat;
    // Writing is tried only after a failed binding; in the other cases it would really write or
    // answer `kReadOnly`. The empty log proves that no delegate was called through a signature it
    // does not have.
    if (c.eExpected != BindStatus::kOk) {
      EXPECT_EQ(bar.Set(L"Count", Value{3}), BindStatus::kNotBound) << c.szWhat;
      EXPECT_TRUE(source.m_Log.empty()) << c.szWhat << ": a delegate that failed its check was called";
    }
  }
}

TEST_F(PropertyBarTest, CommandBindingChecksItsDescriptor) {
  struct Case {
    const char* szWhat;
    std::function<void(TestSource&)> registerEntries;
    BindStatus eExpected;
  };
  // A command is looked up by its bare name, so an entry called `get_Reset` does not count. It
  // must be a delegate without parameters that returns nothing; a type entry of the same name is
  // found but refused.
  const Case cases[] = {
      {"a void() delegate", [](TestSource& s) { s._AddDelegate(L"Reset", Reset(s), kFnVoid); }, BindStatus::kOk},
      {"nothing registered", [](TestSource&) {}, BindStatus::kNotFound},
      {"only a getter of that name", [](TestSource& s) { s._AddDelegate(L"get_Reset", Reset(s), kFnVoid); },
       BindStatus::kNotFound},
      {"returns a value", [](TestSource& s) { s._AddDelegate(L"Reset", Reset(s), kFnInt); }, BindStatus::kWrongType},
      {"takes a parameter", [](TestSource& s) { s._AddDelegate(L"Reset", Reset(s), kFnPutInt); },
       BindStatus::kWrongType},
      {"not a function", [](TestSource& s) { s._AddDelegate(L"Reset", Reset(s), kVoid); }, BindStatus::kWrongType},
      {"a type entry", [](TestSource& s) { s._AddType(L"Reset", kFnVoid); }, BindStatus::kWrongType},
  };
  for (const Case& c : cases) {
    TestSource source;
    c.registerEntries(source);
    PropertyBar bar(&source);
    EXPECT_EQ(bar.BindCommand(L"Reset"), c.eExpected) << c.szWhat;
    EXPECT_EQ(bar.Invoke(L"Reset"), c.eExpected == BindStatus::kOk ? BindStatus::kOk : BindStatus::kNotBound)
        << c.szWhat;
    // No property is bound, so a successful call logs only the command itself and no reading after
    // it.
    EXPECT_EQ(source.m_Log.size(), c.eExpected == BindStatus::kOk ? 1u : 0u) << c.szWhat;
  }
}

TEST_F(PropertyBarTest, ReadsAndWritesThroughTheDelegates) {
  TestSource source;
  source.RegisterAll();
  // With notifications on, each write would be followed by a reading and leave two entries in the
  // log, and the check for exactly one below would fail.
  source.m_bNotifyOnSet = false;
  source.m_nCount = 4;
  source.m_dAngle = 1.5;
  source.m_strLabel = L"arc";
  PropertyBar bar(&source);
  ASSERT_EQ(bar.BindProperty(L"Count"), BindStatus::kOk);
  ASSERT_EQ(bar.BindProperty(L"Angle"), BindStatus::kOk);
  ASSERT_EQ(bar.BindProperty(L"Label"), BindStatus::kOk);
  // Binding reads nothing: there is no shown value until the first `Get`, which also stores what
  // it read.
  EXPECT_EQ(bar.Shown(L"Count"), nullptr);

  EXPECT_EQ(bar.Get(L"Count"), Value{4});
  EXPECT_EQ(bar.Get(L"Angle"), Value{1.5});
  EXPECT_EQ(bar.Get(L"Label"), Value{CString(L"arc")});
  ASSERT_NE(bar.Shown(L"Count"), nullptr);
  EXPECT_EQ(*bar.Shown(L"Count"), Value{4});

  struct Write {
    const wchar_t* szName;
    Value value;
    BindStatus eExpected;
  };
  // An int is accepted for the double property, so 3 arrives as 3.0, but a double is refused for
  // the int property even though it could be cut down. Text is never converted to a number or the
  // other way round.
  const Write writes[] = {
      {L"Count", Value{7}, BindStatus::kOk},
      {L"Count", Value{7.5}, BindStatus::kWrongType},
      {L"Count", Value{CString(L"7")}, BindStatus::kWrongType},
      {L"Angle", Value{2.25}, BindStatus::kOk},
      {L"Angle", Value{3}, BindStatus::kOk},
      {L"Angle", Value{CString(L"3")}, BindStatus::kWrongType},
      {L"Label", Value{CString(L"pie")}, BindStatus::kOk},
      {L"Label", Value{1}, BindStatus::kWrongType},
      {L"Missing", Value{1}, BindStatus::kNotBound},
  };
  for (const Write& w : writes) {
    // Clearing the log lets each write be judged alone: one entry if it was accepted, none if it
    // was refused before reaching the setter.
    source.m_Log.clear();
    EXPECT_EQ(bar.Set(w.szName, w.value), w.eExpected) << w.szName;
    EXPECT_EQ(source.m_Log.size(), w.eExpected == BindStatus::kOk ? 1u : 0u) << w.szName;
  }
  // These are the last accepted values; the refused 7.5 and the texts have left no trace.
  EXPECT_EQ(source.m_nCount, 7);
  EXPECT_EQ(source.m_dAngle, 3.0);
  EXPECT_EQ(source.m_strLabel, L"pie");

  BindStatus eStatus = BindStatus::kOk;
  bar.Get(L"Missing", &eStatus);
  EXPECT_EQ(eStatus, BindStatus::kNotBound);
  EXPECT_EQ(bar.Invoke(L"Count"), BindStatus::kNotBound) << "a property is not a command";
}

// Refusal for want of a setter has its own status, `kReadOnly`, which tells a bound property from
// one that is not bound.
TEST_F(PropertyBarTest, ReadOnlyPropertyRefusesWrites) {
  TestSource source;
  source._AddDelegate(L"get_Count", GetCount(source), kFnInt);
  source._AddType(L"Count", kConstInt);
  PropertyBar bar(&source);
  ASSERT_EQ(bar.BindProperty(L"Count"), BindStatus::kOk);
  EXPECT_EQ(bar.Set(L"Count", Value{1}), BindStatus::kReadOnly);
  EXPECT_TRUE(source.m_Log.empty());
}

// The observer hears all four notifications as they come, repeats and unbound names included. The
// queue keeps each bound name once, at the place of its first notification, so the flush reads
// Angle and then Count and returns 2.
TEST_F(PropertyBarTest, NotificationsAreQueuedOnceEachInFirstNotifiedOrder) {
  TestSource source;
  source.RegisterAll();
  PropertyBar bar(&source);
  ASSERT_EQ(bar.BindProperty(L"Count"), BindStatus::kOk);
  ASSERT_EQ(bar.BindProperty(L"Angle"), BindStatus::kOk);
  std::vector<CString> heard;
  bar.SetNotifyObserver([&heard](const CString& name) { heard.push_back(name); });

  source.m_nCount = 2;
  source.UpdateListeners(L"Angle");
  source.UpdateListeners(L"Count");
  source.UpdateListeners(L"Unbound");
  source.UpdateListeners(L"Angle");
  EXPECT_TRUE(source.m_Log.empty()) << "nothing is read before the flush";
  EXPECT_EQ(heard, (std::vector<CString>{L"Angle", L"Count", L"Unbound", L"Angle"}));

  EXPECT_EQ(bar.Flush(), 2u);
  EXPECT_EQ(source.m_Log, (Log{"get Angle", "get Count"}));
  EXPECT_EQ(*bar.Shown(L"Count"), Value{2});
  EXPECT_EQ(bar.Flush(), 0u);
}

// A bar that remembered names by the address of the string object would read Count again when the
// object already holds Angle. The characters have to be compared at each notification.
TEST_F(PropertyBarTest, ANameObjectReusedForAnotherNameFindsThatName) {
  TestSource source;
  source.RegisterAll();
  PropertyBar bar(&source);
  ASSERT_EQ(bar.BindProperty(L"Count"), BindStatus::kOk);
  ASSERT_EQ(bar.BindProperty(L"Angle"), BindStatus::kOk);

  // One object at one address, holding a different name at each notification.
  CString name = L"Count";
  source.UpdateListeners(name);
  EXPECT_EQ(bar.Flush(), 1u);
  name = L"Angle";
  source.UpdateListeners(name);
  name = L"Unbound";
  source.UpdateListeners(name);
  name = L"Count";
  source.UpdateListeners(name);
  // Angle and Count are read; Unbound was notified between them but has no binding and is not
  // counted.
  EXPECT_EQ(bar.Flush(), 2u);
  EXPECT_EQ(source.m_Log, (Log{"get Count", "get Angle", "get Count"}));

  // Another object with the same characters is the same name.
  source.m_Log.clear();
  const CString other = L"Angle";
  source.UpdateListeners(other);
  EXPECT_EQ(bar.Flush(), 1u);
  EXPECT_EQ(source.m_Log, (Log{"get Angle"}));
}

// `Set` and `Invoke` flush before they return, so the notification sent by the setter or command
// has already led to a reading and the shown value is current. The explicit flush at the end finds
// nothing left to do.
TEST_F(PropertyBarTest, WritesAndCommandsFlushWhenTheyReturn) {
  TestSource source;
  source.RegisterAll();
  PropertyBar bar(&source);
  ASSERT_EQ(bar.BindProperty(L"Count"), BindStatus::kOk);
  ASSERT_EQ(bar.BindCommand(L"Reset"), BindStatus::kOk);

  EXPECT_EQ(bar.Set(L"Count", Value{9}), BindStatus::kOk);
  EXPECT_EQ(source.m_Log, (Log{"put Count", "get Count"}));
  EXPECT_EQ(*bar.Shown(L"Count"), Value{9});

  source.m_Log.clear();
  EXPECT_EQ(bar.Invoke(L"Reset"), BindStatus::kOk);
  EXPECT_EQ(source.m_Log, (Log{"Reset", "get Count"}));
  EXPECT_EQ(*bar.Shown(L"Count"), Value{0});
  EXPECT_EQ(bar.Flush(), 0u);
}

// In this mode the reading happens inside `UpdateListeners` and nothing is queued. Repeats are not
// merged either: two notifications make two readings, and a flush has none left.
TEST_F(PropertyBarTest, RereadAtOnceReadsInsideTheNotification) {
  TestSource source;
  source.RegisterAll();
  PropertyBar bar(&source);
  ASSERT_EQ(bar.BindProperty(L"Count"), BindStatus::kOk);
  bar.SetRereadAtOnce(true);
  source.m_nCount = 5;
  source.UpdateListeners(L"Count");
  EXPECT_EQ(source.m_Log, (Log{"get Count"}));
  EXPECT_EQ(*bar.Shown(L"Count"), Value{5});
  source.UpdateListeners(L"Count");
  EXPECT_EQ(source.m_Log.size(), 2u);
  EXPECT_EQ(bar.Flush(), 0u);
}

TEST_F(PropertyBarTest, NotificationsDuringAFlushWaitForTheNextOne) {
  TestSource source;
  source.RegisterAll();
  PropertyBar bar(&source);
  ASSERT_EQ(bar.BindProperty(L"Count"), BindStatus::kOk);
  ASSERT_EQ(bar.BindProperty(L"Angle"), BindStatus::kOk);
  // A read that marks its own and another property stale again, as a careless lazy read may.
  int nReads = 0;
  source.m_OnGetCount = [&] {
    // Only the first reading notifies, so the queue can run empty later.
    if (nReads++ == 0) {
      source.UpdateListeners(L"Count");
      source.UpdateListeners(L"Angle");
    }
  };
  source.UpdateListeners(L"Count");
  // The flush handles just what was queued when it began. The two names notified while Count is
  // being read wait, so the results are 1, then 2, then 0. Going on until the queue was empty
  // would never end with a getter that notifies on each reading.
  EXPECT_EQ(bar.Flush(), 1u);
  EXPECT_EQ(source.m_Log, (Log{"get Count"}));
  EXPECT_EQ(bar.Flush(), 2u);
  EXPECT_EQ(source.m_Log, (Log{"get Count", "get Count", "get Angle"}));
  EXPECT_EQ(bar.Flush(), 0u);
}

// A bar whose source was destroyed under it: every use is named as a violation (a host's bar
// would call into freed memory), and the stand-in still calls nothing of the source.
TEST_F(PropertyBarTest, UseAfterTheSourceWasDestroyedIsAViolation) {
  // `szOperation` is the call as the violation spells it, and `use` makes that call and returns
  // its status.
  struct Case {
    const char* szOperation;
    std::function<BindStatus(PropertyBar&)> use;
  };
  const Case cases[] = {
      {"Get(\"Count\")",
       [](PropertyBar& bar) {
         BindStatus eStatus = BindStatus::kOk;
         bar.Get(L"Count", &eStatus);
         return eStatus;
       }},
      {"Set(\"Count\")", [](PropertyBar& bar) { return bar.Set(L"Count", Value{1}); }},
      {"Invoke(\"Reset\")", [](PropertyBar& bar) { return bar.Invoke(L"Reset"); }},
      {"BindProperty(\"Count\")", [](PropertyBar& bar) { return bar.BindProperty(L"Count"); }},
      {"BindCommand(\"Reset\")", [](PropertyBar& bar) { return bar.BindCommand(L"Reset"); }},
  };
  for (const Case& c : cases) {
    auto* source = new TestSource;
    source->RegisterAll();
    PropertyBar bar(source);
    ASSERT_EQ(bar.BindProperty(L"Count"), BindStatus::kOk);
    ASSERT_EQ(bar.BindCommand(L"Reset"), BindStatus::kOk);
    // This leaves a reading pending when the source is deleted, so that the flush below has
    // something to drop.
    source->UpdateListeners(L"Count");
    delete source;

    EXPECT_EQ(bar.Source(), nullptr) << c.szOperation;
    EXPECT_EQ(bar.Flush(), 0u) << "what was queued is dropped with the source";
    // Taking the violations here also empties the list, so the single one expected further down
    // can come only from `use`.
    EXPECT_TRUE(hostsim::TakeViolations().empty()) << "a flush touches nothing of the source";

    EXPECT_EQ(c.use(bar), BindStatus::kNotBound) << c.szOperation;
    const std::vector<std::string> violations = hostsim::TakeViolations();
    ASSERT_EQ(violations.size(), 1u) << c.szOperation;
    // Matching at position 0 tests only the beginning, so the message may say more after these
    // words.
    EXPECT_EQ(
        violations[0].rfind(std::string("PropertyBar::") + c.szOperation + " after its data source was destroyed", 0),
        0u)
        << violations[0];
  }
}

// The bar let go of its source in time, so the same `Set` that is a violation after losing the
// source is here an ordinary `kNotBound`.
TEST_F(PropertyBarTest, ABarDetachedBeforeItsSourceWentIsQuiet) {
  auto* source = new TestSource;
  source->RegisterAll();
  PropertyBar bar(source);
  ASSERT_EQ(bar.BindProperty(L"Count"), BindStatus::kOk);
  bar.Detach();
  delete source;
  EXPECT_EQ(bar.Set(L"Count", Value{1}), BindStatus::kNotBound);
  EXPECT_TRUE(hostsim::TakeViolations().empty());
}

// The bar has to recognise the address as that of a destroyed data source without reading through
// it. It then keeps null and reports one violation already at construction.
TEST_F(PropertyBarTest, ABarForADestroyedSourceIsAViolation) {
  auto* source = new TestSource;
  delete source;
  PropertyBar bar(source);
  EXPECT_EQ(bar.Source(), nullptr) << "the dead pointer is not kept";
  const std::vector<std::string> violations = hostsim::TakeViolations();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_NE(violations[0].find("PropertyBar made for a data source that was destroyed"), std::string::npos);
}

// Outside a test program's collection the stand-in stops the host at once, with its reason.
TEST(PropertyBarDeathTest, UseAfterTheSourceWasDestroyedAborts) {
  // The statement runs in a child process, so switching the collection off and aborting do not
  // affect the other tests. The parentheses are escaped in the pattern because a regular
  // expression would otherwise take them for a group.
  EXPECT_DEATH(
      {
        hostsim::CollectViolations(false);
        auto* source = new TestSource;
        source->RegisterAll();
        PropertyBar bar(source);
        (void)bar.BindProperty(L"Count");
        delete source;
        (void)bar.Set(L"Count", Value{2});
      },
      "stand-in host: call outside the host contract: PropertyBar::Set\\(\"Count\"\\) after its data source was "
      "destroyed");
}

// `Detach` ends both directions: the observer is no longer called, and the earlier binding of
// Count answers `kNotBound`. The second bar is destroyed without detaching.
TEST_F(PropertyBarTest, DetachedBarHearsNothing) {
  TestSource source;
  source.RegisterAll();
  std::vector<CString> heard;
  {
    PropertyBar bar(&source);
    ASSERT_EQ(bar.BindProperty(L"Count"), BindStatus::kOk);
    bar.SetNotifyObserver([&heard](const CString& name) { heard.push_back(name); });
    bar.Detach();
    source.UpdateListeners(L"Count");
    EXPECT_TRUE(heard.empty());
    BindStatus eStatus = BindStatus::kOk;
    bar.Get(L"Count", &eStatus);
    EXPECT_EQ(eStatus, BindStatus::kNotBound);
  }
  {
    PropertyBar bar(&source);
    bar.SetNotifyObserver([&heard](const CString& name) { heard.push_back(name); });
  }
  // A bar that had not removed itself from the listeners in its destructor would be called here
  // after its death.
  source.UpdateListeners(L"Count");
  EXPECT_TRUE(heard.empty()) << "a destroyed bar stops listening";
}

}  // namespace
