// SPDX-License-Identifier: Apache-2.0
// A data source and its bars are one thread's at a time: a second thread that goes into either
// while the first is inside is named and stopped, and a handover between calls stays quiet.
#include <hostsim/PropertyBar.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <hostsim/Calls.h>

#include "hostsim/framework_fixtures.h"

namespace {

using hostsim::BindStatus;
using hostsim::PropertyBar;
using hostsim::Value;
using test_support::TestSource;

/// A data source with two bars bound to "Count", and a first thread held inside the first bar's
/// `Set` (in the broadcast that the write makes) until a second thread has made its call.
struct TwoBars {
  std::unique_ptr<TestSource> pSource = std::make_unique<TestSource>();
  TestSource& source = *pSource;
  PropertyBar first{pSource.get()};
  PropertyBar other{pSource.get()};

  TwoBars() {
    source.RegisterAll();
    (void)first.BindProperty(L"Count");
    (void)other.BindProperty(L"Count");
    (void)first.BindCommand(L"Reset");
  }

  void WhileInsideFirst(const std::function<void(TwoBars&)>& second) {
    std::atomic<bool> bInside = false;
    std::atomic<bool> bDone = false;
    first.SetNotifyObserver([&](const CString&) {
      bInside = true;
      while (!bDone) {
        std::this_thread::yield();
      }
    });
    std::thread thread([&] {
      while (!bInside) {
        std::this_thread::yield();
      }
      second(*this);
      bDone = true;
    });
    (void)first.Set(L"Count", Value{1});
    thread.join();
    first.SetNotifyObserver({});
  }
};

struct SecondThreadCase {
  const char* name;
  std::function<void(TwoBars&)> second;
  const char* message;
};

class SecondThreadDeathTest : public ::testing::TestWithParam<SecondThreadCase> {};

TEST_P(SecondThreadDeathTest, IsNamedAndAborts) {
  const SecondThreadCase& c = GetParam();
  EXPECT_DEATH(
      {
        hostsim::CollectViolations(false);
        TwoBars bars;
        bars.WhileInsideFirst(c.second);
      },
      c.message);
}

INSTANTIATE_TEST_SUITE_P(
    OneThreadAtATime, SecondThreadDeathTest,
    ::testing::Values(
        SecondThreadCase{
            .name = "TheSameBar",
            .second = [](TwoBars& bars) { (void)bars.first.Get(L"Count"); },
            .message = "stand-in host: call outside the host contract: PropertyBar::Get\\(\"Count\"\\) on one thread "
                       "while another thread is inside the same property bar: a data source, its policy and its "
                       "property bars are one thread's at a time"},
        SecondThreadCase{.name = "ASecondBarOfTheDataSource",
                         .second = [](TwoBars& bars) { (void)bars.other.Set(L"Count", Value{2}); },
                         .message = "stand-in host: call outside the host contract: PropertyBar::Set\\(\"Count\"\\) on "
                                    "one thread while another thread is inside its data source \"TestSource\""},
        SecondThreadCase{.name = "ASecondBarsFlush",
                         .second = [](TwoBars& bars) { (void)bars.other.Flush(); },
                         .message = "stand-in host: call outside the host contract: PropertyBar::Flush\\(\\) on one "
                                    "thread while another thread is inside its data source \"TestSource\""},
        // The host calling the data source itself, as the module's setter then broadcasts.
        SecondThreadCase{.name = "ASetterCalledWithoutABar",
                         .second = [](TwoBars& bars) { bars.source.SetLabel(L"x"); },
                         .message = "stand-in host: call outside the host contract: UpdateListeners\\(\"Label\"\\) of "
                                    "the data source \"TestSource\" on one thread while another thread is inside it"},
        SecondThreadCase{.name = "TheDataSourceDestroyed",
                         .second = [](TwoBars& bars) { bars.pSource.reset(); },
                         .message = "stand-in host: call outside the host contract: a data source destroyed on one "
                                    "thread while another thread is inside it"}),
    [](const ::testing::TestParamInfo<SecondThreadCase>& info) { return std::string(info.param.name); });

class SecondThreadTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(hostsim::TakeViolations().empty()); }
};

// Collected rather than aborting, the call is refused: the second thread reads and writes nothing.
TEST_F(SecondThreadTest, ACallFromASecondThreadIsRefused) {
  TwoBars bars;
  BindStatus eStatus = BindStatus::kOk;
  bars.WhileInsideFirst([&eStatus](TwoBars& inside) { (void)inside.other.Get(L"Count", &eStatus); });
  EXPECT_EQ(eStatus, BindStatus::kNotBound);
  EXPECT_EQ(bars.source.m_Log, (std::vector<std::string>{"put Count", "get Count"}))
      << "the first thread's write and its own bar's flush; no read of the second thread's";
  ASSERT_EQ(hostsim::TakeViolations().size(), 1u);
}

// Whichever thread has the data source and its bars, one after the other, is in order: each call
// gives the data source back as it returns, also when nested calls went in and out.
TEST_F(SecondThreadTest, AHandoverBetweenCallsIsQuiet) {
  TwoBars bars;
  ASSERT_EQ(bars.first.Set(L"Count", Value{1}), BindStatus::kOk);
  std::thread([&bars] {
    EXPECT_EQ(bars.other.Set(L"Count", Value{2}), BindStatus::kOk);
    EXPECT_EQ(std::get<int>(bars.first.Get(L"Count")), 2);
    bars.source.SetLabel(L"moved");
  }).join();
  EXPECT_EQ(std::get<int>(bars.other.Get(L"Count")), 2);
  EXPECT_EQ(bars.first.Invoke(L"Reset"), BindStatus::kOk);
  EXPECT_EQ(bars.source.m_nCount, 0);
}

// A bar detached, or its data source destroyed, inside a call through it gives the data source
// back at once: the data source may go, and what stays is free for any thread.
TEST_F(SecondThreadTest, ABarLetGoInsideACallLeavesNoMark) {
  TwoBars bars;
  bars.source.m_OnGetCount = [&bars] { bars.first.Detach(); };
  (void)bars.first.Get(L"Count");
  bars.source.m_OnGetCount = nullptr;
  std::thread([&bars] { EXPECT_EQ(bars.other.Set(L"Count", Value{3}), BindStatus::kOk); }).join();

  auto* source = new TestSource;
  source->RegisterAll();
  PropertyBar bar(source);
  ASSERT_EQ(bar.BindProperty(L"Count"), BindStatus::kOk);
  // Destroyed from the bar's own notification, inside the write's broadcast.
  bar.SetNotifyObserver([&source](const CString&) { delete std::exchange(source, nullptr); });
  (void)bar.Set(L"Count", Value{1});
  ASSERT_EQ(source, nullptr);
  std::thread([&bar] { EXPECT_EQ(bar.Set(L"Count", Value{2}), BindStatus::kNotBound); }).join();
  (void)hostsim::TakeViolations();  // the write after the destruction is that violation, not this one
}

}  // namespace
