// SPDX-License-Identifier: Apache-2.0
// Two data sources, each with its own object policy and ellipses, driven on two threads at once:
// every read shows that thread's ellipses and every apply reaches them, exactly as when one
// thread does the same alone. A policy runs on whichever thread calls its data source, and
// nothing the module keeps may be shared between data sources. Run under ThreadSanitizer by the
// tsan preset.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseObjectPolicy.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>

namespace {

constexpr int kEllipses = 6;
constexpr int kRounds = 400;
constexpr std::int32_t kDegree = 1000000;

/// One thread's share: its data source and its ellipses, and what it saw go wrong.
struct Lane {
  std::unique_ptr<WEllipseDataSource> pSource;
  std::vector<hostsim::Node*> nodes;
  std::vector<std::string> faults;

  void Expect(bool ok, int nRound, const char* what) {
    if (!ok && faults.size() < 10) {
      faults.push_back("round " + std::to_string(nRound) + ": " + what);
    }
  }

  /// Rounds of: the host sets the records (equal ones in even rounds, ending apart in odd ones), a
  /// new object policy over them, the read, an apply of a starting angle, the read again.
  void Run() {
    std::vector<WNodeHandle*> handles(nodes.begin(), nodes.end());
    for (int r = 0; r < kRounds; ++r) {
      const bool bApart = r % 2 == 1;
      const std::int32_t nStart = 10 * kDegree * (r % 5);
      for (int i = 0; i < kEllipses; ++i) {
        ELLPATH& path = nodes[static_cast<std::size_t>(i)]->record.ellpath;
        path.nStartAngle = nStart;
        path.nEndAngle = (100 + (bApart ? i : 0)) * kDegree;
        path.bPie = 0;
      }
      pSource->SetDataSourcePolicy(WEllipseObjectPolicy::CreatePolicy(handles.data(), kEllipses));
      // The bar's angles mirror the object's: the starting angle is the first ellipse's end.
      Expect(pSource->GetStartingAngle() == 260.0, r, "starting angle read");
      Expect(pSource->GetStartingAngleBlank() == (bApart ? 1 : 0), r, "starting angle blank");
      Expect(pSource->GetEndingAngle() == (nStart == 0 ? 0.0 : 360.0 - nStart / kDegree), r, "ending angle read");
      Expect(pSource->GetEndingAngleBlank() == 0, r, "ending angle blank");
      Expect(pSource->GetEllipseType() == eArc, r, "kind read");

      const int nAngle = 1 + r % 90;
      pSource->SetStartingAngle(nAngle);
      for (const hostsim::Node* node : nodes) {
        Expect(node->record.ellpath.nEndAngle == (360 - nAngle) * kDegree, r, "applied end angle");
        Expect(node->record.ellpath.nStartAngle == nStart, r, "start angle kept");
      }
      pSource->SetDataDirty(1);
      Expect(pSource->GetStartingAngle() == nAngle && pSource->GetStartingAngleBlank() == 0, r, "read after apply");
    }
  }
};

class DataSourcesOnTwoThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    App().Reset();
    m_pDoc = App().NewDocument();
    for (Lane& lane : m_Lanes) {
      lane.pSource = std::make_unique<WEllipseDataSource>();
      for (int i = 0; i < kEllipses; ++i) {
        lane.nodes.push_back(m_pDoc->AddEllipse(0, 0, false));
      }
    }
  }
  void TearDown() override {
    for (Lane& lane : m_Lanes) {
      lane.pSource.reset();
    }
    App().Reset();
    EXPECT_EQ(hostsim::Live().policies, 0);
  }
  static hostsim::Application& App() { return hostsim::Application::Instance(); }

  hostsim::Document* m_pDoc = nullptr;
  std::array<Lane, 2> m_Lanes;
};

TEST_F(DataSourcesOnTwoThreads, ReadAndApplyAsEachWouldAlone) {
  // One lane alone first: what the host counts for one lane's work.
  hostsim::Calls().Reset();
  m_Lanes[0].Run();
  const std::uint64_t nAlone = hostsim::Calls().GetObjectProp;
  const std::uint64_t nReleasesAlone = hostsim::Calls().PolicyRelease;
  ASSERT_TRUE(m_Lanes[0].faults.empty()) << m_Lanes[0].faults.front();
  ASSERT_GT(nAlone, 0U);
  // Both lanes start the run together without a policy, as lane 0 started alone.
  m_Lanes[0].pSource->SetDataSourcePolicy(nullptr);

  hostsim::Calls().Reset();
  std::atomic<bool> go = false;
  std::vector<std::thread> threads;
  for (Lane& lane : m_Lanes) {
    threads.emplace_back([&go, &lane] {
      while (!go.load(std::memory_order_acquire)) {
        std::this_thread::yield();
      }
      lane.Run();
    });
  }
  go.store(true, std::memory_order_release);
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const Lane& lane : m_Lanes) {
    for (const std::string& fault : lane.faults) {
      ADD_FAILURE() << fault;
    }
  }
  EXPECT_EQ(hostsim::Calls().GetObjectProp, 2 * nAlone);
  EXPECT_EQ(hostsim::Calls().PolicyRelease, 2 * nReleasesAlone);
}

}  // namespace
