// SPDX-License-Identifier: Apache-2.0
// The data source's state machinery: dirty marking and its notifications, the lazy read, policy
// replacement and references, the apply, creation through the factory, copies, lookups, and
// listeners that replace the policy while it is running.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <DataBinding/Registrar.h>
#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipsePreferencePolicy.h>
#include <EllipseToolCore/WEllipseSelectionPolicy.h>
#include <TvoFrmWk/DataContext.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>

#include "support/data_source_fixture.h"

namespace {

using test_support::AllPropertyNames;
using test_support::ChangedFlags;
using test_support::MakePrefs;
using test_support::NotificationRecorder;
using test_support::PolicyLog;
using test_support::ScriptedPolicy;

// Joins the list to itself the given number of times, keeping the order: two names a, b taken
// twice give a, b, a, b. Zero or a negative count gives an empty list. The order matters because
// the recorder's names are compared as a sequence, not as a set.
std::vector<std::wstring> Repeated(const std::vector<std::wstring>& names, int times) {
  std::vector<std::wstring> all;
  for (int i = 0; i < times; ++i) {
    all.insert(all.end(), names.begin(), names.end());
  }
  return all;
}

// Strings the lists together in the order given and keeps duplicates, so an expected value can be
// written as one round of notifications after another. An empty part adds nothing.
std::vector<std::wstring> Concat(std::initializer_list<std::vector<std::wstring>> parts) {
  std::vector<std::wstring> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

class DataSourceTest : public test_support::HostTest {
 protected:
  // Shared rather than owned by the policy, because many checks read it after the policy has been
  // destroyed. A test with two policies gives the second a log of its own, so that their counts do
  // not mix.
  std::shared_ptr<PolicyLog> m_pLog = std::make_shared<PolicyLog>();
};

// ---- Dirty marking ----

TEST_F(DataSourceTest, CleanPolicyMarkedDirtyTwiceNotifiesTheFourteenOnce) {
  WEllipseDataSource& source = NewSource();
  ScriptedPolicy& policy = Install(source, m_pLog);
  // The read is what leaves the policy clean. Without it the policy would still be dirty from its
  // installation, and the first marking below would not be a change from clean to dirty.
  source.GetAngleUnit();
  ASSERT_EQ(policy.IsDataDirty(), 0);
  // Attached after the installation and the read, so that it holds just the names sent by the two
  // markings.
  NotificationRecorder recorder(source);

  source.SetDataDirty(1);
  source.SetDataDirty(1);

  // One round for two markings: the second finds the policy already dirty and stays silent.
  EXPECT_EQ(recorder.Take(), AllPropertyNames());
  EXPECT_EQ(policy.IsDataDirty(), 1);
}

TEST_F(DataSourceTest, WithoutPolicyEveryMarkingNotifies) {
  WEllipseDataSource& source = NewSource();
  NotificationRecorder recorder(source);

  source.SetDataDirty(1);
  source.SetDataDirty(1);

  // The dirty state belongs to the policy. With none installed there is nothing to show that the
  // first marking already happened, so the second sends the full list again.
  EXPECT_EQ(recorder.Take(), Repeated(AllPropertyNames(), 2));
}

TEST_F(DataSourceTest, MarkingCleanNeverNotifies) {
  WEllipseDataSource& source = NewSource();
  ScriptedPolicy& policy = Install(source, m_pLog);
  NotificationRecorder recorder(source);

  source.SetDataDirty(0);
  source.SetDataSourcePolicy(nullptr);
  recorder.Take();
  source.SetDataDirty(0);

  EXPECT_TRUE(recorder.Take().empty());
  static_cast<void>(policy);
}

// ---- Lazy read ----

TEST_F(DataSourceTest, ReadRunsReadNextUntilZeroThenMarksThePolicyClean) {
  WEllipseDataSource& source = NewSource();
  ScriptedPolicy& policy = Install(source, m_pLog);
  // Gives three ReadNext calls after the single ReadFirst, which is the sequence the log must
  // show.
  policy.nextReads = 3;
  // Angles are given in millionths of a degree, so 10000000 reads back as 10.0 and 20000000 as
  // 20.0. The leading 0 comes out as the kind ePie and the 1 as clockwise.
  policy.prefs = MakePrefs(0, 1, 10000000, 20000000);
  // Starts at a value that neither the dirty nor the clean state has, so the check for 1 also
  // fails if the callback never runs.
  int dirtyDuringRead = -1;
  policy.onReadFirst = [&](WEllipseDataSource*) { dirtyDuringRead = policy.IsDataDirty(); };
  NotificationRecorder recorder(source);

  EXPECT_DOUBLE_EQ(source.GetStartingAngle(), 10.0);
  // The policy is clean by now, so this second getter must add nothing to the log. A read per
  // property would show up as a second ReadFirst.
  source.GetEndingAngle();

  EXPECT_EQ(m_pLog->events, (std::vector<std::string>{"ReadFirst", "ReadNext", "ReadNext", "ReadNext"}));
  EXPECT_EQ(dirtyDuringRead, 1);
  EXPECT_EQ(policy.IsDataDirty(), 0);
  EXPECT_TRUE(recorder.Take().empty()) << "a read notifies nobody";
}

TEST_F(DataSourceTest, CleanPolicyIsNotReadAgainUntilMarkedDirty) {
  WEllipseDataSource& source = NewSource();
  Install(source, m_pLog);
  source.GetStartingAngle();
  // A different property from the one before it: a single read serves them all, which is why the
  // count below is still 1.
  source.GetClockwiseChecked();
  ASSERT_EQ(m_pLog->readFirst, 1);

  source.SetDataDirty(1);
  source.GetActiveEllipseType();

  EXPECT_EQ(m_pLog->readFirst, 2);
}

// ---- Policy replacement and references ----

TEST_F(DataSourceTest, NullPolicyReleasesTheOldOneAndKeepsTheLastValues) {
  WEllipseDataSource& source = NewSource();
  ScriptedPolicy& policy = Install(source, m_pLog);
  policy.prefs = MakePrefs(0, 1, 10000000, 20000000);
  source.GetStartingAngle();
  NotificationRecorder recorder(source);

  // Gives up the one reference the data source held, which destroys the policy. The local
  // reference to it dangles from here on, so the checks below go through the log and the data
  // source.
  source.SetDataSourcePolicy(nullptr);

  EXPECT_EQ(m_pLog->destroyed, 1);
  EXPECT_EQ(m_pLog->dirtyWhenDestroyed, 1) << "marked dirty before it was released";
  EXPECT_EQ(recorder.Take(), AllPropertyNames());
  EXPECT_EQ(source.GetDataSourcePolicy(), nullptr);
  // With no policy there is nothing to read from, although everything was just announced as
  // changed. The getters fall back on the values of the last read, and the ReadFirst count stays
  // at 1.
  EXPECT_DOUBLE_EQ(source.GetStartingAngle(), 10.0);
  EXPECT_DOUBLE_EQ(source.GetEndingAngle(), 20.0);
  EXPECT_EQ(source.GetEllipseType(), ePie);
  EXPECT_EQ(source.GetClockwiseChecked(), 1);
  EXPECT_EQ(m_pLog->readFirst, 1);
}

TEST_F(DataSourceTest, CurrentPolicyPassedAgainStaysAliveAndDirty) {
  WEllipseDataSource& source = NewSource();
  ScriptedPolicy& policy = Install(source, m_pLog);
  source.GetStartingAngle();
  NotificationRecorder recorder(source);

  // The data source holds the sole reference here. Were it given up before the new one is taken,
  // the count would fall from 1 to 0 and the policy would be destroyed in the middle of its own
  // installation.
  source.SetDataSourcePolicy(&policy);

  EXPECT_EQ(m_pLog->destroyed, 0);
  EXPECT_EQ(source.GetDataSourcePolicy(), &policy);
  EXPECT_EQ(policy.GetRefCount(), 1);
  EXPECT_EQ(policy.IsDataDirty(), 1);
  EXPECT_EQ(recorder.Take(), AllPropertyNames());
  // Passing the same policy again counts as a change of policy, so it is dirty and this getter
  // reads a second time.
  source.GetStartingAngle();
  EXPECT_EQ(m_pLog->readFirst, 2);
}

TEST_F(DataSourceTest, ReferenceCountsOfRealPolicies) {
  WEllipseDataSource& source = NewSource();
  WEllipseDataSourcePolicy* first = WEllipsePreferencePolicy::CreatePolicy();
  ASSERT_NE(first, nullptr);
  // A newly created policy belongs to nobody: its count is 0 until the data source takes the first
  // reference. Code that creates one and never installs it has no reference to release.
  EXPECT_EQ(first->GetRefCount(), 0);
  EXPECT_EQ(hostsim::Live().policies, 1);

  source.SetDataSourcePolicy(first);
  EXPECT_EQ(first->GetRefCount(), 1);

  WEllipseDataSourcePolicy* second = WEllipseSelectionPolicy::CreatePolicy();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetRefCount(), 0);
  // The count of the first policy goes from 1 to 0 here, so its pointer must not be used after
  // this call. The host's counters stand in for it: one live policy and one release.
  source.SetDataSourcePolicy(second);

  EXPECT_EQ(hostsim::Live().policies, 1) << "the first policy is destroyed on replacement";
  EXPECT_EQ(hostsim::Calls().PolicyRelease, 1U);
  EXPECT_EQ(second->GetRefCount(), 1);
  EXPECT_EQ(second->IsDataDirty(), 1);
}

TEST_F(DataSourceTest, DestructionReleasesThePolicyWithoutMarkingOrNotifying) {
  // Held by the test itself, since the data source has to end in the middle of the test while the
  // log and the recorder live on.
  auto source = std::make_unique<WEllipseDataSource>();
  Install(*source, m_pLog);
  source->GetStartingAngle();
  auto recorder = std::make_unique<NotificationRecorder>(*source);
  // The host's own count of broadcasts is compared as well, so the check does not rest on the
  // recorder alone while its data source is being destroyed.
  const auto notifiedBefore = hostsim::Calls().UpdateListeners;

  source.reset();

  EXPECT_EQ(m_pLog->destroyed, 1);
  // The policy was clean after the read and must still be so at its end. Replacing a policy marks
  // the old one dirty first; the destructor must not take that path, because marking would notify
  // listeners of a data source that is going away.
  EXPECT_EQ(m_pLog->dirtyWhenDestroyed, 0);
  EXPECT_EQ(hostsim::Calls().UpdateListeners, notifiedBefore);
  EXPECT_TRUE(recorder->Take().empty());
}

// ---- Apply ----

TEST_F(DataSourceTest, ApplyChangesDoesNothingWithImmediateModeOff) {
  WEllipseDataSource& source = NewSource();
  Install(source, m_pLog);
  source.GetStartingAngle();
  source.SetImmediateMode(0);

  // Stores the value and sets its changed flag, but with the mode off neither the setter nor the
  // explicit ApplyChanges reaches the policy.
  source.SetStartingAngle(10.0);
  source.ApplyChanges();

  EXPECT_EQ(m_pLog->apply, 0);
  EXPECT_EQ(ChangedFlags(source), std::vector<int>{eChangedStartingAngle});

  source.SetImmediateMode(1);
  // The pending change is not lost. Once the mode is on, a single apply hands over the flag left
  // from before, and the flag is cleared afterwards.
  source.ApplyChanges();

  EXPECT_EQ(m_pLog->apply, 1);
  EXPECT_EQ(m_pLog->appliedFlags.back(), std::vector<int>{eChangedStartingAngle});
  EXPECT_TRUE(ChangedFlags(source).empty());
}

TEST_F(DataSourceTest, ApplyNeedsAChangedFlagAndIgnoresThePolicysResult) {
  WEllipseDataSource& source = NewSource();
  ScriptedPolicy& policy = Install(source, m_pLog);
  // The policy will report 0 from its apply. The changed flags must be cleared all the same,
  // otherwise the next ApplyChanges would run the policy again for the same changes.
  policy.applyResult = 0;
  source.GetStartingAngle();

  // A read sets no changed flag, so there is nothing to hand over and the policy is not called.
  source.ApplyChanges();
  EXPECT_EQ(m_pLog->apply, 0);

  source.MarkAllDataAsChanged(1);
  source.GetBlankDataFlags()->SetAllFlags();
  source.ApplyChanges();

  EXPECT_EQ(m_pLog->apply, 1);
  const std::vector<int>& applied = m_pLog->appliedFlags.back();
  // Must abort the test when it fails: the next line forms an iterator six places in, which would
  // run past the end of a shorter list.
  ASSERT_GE(applied.size(), 6U);
  EXPECT_EQ(std::vector<int>(applied.begin(), applied.begin() + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(ChangedFlags(source).empty());
  // The policy wrote no record, so nothing says that the objects agree now.
  EXPECT_EQ(test_support::BlankFlags(source), (std::vector<int>{1, 2, 3}));
}

TEST_F(DataSourceTest, MarkAllDataAsChangedLeavesBlankFlags) {
  WEllipseDataSource& source = NewSource();
  source.GetBlankDataFlags()->SetFlag(eBlankStartingAngle, 1);

  source.MarkAllDataAsChanged(1);
  // Compared with the size of the flag set instead of a fixed number, so the check still holds
  // when a changed flag is added.
  EXPECT_EQ(ChangedFlags(source).size(), source.GetChangedDataFlags()->GetCount());
  source.MarkAllDataAsChanged(0);

  EXPECT_TRUE(ChangedFlags(source).empty());
  EXPECT_EQ(test_support::BlankFlags(source), std::vector<int>{eBlankStartingAngle});
}

// ---- Creation through the factory, copies and lookups ----

TEST_F(DataSourceTest, FactoryMakesACompleteDataSourceThatFirstReadsThePreferences) {
  IDataSourceFactory* factory = IDataSourceRegistrar::GetInstance()->Find(L"WEllipseDataSource", L"frame");
  ASSERT_NE(factory, nullptr);
  EXPECT_STREQ(factory->GetName(), L"WEllipseDataSource");
  EXPECT_STREQ(factory->GetContextName(), L"frame");

  DataContext& frame = App().FrameContext();
  ASSERT_NE(frame.CreateDataSource(L"WEllipseDataSource"), nullptr);
  WEllipseDataSource* source = GetEllipseDataSource(&frame);
  ASSERT_NE(source, nullptr);

  WEllipseDataSourcePolicy* policy = source->GetDataSourcePolicy();
  ASSERT_NE(policy, nullptr);
  EXPECT_EQ(policy->GetPolicyType(), ePolicyPreference);
  EXPECT_EQ(policy->GetRefCount(), 1);
  EXPECT_EQ(policy->IsDataDirty(), 1);
  EXPECT_EQ(source->GetDataSourceProvider(), &frame);
  // These are the names that listeners are told of. A name the property map does not know would
  // give NoType, and a listener could then not read what it was just notified about.
  for (const std::wstring& name : AllPropertyNames()) {
    EXPECT_FALSE(source->GetDynamicType(name).IsSameType(IReflectable::NoType()))
        << std::string(name.begin(), name.end());
  }

  // Changed after creation: the read is lazy, so the first read still sees this.
  EXPECT_EQ(hostsim::Calls().GetEllipsePrefs, 0U);
  App().Preferences().SetEllipsePrefs(MakePrefs(0, 1, 15000000, 75000000));

  EXPECT_DOUBLE_EQ(source->GetStartingAngle(), 15.0);
  EXPECT_DOUBLE_EQ(source->GetEndingAngle(), 75.0);
  EXPECT_EQ(source->GetClockwiseChecked(), 1);
  EXPECT_EQ(source->GetActiveEllipseType(), L"PieType");
  EXPECT_EQ(policy->IsDataDirty(), 0);
}

TEST_F(DataSourceTest, DataSourceAndFactoryGiveTheOneRegisteredNamePointer) {
  IDataSourceFactory* factory = IDataSourceRegistrar::GetInstance()->Find(L"WEllipseDataSource", L"frame");
  ASSERT_NE(factory, nullptr);
  DataContext& frame = App().FrameContext();
  frame.CreateDataSource(L"WEllipseDataSource");
  const WEllipseDataSource* source = GetEllipseDataSource(&frame);
  ASSERT_NE(source, nullptr);

  const wchar_t* name = source->GetDataSourceName();
  // Compares addresses, not text: an equal string in another buffer would fail here. Callers may
  // therefore tell data sources apart by the pointer alone.
  EXPECT_EQ(name, factory->GetName());
  EXPECT_EQ(name, factory->GetName()) << "the same pointer every time";
  EXPECT_EQ(name, DataSource<WEllipseDataSource>::GetRegisteredDataSourceName());
}

TEST_F(DataSourceTest, AutoCreateCreatesNothing) {
  IDataSourceFactory* factory = IDataSourceRegistrar::GetInstance()->Find(L"WEllipseDataSource", L"frame");
  ASSERT_NE(factory, nullptr);
  DataContext& frame = App().FrameContext();
  // Clears what the fixture and the lookup have counted so far, so that the zeros below speak for
  // AutoCreate alone.
  hostsim::Calls().Reset();

  factory->AutoCreate(&frame);

  EXPECT_EQ(frame.GetDataSource(L"WEllipseDataSource"), nullptr);
  EXPECT_EQ(hostsim::Live().dataSources, 0);
  EXPECT_EQ(hostsim::Live().policies, 0);
  EXPECT_EQ(hostsim::Calls().SetDataSourceProvider, 0U);
  EXPECT_EQ(hostsim::Calls().PostConstruct, 0U);
}

TEST_F(DataSourceTest, CopyTakesBothFlagSetsTheImmediateModeAndEveryValue) {
  WEllipseDataSource& original = NewSource();
  original.SetData(MakePrefs(0, 1, 10000000, 20000000), 1);
  original.SetImmediateMode(0);
  original.SetMinStartingEndingAngle(-100.0);
  original.SetMaxStartingEndingAngle(200.0);
  // Has to come after the setters, which set changed flags of their own. The two partial sets
  // built next would expose a copy that sets all flags or none.
  original.GetChangedDataFlags()->ClearAllFlags();
  original.GetChangedDataFlags()->SetFlag(eChangedStartingAngle, 1);
  original.GetChangedDataFlags()->SetFlag(eChangedMinAngle, 1);
  original.GetBlankDataFlags()->SetFlag(eBlankEllipseType, 1);
  original.GetBlankDataFlags()->SetFlag(eBlankEndingAngle, 1);

  WEllipseDataSource copy(original);

  EXPECT_EQ(ChangedFlags(copy), (std::vector<int>{eChangedStartingAngle, eChangedMinAngle}));
  EXPECT_EQ(test_support::BlankFlags(copy), (std::vector<int>{eBlankEllipseType, eBlankEndingAngle}));
  EXPECT_EQ(copy.m_bImmediateMode, 0);
  EXPECT_EQ(copy.GetEllipseType(), ePie);
  EXPECT_EQ(copy.GetClockwiseChecked(), 1);
  EXPECT_DOUBLE_EQ(copy.GetStartingAngle(), 10.0);
  EXPECT_DOUBLE_EQ(copy.GetEndingAngle(), 20.0);
  EXPECT_DOUBLE_EQ(copy.GetMinStartingEndingAngle(), -100.0);
  EXPECT_DOUBLE_EQ(copy.GetMaxStartingEndingAngle(), 200.0);
}

TEST_F(DataSourceTest, CopySharesThePolicyAndDoesNotFillItsMapAgain) {
  DataContext& frame = App().FrameContext();
  frame.CreateDataSource(L"WEllipseDataSource");
  WEllipseDataSource* original = GetEllipseDataSource(&frame);
  ASSERT_NE(original, nullptr);
  original->GetStartingAngle();
  original->SetEndingAngle(33.0);
  // The three counters are taken after the original is complete. Any growth while the copy is made
  // would mean that it queued a post-construction or registered its properties once more.
  const auto queued = hostsim::Calls().CallOnPostConstruct;
  const auto delegates = hostsim::Calls().AddDelegate;
  const auto types = hostsim::Calls().AddType;

  {
    // Lives in a block of its own so that its destructor runs before the last check: the count
    // goes from 1 to 2 with the copy and back to 1 without it.
    WEllipseDataSource copy(*original);
    EXPECT_EQ(hostsim::Calls().CallOnPostConstruct, queued);
    EXPECT_EQ(hostsim::Calls().AddDelegate, delegates);
    EXPECT_EQ(hostsim::Calls().AddType, types);
    EXPECT_EQ(copy.GetDataSourcePolicy(), original->GetDataSourcePolicy());
    EXPECT_EQ(original->GetDataSourcePolicy()->GetRefCount(), 2);
    EXPECT_DOUBLE_EQ(copy.GetEndingAngle(), 33.0);
    EXPECT_FALSE(copy.GetDynamicType(L"StartingAngle").IsSameType(IReflectable::NoType()));
  }
  EXPECT_EQ(original->GetDataSourcePolicy()->GetRefCount(), 1);
}

TEST_F(DataSourceTest, AssignmentReplacesThePolicyWithoutMarkingOrNotifying) {
  WEllipseDataSource& target = NewSource();
  Install(target, m_pLog);
  target.GetStartingAngle();
  WEllipseDataSource& other = NewSource();
  auto otherLog = std::make_shared<PolicyLog>();
  ScriptedPolicy& otherPolicy = Install(other, otherLog);
  other.GetStartingAngle();
  // Turned off before the next setter, so that the changed flag of the maximum angle stays pending
  // and the assignment has something to carry over.
  other.SetImmediateMode(0);
  other.SetMaxStartingEndingAngle(100.0);
  NotificationRecorder recorder(target);

  // Unlike SetDataSourcePolicy, assignment copies a complete state: the values come along with the
  // policy, so the shared policy stays clean and no new read is needed. The old policy is released
  // without being marked dirty.
  target = other;

  EXPECT_EQ(m_pLog->destroyed, 1);
  EXPECT_EQ(m_pLog->dirtyWhenDestroyed, 0);
  EXPECT_EQ(target.GetDataSourcePolicy(), &otherPolicy);
  EXPECT_EQ(otherPolicy.GetRefCount(), 2);
  EXPECT_EQ(otherPolicy.IsDataDirty(), 0);
  EXPECT_EQ(target.m_bImmediateMode, 0);
  EXPECT_DOUBLE_EQ(target.GetMaxStartingEndingAngle(), 100.0);
  EXPECT_EQ(ChangedFlags(target), std::vector<int>{eChangedMaxAngle});
  EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(DataSourceTest, LookupThatFindsNothingGivesNull) {
  EXPECT_EQ(GetEllipseDataSource(nullptr), nullptr);
  EXPECT_EQ(GetEllipseDataSource(&App().FrameContext()), nullptr);

  // A context of another name has no factory for it, and so never holds one.
  DataContext other(L"elsewhere");
  EXPECT_EQ(other.CreateDataSource(L"WEllipseDataSource"), nullptr);
  EXPECT_EQ(GetEllipseDataSource(&other), nullptr);
}

// ---- A listener that replaces the running policy ----

TEST_F(DataSourceTest, ListenerReplacingThePolicyDuringAReadStopsTheReadSafely) {
  WEllipseDataSource& source = NewSource();
  ScriptedPolicy& running = Install(source, m_pLog);
  // Up to five more steps would follow ReadFirst, yet none may run once the policy has been
  // replaced.
  running.nextReads = 5;
  running.prefs = MakePrefs(1, 0, 10000000, 20000000);
  // What the running policy's host calls set off: a broadcast, in which a listener swaps policies.
  running.onReadFirst = [](WEllipseDataSource* pSource) { pSource->UpdateListeners(L"Probe"); };
  auto nextLog = std::make_shared<PolicyLog>();
  ScriptedPolicy* next = nullptr;
  int destroyedInsideTheRead = -1;
  NotificationRecorder recorder(source);
  recorder.onNotify = [&](const CString& name) {
    // Installing a policy notifies as well and so enters this callback again. The name and the
    // null check limit the swap to one; without them the listener would keep installing policies.
    if (name == L"Probe" && next == nullptr) {
      next = new ScriptedPolicy(nextLog);
      next->prefs = MakePrefs(1, 0, 40000000, 50000000);
      source.SetDataSourcePolicy(next);
      // Sampled while the old policy's ReadFirst is still on the call stack. Its count must not
      // reach 0 yet, so the read has to hold a reference of its own until it returns.
      destroyedInsideTheRead = m_pLog->destroyed;
    }
  };

  source.GetStartingAngle();

  EXPECT_EQ(destroyedInsideTheRead, 0) << "the running policy outlives its own call";
  EXPECT_EQ(m_pLog->destroyed, 1);
  EXPECT_EQ(m_pLog->readNext, 0) << "a replaced policy's read stops";
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(source.GetDataSourcePolicy(), next);
  EXPECT_EQ(next->IsDataDirty(), 1) << "only the policy that was read is marked clean";

  // The interrupted read left the new policy dirty, so this getter performs its first read and
  // finds 40000000 millionths, that is 40.0.
  EXPECT_DOUBLE_EQ(source.GetStartingAngle(), 40.0);
  EXPECT_EQ(nextLog->readFirst, 1);
  EXPECT_EQ(next->IsDataDirty(), 0);
}

// A read asked for while the apply runs is offered again once it is over; a listener that the
// framework lets destroy the data source inside that second round ends it there: nothing of the
// data source is touched afterwards (the sanitizers and memcheck watch this), and the setter's
// own notification does not come.
TEST_F(DataSourceTest, DestroyedInsideTheNotificationsThatFollowAnApply) {
  DataContext& frame = App().FrameContext();
  frame.CreateDataSource(L"WEllipseDataSource");
  WEllipseDataSource* source = GetEllipseDataSource(&frame);
  ASSERT_NE(source, nullptr);
  ScriptedPolicy& running = Install(*source, m_pLog);
  source->GetStartingAngle();
  // Marking the clean policy dirty sends the first full round. The getter after it cannot read
  // during an apply, so its request is deferred, and that causes the second round once the apply
  // is over.
  running.onApply = [](WEllipseDataSource* pSource) {
    pSource->SetDataDirty(1);
    pSource->GetStartingAngle();
  };
  std::vector<std::wstring> heard;
  NotificationRecorder recorder(*source);
  recorder.onNotify = [&](const CString& name) {
    heard.push_back(name);
    // One name more than a full round, which is the first name of the second round. The data
    // source is thus destroyed while it is still notifying.
    if (heard.size() == AllPropertyNames().size() + 1) {
      frame.DestroyDataSource(L"WEllipseDataSource");
    }
  };

  source->SetStartingAngle(12.0);

  // The data source and its policy are gone, so neither local name may be used any more. The log
  // and the host's counters are what is left to check.
  EXPECT_EQ(m_pLog->apply, 1);
  EXPECT_EQ(m_pLog->destroyed, 1);
  EXPECT_EQ(hostsim::Live().dataSources, 0);
  EXPECT_EQ(heard, Concat({AllPropertyNames(), {L"ActiveEllipseType"}}));
}

TEST_F(DataSourceTest, ListenerReplacingThePolicyDuringAnApplyGetsFreshValuesAfterIt) {
  WEllipseDataSource& source = NewSource();
  ScriptedPolicy& running = Install(source, m_pLog);
  source.GetStartingAngle();
  running.onApply = [](WEllipseDataSource* pSource) { pSource->UpdateListeners(L"Probe"); };
  auto nextLog = std::make_shared<PolicyLog>();
  ScriptedPolicy* next = nullptr;
  // Differs from the expected 12.0, so a listener that never ran would be noticed.
  double readInsideTheApply = 0;
  NotificationRecorder recorder(source);
  recorder.onNotify = [&](const CString& name) {
    if (name == L"Probe" && next == nullptr) {
      next = new ScriptedPolicy(nextLog);
      next->prefs = MakePrefs(1, 0, 40000000, 50000000);
      source.SetDataSourcePolicy(next);
      // The new policy is dirty, but a read now would overwrite the value being applied. The
      // getter gives the 12.0 held and leaves the read for later.
      readInsideTheApply = source.GetStartingAngle();
    }
  };

  source.SetStartingAngle(12.0);

  EXPECT_DOUBLE_EQ(readInsideTheApply, 12.0) << "inside the apply the values held are shown";
  EXPECT_EQ(nextLog->readFirst, 0);
  EXPECT_EQ(m_pLog->apply, 1);
  EXPECT_EQ(m_pLog->destroyed, 1);
  EXPECT_TRUE(ChangedFlags(source).empty());
  // The probe, the old policy marked dirty, the deferred read offered again, the setter's own.
  EXPECT_EQ(recorder.Take(), Concat({{L"Probe"}, AllPropertyNames(), AllPropertyNames(), {L"StartingAngle"}}));

  EXPECT_DOUBLE_EQ(source.GetStartingAngle(), 40.0);
  EXPECT_EQ(nextLog->readFirst, 1);
}

}  // namespace

namespace {

// Post-construction fills the property map before it installs the preference policy: installing
// notifies every property, and a bar that reads at once must find the properties it is told of.
TEST_F(DataSourceTest, PostConstructFillsTheMapBeforeTheFirstNotification) {
  WEllipseDataSource& source = NewSource();
  test_support::NotificationRecorder recorder(source);
  // Empty until the first notification, which keeps "nothing was notified" apart from a count that
  // happens to be 0.
  std::optional<std::uint64_t> delegatesAtFirstNotification;
  recorder.onNotify = [&](const CString& /*name*/) {
    if (!delegatesAtFirstNotification) {
      delegatesAtFirstNotification = hostsim::Calls().AddDelegate;
    }
  };
  const std::uint64_t delegatesBefore = hostsim::Calls().AddDelegate;

  source.PostConstruct();

  ASSERT_TRUE(delegatesAtFirstNotification.has_value()) << "installing the policy notifies";
  // The two comparisons belong together. If the counter stood at 100 before, 107 at the first
  // notification and 114 at the end, this one would pass and the next would fail, showing a map
  // filled halfway.
  EXPECT_GT(*delegatesAtFirstNotification, delegatesBefore) << "the map was not filled yet";
  EXPECT_EQ(*delegatesAtFirstNotification, hostsim::Calls().AddDelegate) << "the map was filled only in part";
  EXPECT_EQ(recorder.Take(), test_support::AllPropertyNames());
  ASSERT_NE(source.GetDataSourcePolicy(), nullptr);
  EXPECT_EQ(source.GetDataSourcePolicy()->GetPolicyType(), ePolicyPreference);
}

// An apply running on one data source defers only what is asked of that data source: another
// data source written or read from inside it (a listener, a host call) applies and reads at once.
TEST_F(DataSourceTest, AnotherDataSourceAppliesAndReadsAtOnceInsideARunningApply) {
  WEllipseDataSource& first = NewSource();
  WEllipseDataSource& second = NewSource();
  auto firstLog = std::make_shared<test_support::PolicyLog>();
  auto secondLog = std::make_shared<test_support::PolicyLog>();
  test_support::ScriptedPolicy& firstPolicy = Install(first, firstLog);
  Install(second, secondLog);
  first.GetStartingAngle();
  second.GetStartingAngle();
  // Makes the getter inside the apply need a real read. The line above brought the ReadFirst count
  // to 1, so a read carried out at once makes it 2, and a deferred one leaves it at 1.
  second.SetDataDirty(1);
  int secondAppliesInside = -1;
  int secondReadsInside = -1;
  firstPolicy.onApply = [&](WEllipseDataSource* /*pSource*/) {
    second.SetStartingAngle(45.0);
    // Both counts are taken inside the first apply. Checked after it, they would look the same for
    // work that had merely been put off until the end.
    secondAppliesInside = secondLog->apply;
    second.GetEndingAngle();
    secondReadsInside = secondLog->readFirst;
    firstPolicy.onApply = nullptr;
  };

  first.SetStartingAngle(10.0);

  EXPECT_EQ(secondAppliesInside, 1) << "the second data source's apply waited for the first's";
  EXPECT_EQ(secondReadsInside, 2) << "the second data source's read waited for the first's apply";
  EXPECT_EQ(firstLog->apply, 1) << "the first apply ran again for a write on another data source";
  EXPECT_TRUE(ChangedFlags(second).empty());
}

}  // namespace
