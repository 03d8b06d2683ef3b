// SPDX-License-Identifier: Apache-2.0
// Post-construction queues and the call counters of the stand-in utility library.
#include <TvoUtils/PostConstructible.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hostsim/Calls.h>

namespace {

// Two delegates are queued at construction and a third, on request, while the queue is running.
// m_Log records which of them ran and in what order.
class Queued : public TvoUtils::PostConstructible {
 public:
  Queued() {
    CallOnPostConstruct(Delegate::Bind<&Queued::First>(this));
    CallOnPostConstruct(Delegate::Bind<&Queued::Second>(this));
  }
  // Hands the source to the base but copies neither m_Log nor the flag. The delegates are bound to
  // the object that queued them, so the copy must not inherit them.
  Queued(const Queued& other) : TvoUtils::PostConstructible(other) {}
  Queued& operator=(const Queued& other) = default;

  void First() { m_Log.push_back("first"); }
  void Second() {
    m_Log.push_back("second");
    if (m_bQueueMore) {
      CallOnPostConstruct(Delegate::Bind<&Queued::Later>(this));
    }
  }
  void Later() { m_Log.push_back("later"); }

  using Delegate = TvoUtils::Delegate<void()>;
  std::vector<std::string> m_Log;
  bool m_bQueueMore = false;
};

TEST(PostConstructible, RunsTheQueueInOrderOnce) {
  // The counters are shared by the whole process, so the test starts them from zero before it
  // counts.
  hostsim::Calls().Reset();
  Queued object;
  EXPECT_EQ(hostsim::Calls().CallOnPostConstruct, 2u);
  EXPECT_TRUE(object.m_Log.empty());

  object.PostConstruct();
  EXPECT_EQ(object.m_Log, (std::vector<std::string>{"first", "second"}));
  object.PostConstruct();
  EXPECT_EQ(object.m_Log, (std::vector<std::string>{"first", "second"}));
  // The second call is counted although its queue was empty.
  EXPECT_EQ(hostsim::Calls().PostConstruct, 2u);
}

TEST(PostConstructible, CopyQueuesNothing) {
  Queued original;
  Queued copy(original);
  copy.PostConstruct();
  EXPECT_TRUE(copy.m_Log.empty());
  EXPECT_TRUE(original.m_Log.empty());

  Queued assigned;
  // Both logs are empty here, so the two lines expected later can only come from the queue that
  // assigned built itself.
  assigned = original;
  assigned.PostConstruct();
  EXPECT_EQ(assigned.m_Log, (std::vector<std::string>{"first", "second"})) << "assignment keeps this object's queue";
}

TEST(PostConstructible, WorkQueuedWhileRunningWaitsForTheNextRun) {
  Queued object;
  object.m_bQueueMore = true;
  object.PostConstruct();
  EXPECT_EQ(object.m_Log, (std::vector<std::string>{"first", "second"}));
  object.m_bQueueMore = false;
  object.PostConstruct();
  // The second run holds just Later; First and Second left the queue in the first run.
  EXPECT_EQ(object.m_Log, (std::vector<std::string>{"first", "second", "later"}));
}

TEST(CallCounts, ResetZeroesEveryCounter) {
  hostsim::Calls().Register = 3;
  hostsim::Calls().PostConstruct = 4;
  hostsim::Calls().QUILGetAppInterface = 5;
  hostsim::Calls().Reset();
  const hostsim::CallCounts zero{};
  // Comparing the whole struct covers counters the test does not set by name.
  EXPECT_EQ(std::memcmp(&hostsim::Calls(), &zero, sizeof zero), 0);
  EXPECT_EQ(&hostsim::Calls(), &hostsim::Calls());
}

}  // namespace
