// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the data-source and policy tests: a clean stand-in per test, a scripted policy,
// records built field by field, and flag read-outs (with the notification recorder).
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseDataSourcePolicy.h>
#include <VgxCore/Records.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>

#include "support/angles.h"
#include "support/notification_recorder.h"

namespace test_support {

/// The numbers of the flags set in `flags`, ascending.
inline std::vector<int> SetFlags(const WBitFlags& flags) {
  std::vector<int> numbers;
  for (unsigned n = 1; n <= flags.GetCount(); ++n) {
    if (flags.IsFlagSet(static_cast<unsigned char>(n)) != 0) {
      numbers.push_back(static_cast<int>(n));
    }
  }
  return numbers;
}

inline std::vector<int> ChangedFlags(WEllipseDataSource& source) { return SetFlags(*source.GetChangedDataFlags()); }
inline std::vector<int> BlankFlags(WEllipseDataSource& source) { return SetFlags(*source.GetBlankDataFlags()); }

/// An ELLPATH with distinct reserved bytes, so that a byte written by mistake shows.
inline ELLPATH MakePath(std::int32_t start, std::int32_t end, bool pie) {
  ELLPATH r{};
  for (std::size_t i = 0; i < sizeof r.reserved; ++i) {
    r.reserved[i] = static_cast<std::uint8_t>(0xA0 + i * 7);
  }
  r.nStartAngle = start;
  r.nEndAngle = end;
  r.bPie = pie ? 1 : 0;
  return r;
}

inline ELLIPSEPREFS MakePrefs(int bArc, int bClockwise, std::int32_t start, std::int32_t end) {
  return ELLIPSEPREFS{.bArc = bArc, .bClockwise = bClockwise, .nStartingAngle = start, .nEndingAngle = end};
}

inline bool SameBytes(const ELLIPSEPREFS& a, const ELLIPSEPREFS& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// The tool angles the data source holds, in millionths (read through the getters).
inline std::int64_t StartMillionths(WEllipseDataSource& source) { return Millionths(source.GetStartingAngle()); }
inline std::int64_t EndMillionths(WEllipseDataSource& source) { return Millionths(source.GetEndingAngle()); }

/// What a scripted policy saw; shared, so that it outlives the policy.
struct PolicyLog {
  int readFirst = 0;
  int readNext = 0;
  int apply = 0;
  int destroyed = 0;
  /// The policy's dirty flag as it was destroyed.
  int dirtyWhenDestroyed = -1;
  /// The data source's changed flags at the start of each apply.
  std::vector<std::vector<int>> appliedFlags;
  /// "ReadFirst", "ReadNext", "ApplyChanges" and whatever a test adds, in order.
  std::vector<std::string> events;
};

/// A policy whose reads load a given preference record and whose behaviour a test scripts.
class ScriptedPolicy final : public WEllipseDataSourcePolicy {
 public:
  explicit ScriptedPolicy(std::shared_ptr<PolicyLog> log) : m_pLog(std::move(log)) {}
  ~ScriptedPolicy() override {
    ++m_pLog->destroyed;
    m_pLog->dirtyWhenDestroyed = m_bDataDirty;
  }

  EDataSourcePolicyType GetPolicyType() override { return ePolicyObject; }

  int ReadFirst(WEllipseDataSource* pSource) override {
    m_pLog->events.push_back("ReadFirst");
    if (onReadFirst) {
      onReadFirst(pSource);
    }
    ++m_pLog->readFirst;  // after the hook: touches this object once the hook has run
    if (pSource != nullptr && path) {
      pSource->SetData(*path, 1);
    } else if (pSource != nullptr) {
      pSource->SetData(prefs, 1);
    }
    m_nLeft = nextReads;
    return m_nLeft > 0 ? 1 : 0;
  }

  int ReadNext(WEllipseDataSource* /*pSource*/) override {
    m_pLog->events.push_back("ReadNext");
    ++m_pLog->readNext;
    return --m_nLeft > 0 ? 1 : 0;
  }

  int ApplyChanges(WEllipseDataSource* pSource) override {
    m_pLog->events.push_back("ApplyChanges");
    m_pLog->appliedFlags.push_back(pSource != nullptr ? ChangedFlags(*pSource) : std::vector<int>{});
    if (onApply) {
      onApply(pSource);
    }
    ++m_pLog->apply;
    return applyResult;
  }

  /// What ReadFirst loads, with first-record semantics: `path` when set, else `prefs`.
  ELLIPSEPREFS prefs = MakePrefs(1, 0, 0, 270000000);
  std::optional<ELLPATH> path;
  /// How many ReadNext calls a read takes (the last returns 0).
  int nextReads = 0;
  int applyResult = 1;
  std::function<void(WEllipseDataSource*)> onReadFirst;
  std::function<void(WEllipseDataSource*)> onApply;

 private:
  std::shared_ptr<PolicyLog> m_pLog;
  int m_nLeft = 0;
};

/// Every test starts with a clean stand-in and ends with nothing of its own left alive.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostsim::Application::Instance().Reset();
    hostsim::Calls().Reset();
  }
  void TearDown() override {
    m_Sources.clear();
    hostsim::Application::Instance().Reset();
    EXPECT_EQ(hostsim::Live().policies, 0) << "a policy outlived its last reference";
    EXPECT_EQ(hostsim::Live().nodes, 0);
  }

  static hostsim::Application& App() { return hostsim::Application::Instance(); }

  /// A data source as constructed, without post-construction: no policy, immediate mode on.
  WEllipseDataSource& NewSource() {
    m_Sources.push_back(std::make_unique<WEllipseDataSource>());
    return *m_Sources.back();
  }

  /// A scripted policy logging into `log`, installed in `source`.
  static ScriptedPolicy& Install(WEllipseDataSource& source, const std::shared_ptr<PolicyLog>& log) {
    auto* policy = new ScriptedPolicy(log);
    source.SetDataSourcePolicy(policy);
    return *policy;
  }

 private:
  std::vector<std::unique_ptr<WEllipseDataSource>> m_Sources;
};

}  // namespace test_support
