// SPDX-License-Identifier: Apache-2.0
// The stand-in's own bookkeeping written from several threads at once: every call counted, every
// traced call and every violation recorded once, the policy ledger and the post-construction
// record kept exact. Run under ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <BaseToolCore/DataSourcePolicy.h>
#include <TvoUtils/PostConstructible.h>
#include <VgxCore/Objects.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>
#include <hostsim/Policies.h>

namespace {

constexpr int kThreads = 4;
constexpr int kCalls = 20000;

class CountedPolicy final : public WBaseDataSourcePolicy {};

class Built final : public TvoUtils::PostConstructible {};

/// Runs `work(thread)` on kThreads threads at once, released together.
template <class Work>
void OnThreads(const Work& work) {
  std::atomic<bool> go = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load(std::memory_order_acquire)) {
        std::this_thread::yield();
      }
      work(t);
    });
  }
  go.store(true, std::memory_order_release);
  for (std::thread& thread : threads) {
    thread.join();
  }
}

class StandInAcrossThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    App().Reset();
    hostsim::Calls().Reset();
  }
  void TearDown() override { App().Reset(); }
  static hostsim::Application& App() { return hostsim::Application::Instance(); }
};

TEST_F(StandInAcrossThreads, CountsAndTracesEveryCall) {
  hostsim::Document* doc = App().NewDocument();
  std::vector<WNodeHandle*> nodes;
  for (int t = 0; t < kThreads; ++t) {
    nodes.push_back(doc->AddEllipse(0, 90000000 * (t % 4), false));
  }
  hostsim::Calls().Reset();
  hostsim::TraceRecording recording;
  OnThreads([&](int t) {
    for (int i = 0; i < kCalls; ++i) {
      GetObjectProp(nodes[static_cast<std::size_t>(t)], kEllipsePropId, nullptr);
    }
  });
  EXPECT_EQ(hostsim::Calls().GetObjectProp, std::uint64_t{kThreads} * kCalls);
  const std::vector<std::string> calls = recording.Take();
  ASSERT_EQ(calls.size(), std::size_t{kThreads} * kCalls);
  for (int t = 0; t < kThreads; ++t) {
    const std::string call = "GetObjectProp(n" + std::to_string(t + 1) + ", 30, null)";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), call), kCalls) << call;
  }
}

// Each thread steps a share of its own, summed when read: the sum must see the shares of threads
// that have ended, of the threads that took their shares over, and of those still counting, and a
// reset must clear every share, not only the reader's.
TEST_F(StandInAcrossThreads, CountsSumEveryThreadsShareAndAResetClearsThemAll) {
  hostsim::Document* doc = App().NewDocument();
  WNodeHandle* node = doc->AddEllipse(0, 90000000, false);
  hostsim::Calls().Reset();
  const auto count = [&](int) {
    for (int i = 0; i < kCalls; ++i) {
      GetObjectProp(node, kEllipsePropId, nullptr);
    }
  };
  OnThreads(count);
  std::uint64_t nSeen = 0;
  bool bMonotonic = true;
  OnThreads([&](int t) {
    if (t != 0) {
      count(t);
      return;
    }
    // Read while the others count: never less than before, never more than they will reach.
    for (int i = 0; i < 200; ++i) {
      const std::uint64_t n = hostsim::Calls().GetObjectProp;
      bMonotonic = bMonotonic && n >= nSeen && n <= std::uint64_t{2 * kThreads - 1} * kCalls;
      nSeen = n;
    }
  });
  EXPECT_TRUE(bMonotonic);
  EXPECT_EQ(hostsim::Calls().GetObjectProp, std::uint64_t{2 * kThreads - 1} * kCalls);

  hostsim::Calls().Reset();
  EXPECT_EQ(hostsim::Calls().GetObjectProp, 0U);
  OnThreads([&](int) { GetObjectProp(node, kEllipsePropId, nullptr); });
  EXPECT_EQ(hostsim::Calls().GetObjectProp, std::uint64_t{kThreads});

  // A count stepped up on one thread and down on another reads as the difference.
  const std::int64_t nNodes = hostsim::Live().nodes;
  std::thread([] { ++hostsim::Live().nodes; }).join();
  --hostsim::Live().nodes;
  EXPECT_EQ(hostsim::Live().nodes, nNodes);
}

TEST_F(StandInAcrossThreads, CollectsEveryViolation) {
  OnThreads([](int t) {
    for (int i = 0; i < kCalls / 10; ++i) {
      hostsim::ReportViolation("thread " + std::to_string(t) + " call " + std::to_string(i));
    }
  });
  const std::vector<std::string> messages = hostsim::TakeViolations();
  EXPECT_EQ(messages.size(), std::size_t{kThreads} * (kCalls / 10));
  EXPECT_EQ(std::set<std::string>(messages.begin(), messages.end()).size(), messages.size());
}

TEST_F(StandInAcrossThreads, KeepsThePolicyLedgerAndThePostConstructionRecord) {
  const std::int64_t nLive = hostsim::Live().policies;
  std::atomic<int> nNotBuilt = 0;
  OnThreads([&](int /*t*/) {
    for (int i = 0; i < kCalls / 10; ++i) {
      auto* policy = new CountedPolicy;
      policy->AddRef();
      policy->Release();
      Built object;
      object.PostConstruct();
      if (!hostsim::HasPostConstructed(&object)) {
        ++nNotBuilt;
      }
    }
  });
  EXPECT_EQ(hostsim::Live().policies, nLive);
  EXPECT_TRUE(hostsim::HeldPolicies().empty());
  EXPECT_EQ(hostsim::Calls().PolicyRelease, std::uint64_t{kThreads} * (kCalls / 10));
  EXPECT_EQ(hostsim::Calls().PostConstruct, std::uint64_t{kThreads} * (kCalls / 10));
  EXPECT_EQ(nNotBuilt.load(), 0);
}

}  // namespace
