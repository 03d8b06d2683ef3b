// SPDX-License-Identifier: Apache-2.0
// Linked into every test program: a call that the stand-in host caught outside the host contract
// fails the test during which it was made, with the stand-in's account of the call.
#include <gtest/gtest.h>

#include <hostsim/Calls.h>

namespace {

class ViolationListener final : public ::testing::EmptyTestEventListener {
  void OnTestProgramStart(const ::testing::UnitTest& /*unit*/) override { hostsim::CollectViolations(true); }

  void OnTestStart(const ::testing::TestInfo& /*info*/) override { Report("before this test"); }

  // Runs while the test is still the current one, and before the result printer's turn (end
  // events reach the listeners in reverse order), so the failure counts and is shown.
  void OnTestEnd(const ::testing::TestInfo& /*info*/) override { Report("during this test"); }

  void OnTestProgramEnd(const ::testing::UnitTest& /*unit*/) override {
    // From here on, until the process is gone, a violation aborts.
    hostsim::CollectViolations(false);
  }

  static void Report(const char* when) {
    for (const std::string& message : hostsim::TakeViolations()) {
      ADD_FAILURE() << "stand-in host: call outside the host contract " << when << ": " << message;
    }
  }
};

// Listeners appended before the program starts hear its start too.
const bool g_bInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ViolationListener);
  return true;
}();

}  // namespace
