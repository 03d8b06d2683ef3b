// SPDX-License-Identifier: Apache-2.0
// Data sources' listeners and broadcasts, and providers and data contexts that own data sources.
#include <DataBinding/DataSource.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <TvoFrmWk/DataContext.h>
#include <gtest/gtest.h>
#include <hostsim/Calls.h>

#include "hostsim/framework_fixtures.h"

namespace {

using test_support::TestFactory;
using test_support::TestSource;

// Logs what it hears as "tag:name" and runs an optional action on each notification.
class Recorder final : public IPropertyListener {
 public:
  // Several recorders share one log, which is how a test sees the order between listeners. The log
  // is not owned and must outlive them.
  Recorder(std::vector<std::string>* log, std::string strTag) : m_pLog(log), m_strTag(std::move(strTag)) {}

  void OnPropertyChanged(IDataSource& source, const CString& name) override {
    // Each wide character is narrowed on its own, so only plain ASCII names come out as they were
    // written.
    m_pLog->push_back(m_strTag + ":" + std::string(name.begin(), name.end()));
    // The action runs after the entry is logged, so its consequences follow it in the log. Nothing
    // touches `source` afterwards, which lets an action delete it.
    if (m_OnChanged) {
      m_OnChanged(source, name);
    }
  }
  void OnSourceDestroyed(IDataSource& /*source*/) override { m_pLog->push_back(m_strTag + ":destroyed"); }

  std::vector<std::string>* m_pLog;
  std::string m_strTag;
  std::function<void(IDataSource&, const CString&)> m_OnChanged;
};

using Log = std::vector<std::string>;

// The counters are reset because tests compare them with absolute numbers. `TearDown` runs after
// the locals of the test body are gone, so a data source still alive there was leaked.
class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { hostsim::Calls().Reset(); }
  void TearDown() override { EXPECT_EQ(hostsim::Live().dataSources, 0); }
};

// Attaching `a` a second time neither doubles its notifications nor moves it behind `b`, and
// detaching it twice is harmless.
TEST_F(DataSourceTest, BroadcastReachesListenersInOrderAttached) {
  Log log;
  TestSource source;
  Recorder a(&log, "a"), b(&log, "b");
  source.AddListener(&a);
  source.AddListener(&b);
  source.AddListener(&a);
  source.UpdateListeners(L"X");
  EXPECT_EQ(log, (Log{"a:X", "b:X"}));
  EXPECT_EQ(hostsim::Calls().UpdateListeners, 1u);

  source.RemoveListener(&a);
  source.RemoveListener(&a);
  source.UpdateListeners(L"Y");
  EXPECT_EQ(log, (Log{"a:X", "b:X", "b:Y"}));
  // `b` is declared after `source` and so dies first. Left attached, it would be told of the
  // source's destruction when it no longer exists.
  source.RemoveListener(&b);
}

// Removing the even recorders leaves 1, 3, 5, 7, 9 in their old order, and 0 goes to the end when
// it is attached again instead of returning to its former place.
TEST_F(DataSourceTest, ManyRemovalsKeepTheOrderOfTheRest) {
  Log log;
  TestSource source;
  std::vector<std::unique_ptr<Recorder>> recorders;
  for (int i = 0; i < 10; ++i) {
    recorders.push_back(std::make_unique<Recorder>(&log, std::to_string(i)));
    source.AddListener(recorders.back().get());
  }
  for (int i = 0; i < 10; i += 2) {
    source.RemoveListener(recorders[i].get());
  }
  source.AddListener(recorders[0].get());
  source.UpdateListeners(L"X");
  EXPECT_EQ(log, (Log{"1:X", "3:X", "5:X", "7:X", "9:X", "0:X"}));
  for (auto& recorder : recorders) {
    source.RemoveListener(recorder.get());
  }
}

// A listener detached before its turn does not hear the broadcast under way, and one attached
// during it first hears the next. Detaching and reattaching `c` therefore costs it X but not Z. A
// nested broadcast runs to its end before the outer one goes on, so `c` hears Y before X.
TEST_F(DataSourceTest, ChangesDuringABroadcast) {
  // Each case attaches a, b, c (or the first five) and gives one of them an action on the
  // first notification of X.
  using Recorders = Recorder*(&)[8];
  struct Case {
    const char* szWhat;
    int nActor;
    std::function<void(TestSource&, Recorders)> action;
    Log expected;
    // Only the last case overrides this: it needs `d` and `e` attached, one to be removed before
    // its turn and one to hear X after the list has changed around it.
    int nAttached = 3;
  };
  const Case cases[] = {
      {"a detaches itself",
       0,
       [](TestSource& s, Recorders r) { s.RemoveListener(r[0]); },
       {"a:X", "b:X", "c:X", "b:Z", "c:Z"}},
      {"a detaches c", 0, [](TestSource& s, Recorders r) { s.RemoveListener(r[2]); }, {"a:X", "b:X", "a:Z", "b:Z"}},
      {"b detaches a",
       1,
       [](TestSource& s, Recorders r) { s.RemoveListener(r[0]); },
       {"a:X", "b:X", "c:X", "b:Z", "c:Z"}},
      {"a attaches d",
       0,
       [](TestSource& s, Recorders r) { s.AddListener(r[3]); },
       {"a:X", "b:X", "c:X", "a:Z", "b:Z", "c:Z", "d:Z"}},
      {"a detaches and reattaches c",
       0,
       [](TestSource& s, Recorders r) {
         s.RemoveListener(r[2]);
         s.AddListener(r[2]);
       },
       {"a:X", "b:X", "a:Z", "b:Z", "c:Z"}},
      {"b broadcasts Y",
       1,
       [](TestSource& s, Recorders) { s.UpdateListeners(L"Y"); },
       {"a:X", "b:X", "a:Y", "b:Y", "c:Y", "c:X", "a:Z", "b:Z", "c:Z"}},
      {"b detaches a, c and itself",
       1,
       [](TestSource& s, Recorders r) {
         // `a` has already heard X, `c` has not and now never does, and `b` removes itself while
         // it is being notified. With no listener left, Z adds nothing to the log.
         s.RemoveListener(r[0]);
         s.RemoveListener(r[2]);
         s.RemoveListener(r[1]);
       },
       {"a:X", "b:X"}},
      {"c detaches a, b, d and attaches f, g, h",
       2,
       [](TestSource& s, Recorders r) {
         // Of these three only `d` is still waiting for X. `e` must keep its turn although entries
         // before it go and new ones are added behind it.
         for (int i : {0, 1, 3}) {
           s.RemoveListener(r[i]);
         }
         for (int i : {5, 6, 7}) {
           s.AddListener(r[i]);
         }
       },
       {"a:X", "b:X", "c:X", "e:X", "c:Z", "e:Z", "f:Z", "g:Z", "h:Z"},
       5},
  };
  for (const Case& c : cases) {
    Log log;
    TestSource source;
    Recorder a(&log, "a"), b(&log, "b"), cc(&log, "c"), d(&log, "d"), e(&log, "e"), f(&log, "f"), g(&log, "g"),
        h(&log, "h");
    Recorder* recorders[8] = {&a, &b, &cc, &d, &e, &f, &g, &h};
    bool bDone = false;
    recorders[c.nActor]->m_OnChanged = [&](IDataSource&, const CString& name) {
      // The name test and the flag, which is set before the action runs, both keep the Y that `b`
      // broadcasts from starting the action again inside itself.
      if (name == L"X" && !bDone) {
        bDone = true;
        c.action(source, recorders);
      }
    };
    for (int i = 0; i < c.nAttached; ++i) {
      source.AddListener(recorders[i]);
    }
    source.UpdateListeners(L"X");
    source.UpdateListeners(L"Z");
    EXPECT_EQ(log, c.expected) << c.szWhat;
    // The recorders are destroyed before `source`, so all of them are detached here, including
    // those that the case never attached or has already removed.
    for (Recorder* recorder : recorders) {
      source.RemoveListener(recorder);
    }
  }
}

// Deleting the source inside the first notification ends the broadcast: `b` hears of the
// destruction but not of X. `UpdateListeners` must not touch the object once a listener has
// returned from deleting it. No detaching is needed, as the source has gone before the recorders.
TEST_F(DataSourceTest, ListenerMayDestroyTheSourceDuringABroadcast) {
  Log log;
  auto* source = new TestSource;
  Recorder a(&log, "a"), b(&log, "b");
  a.m_OnChanged = [&](IDataSource&, const CString&) { delete source; };
  source->AddListener(&a);
  source->AddListener(&b);
  source->UpdateListeners(L"X");
  EXPECT_EQ(log, (Log{"a:X", "a:destroyed", "b:destroyed"}));
}

// The recorders are declared outside the block so that they are still alive when the source's
// destructor notifies them. `b` was detached and hears nothing.
TEST_F(DataSourceTest, DestructionTellsEachAttachedListenerOnce) {
  Log log;
  Recorder a(&log, "a"), b(&log, "b"), c(&log, "c");
  {
    TestSource source;
    source.AddListener(&a);
    source.AddListener(&b);
    source.AddListener(&c);
    source.RemoveListener(&b);
    EXPECT_EQ(hostsim::Live().dataSources, 1);
  }
  EXPECT_EQ(log, (Log{"a:destroyed", "c:destroyed"}));
}

// Copy construction takes the provider but no listeners, so the broadcast by `copy` does not reach
// `a`. Assignment to an existing source changes neither: `assigned` stays with `other`, and `b`
// still hears it.
TEST_F(DataSourceTest, CopyHasTheProviderAndNoListeners) {
  Log log;
  DataSourceProvider provider;
  TestSource original;
  original.SetDataSourceProvider(&provider);
  EXPECT_EQ(hostsim::Calls().SetDataSourceProvider, 1u);
  Recorder a(&log, "a");
  original.AddListener(&a);
  {
    TestSource copy(original);
    EXPECT_EQ(hostsim::Live().dataSources, 2);
    EXPECT_EQ(copy.GetDataSourceProvider(), &provider);
    copy.UpdateListeners(L"X");
    EXPECT_TRUE(log.empty());

    DataSourceProvider other;
    TestSource assigned;
    assigned.SetDataSourceProvider(&other);
    Recorder b(&log, "b");
    assigned.AddListener(&b);
    assigned = original;
    EXPECT_EQ(assigned.GetDataSourceProvider(), &other) << "assignment keeps where the object belongs";
    assigned.UpdateListeners(L"Y");
    EXPECT_EQ(log, (Log{"b:Y"}));
    assigned.RemoveListener(&b);
  }
  original.RemoveListener(&a);
}

// The provider has to be set before `PostConstruct`; the same call afterwards is a violation.
// `TakeViolations` also empties the list, so each check sees only what happened since the one
// before.
TEST_F(DataSourceTest, ProviderGivenAfterPostConstructionIsReported) {
  DataSourceProvider provider;
  TestSource source;
  source.SetDataSourceProvider(&provider);
  source.PostConstruct();
  EXPECT_TRUE(hostsim::TakeViolations().empty()) << "the order the factory keeps";

  source.SetDataSourceProvider(&provider);
  EXPECT_EQ(hostsim::TakeViolations(),
            std::vector<std::string>{"SetDataSourceProvider after PostConstruct of the same data source"});

  // A copy has not been post-constructed: it may be given a provider.
  TestSource copy(source);
  copy.SetDataSourceProvider(&provider);
  EXPECT_TRUE(hostsim::TakeViolations().empty());
}

// Two factories share the name `Shapes` and differ only in their context, so their separate
// creation counts show which one a provider chose.
class ProviderTest : public DataSourceTest {
 protected:
  void SetUp() override {
    DataSourceTest::SetUp();
    ASSERT_TRUE(IDataSourceRegistrar::GetInstance()->Register(&m_Plain));
    ASSERT_TRUE(IDataSourceRegistrar::GetInstance()->Register(&m_InFrame));
  }
  // The registrar is shared by the whole process while the factories are members of this fixture,
  // so they have to be unregistered before the fixture goes.
  void TearDown() override {
    EXPECT_TRUE(IDataSourceRegistrar::GetInstance()->Unregister(&m_Plain));
    EXPECT_TRUE(IDataSourceRegistrar::GetInstance()->Unregister(&m_InFrame));
    DataSourceTest::TearDown();
  }

  TestFactory m_Plain{L"Shapes", L""};
  TestFactory m_InFrame{L"Shapes", L"frame"};
};

TEST_F(ProviderTest, CreatesThroughTheFactoryOfItsContextAndKeepsTheResult) {
  DataSourceProvider provider;
  EXPECT_STREQ(provider.GetContextName(), L"");
  EXPECT_EQ(provider.GetDataSource(L"Shapes"), nullptr);

  IDataSource* created = provider.CreateDataSource(L"Shapes");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(m_Plain.m_nCreate, 1);
  EXPECT_EQ(m_InFrame.m_nCreate, 0);
  EXPECT_EQ(provider.GetDataSource(L"Shapes"), created);
  EXPECT_EQ(provider.CreateDataSource(L"Shapes"), created);
  EXPECT_EQ(m_Plain.m_nCreate, 1) << "an existing data source is returned as it is";
  EXPECT_EQ(static_cast<TestSource*>(created)->GetDataSourceProvider(), &provider);
  // The two counted calls are the lookups made by the test itself. `CreateDataSource` finds an
  // existing data source without adding to this counter.
  EXPECT_EQ(hostsim::Calls().ProviderGetDataSource, 2u);

  EXPECT_EQ(provider.CreateDataSource(L"Colours"), nullptr);
  // Names are compared with regard to case.
  EXPECT_EQ(provider.GetDataSource(L"shapes"), nullptr);
}

TEST_F(ProviderTest, DataContextUsesTheFactoriesOfItsName) {
  {
    DataContext frame(L"frame");
    EXPECT_STREQ(frame.GetContextName(), L"frame");
    IDataSource* created = frame.CreateDataSource(L"Shapes");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(m_InFrame.m_nCreate, 1);
    EXPECT_EQ(m_Plain.m_nCreate, 0);
    EXPECT_EQ(frame.GetDataSource(L"Shapes"), created);

    DataContext document(L"document");
    // There is no falling back to the factory registered for the empty context: `document` has
    // none of its own, so the result is null and nothing is created.
    EXPECT_EQ(document.CreateDataSource(L"Shapes"), nullptr);
    EXPECT_EQ(hostsim::Live().dataSources, 1);
  }
  EXPECT_EQ(hostsim::Live().dataSources, 0) << "a context destroys what it holds";
}

// A null result is not remembered under the name, so the same provider asks the factory again and
// succeeds once it makes something.
TEST_F(ProviderTest, FactoryThatMakesNothingLeavesNothing) {
  m_Plain.m_bMakes = false;
  DataSourceProvider provider;
  EXPECT_EQ(provider.CreateDataSource(L"Shapes"), nullptr);
  EXPECT_EQ(provider.GetDataSource(L"Shapes"), nullptr);
  m_Plain.m_bMakes = true;
  EXPECT_NE(provider.CreateDataSource(L"Shapes"), nullptr);
}

TEST_F(ProviderTest, FactoryThatLeavesOutASetUpStepIsReported) {
  struct Case {
    const char* name;
    bool givesProvider;
    bool postConstructs;
    const char* violation;
  };
  const Case cases[] = {
      {"no provider", false, true, "CreateDataSource: the factory's data source was not given this provider"},
      {"no post-construction", true, false, "CreateDataSource: the factory's data source was not post-constructed"},
  };
  for (const Case& c : cases) {
    m_Plain.m_bGivesProvider = c.givesProvider;
    m_Plain.m_bPostConstructs = c.postConstructs;
    // Each case needs a new provider, since one that already holds `Shapes` would return it
    // without asking the factory. The faulty data source is still handed out, with exactly one
    // violation for the step left out.
    DataSourceProvider provider;
    EXPECT_NE(provider.CreateDataSource(L"Shapes"), nullptr) << c.name;
    EXPECT_EQ(hostsim::TakeViolations(), std::vector<std::string>{c.violation}) << c.name;
  }
}

TEST_F(ProviderTest, DestroyedDataSourceIsOutOfTheProviderWhileItDies) {
  TestFactory colours(L"Colours", L"");
  ASSERT_TRUE(IDataSourceRegistrar::GetInstance()->Register(&colours));
  std::vector<const IDataSource*> seen;
  // Each data source made by either factory gets an action that looks up both names in its
  // provider while it is being destroyed.
  auto lookBack = [&seen](TestSource& source) {
    source.m_OnDestroy = [&seen](TestSource& dying) {
      seen.push_back(dying.GetDataSourceProvider()->GetDataSource(L"Shapes"));
      seen.push_back(dying.GetDataSourceProvider()->GetDataSource(L"Colours"));
    };
  };
  m_Plain.m_OnCreate = lookBack;
  colours.m_OnCreate = lookBack;
  {
    DataSourceProvider provider;
    ASSERT_NE(provider.CreateDataSource(L"Shapes"), nullptr);
    IDataSource* pColours = provider.CreateDataSource(L"Colours");
    ASSERT_NE(pColours, nullptr);
    EXPECT_EQ(hostsim::Live().dataSources, 2);

    // The dying `Shapes` no longer finds itself but still finds `Colours`, so an entry is taken
    // out of the provider before its data source is destroyed. Destroying the same name again, or
    // an unknown one, does nothing.
    provider.DestroyDataSource(L"Shapes");
    EXPECT_EQ(seen, (std::vector<const IDataSource*>{nullptr, pColours}));
    EXPECT_EQ(hostsim::Live().dataSources, 1);
    provider.DestroyDataSource(L"Shapes");
    provider.DestroyDataSource(L"Unknown");

    seen.clear();
    provider.DestroyAll();
    EXPECT_EQ(seen, (std::vector<const IDataSource*>{nullptr, nullptr}));
    EXPECT_EQ(hostsim::Live().dataSources, 0);
    EXPECT_EQ(provider.GetDataSource(L"Colours"), nullptr);

    // A provider can still be used after `DestroyAll`. This data source is left for the destructor
    // to destroy.
    ASSERT_NE(provider.CreateDataSource(L"Colours"), nullptr);
  }
  EXPECT_EQ(hostsim::Live().dataSources, 0) << "the provider's destructor destroys what it holds";
  EXPECT_TRUE(IDataSourceRegistrar::GetInstance()->Unregister(&colours));
}

// The context must destroy its data sources while its own name is still there. A plain provider's
// context name is empty, so leaving this to a later stage of destruction could not give `frame`.
TEST_F(ProviderTest, DataContextIsWholeWhileItsDataSourcesDie) {
  std::wstring strSeen;
  m_InFrame.m_OnCreate = [&strSeen](TestSource& source) {
    source.m_OnDestroy = [&strSeen](TestSource& dying) { strSeen = dying.GetDataSourceProvider()->GetContextName(); };
  };
  {
    DataContext frame(L"frame");
    ASSERT_NE(frame.CreateDataSource(L"Shapes"), nullptr);
  }
  EXPECT_EQ(strSeen, L"frame");
}

// With the notes switched on, a host developer reads why no data source was made; off, nothing.
TEST(ProviderNotes, SayWhyCreateDataSourceReturnedNull) {
  TestFactory shapes(L"Shapes", L"frame");
  TestFactory empty(L"Empty", L"frame");
  empty.m_bMakes = false;
  struct Case {
    const char* szWhat;
    bool bRegistered;
    const wchar_t* szContext;
    const wchar_t* szName;
    const char* szNote;  // null: no note
  };
  // The first case depends on no factory at all being registered, so tests that ran earlier must
  // have unregistered theirs. The misspelt name gets the names known in its context, with `Empty`
  // before `Shapes` although `Shapes` was registered first.
  const Case cases[] = {
      {"before load", false, L"frame", L"Shapes",
       "CreateDataSource(\"Shapes\") in the data context \"frame\" returned null: no data-source factory is "
       "registered yet: load the module first\n"},
      {"another context", true, L"document", L"Shapes",
       "in the data context \"document\" returned null: its factory is registered for the data context \"frame\", "
       "not \"document\"\n"},
      {"a misspelt name", true, L"frame", L"Shape",
       "returned null: no factory of that name is registered; the context \"frame\" has \"Empty\", \"Shapes\"\n"},
      {"a factory that makes none", true, L"frame", L"Empty", "returned null: its factory made none\n"},
      {"a data source made", true, L"frame", L"Shapes", nullptr},
  };
  for (const bool bOn : {true, false}) {
    ASSERT_EQ(setenv("ETC_STANDIN_NOTES", bOn ? "1" : "0", 1), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.szWhat) + (bOn ? ", notes on" : ", notes off"));
      if (c.bRegistered) {
        ASSERT_TRUE(IDataSourceRegistrar::GetInstance()->Register(&shapes));
        ASSERT_TRUE(IDataSourceRegistrar::GetInstance()->Register(&empty));
      }
      {
        // The inner block destroys the context, and with it any data source made, before the
        // factories are unregistered.
        DataContext context(c.szContext);
        testing::internal::CaptureStderr();
        IDataSource* made = context.CreateDataSource(c.szName);
        const std::string note = testing::internal::GetCapturedStderr();
        EXPECT_EQ(made != nullptr, c.szNote == nullptr);
        if (bOn && c.szNote != nullptr) {
          // Searching backwards from position 0 can match only at the very start, which makes this
          // a test of the prefix. The text from the table may stand anywhere after it.
          EXPECT_EQ(note.rfind("stand-in host: note: ", 0), 0U) << note;
          EXPECT_NE(note.find(c.szNote), std::string::npos) << note;
        } else {
          EXPECT_EQ(note, "");
        }
      }
      if (c.bRegistered) {
        EXPECT_TRUE(IDataSourceRegistrar::GetInstance()->Unregister(&shapes));
        EXPECT_TRUE(IDataSourceRegistrar::GetInstance()->Unregister(&empty));
      }
    }
  }
  // Later tests in this process would otherwise run with the notes setting of the last round.
  unsetenv("ETC_STANDIN_NOTES");
}

}  // namespace
