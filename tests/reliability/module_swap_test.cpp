// SPDX-License-Identifier: Apache-2.0
// The module file replaced under the shell while it reloads: the file it checks is the file it
// maps, whatever is renamed onto the path between the two.
#include <gtest/gtest.h>

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "ShellRun.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReloads = 300;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

// A whole copy and a half copy of the module renamed in turn onto the --module path, as fast as
// they go, while shells reload until 300 reloads have been made. A shell ends at the first load
// that meets the half copy: its check refuses it, status 2. Had the loader opened the path again
// after the check of a whole copy, it would map the half one (SIGBUS, or the loader's own words).
TEST(ModuleSwap, TheCheckAndTheLoadSeeTheSameFile) {
  test_support::TempFolder dir("reliability-module-swap");
  const std::string whole =
      test_support::ReadFile(fs::canonical(fs::path(ETC_SHELL_PATH).parent_path() / "libEllipseToolCore.so"));
  const fs::path wholeCopy = dir.Path() / "whole.so";
  const fs::path halfCopy = dir.Path() / "half.so";
  test_support::WriteFile(wholeCopy, whole);
  test_support::WriteFile(halfCopy, whole.substr(0, test_support::SegmentsEnd(whole) / 2));
  const fs::path module = dir.Path() / "module.so";
  const fs::path next = dir.Path() / "next.so";
  ASSERT_EQ(::link(wholeCopy.c_str(), module.c_str()), 0);

  std::atomic<bool> bStop = false;
  std::atomic<long> nSwaps = 0;
  std::thread swapper([&] {
    for (bool bWhole = false; !bStop; bWhole = !bWhole) {
      ::unlink(next.c_str());
      if (::link((bWhole ? wholeCopy : halfCopy).c_str(), next.c_str()) == 0 &&
          std::rename(next.c_str(), module.c_str()) == 0) {
        ++nSwaps;
      }
    }
  });

  std::string reloads = "new\nadd arc 0 90\n";
  for (int i = 0; i < kReloads; ++i) {
    reloads += "reload\nnodes\n";
  }
  int nReloaded = 0;
  int nRefused = 0;
  int nRuns = 0;
  while (nReloaded < kReloads && !HasFailure()) {
    ++nRuns;
    test_support::ShellOptions options;
    options.input = reloads;
    const test_support::ShellRun run =
        test_support::RunProgram({ETC_SHELL_PATH, "--prefs", "none", "--module", module.string(), "-"}, options);
    // Each `nodes` after a reload that loaded the module.
    const auto nShown = static_cast<int>(Count(run.out, "1 arc start=0 end=90000000"));
    nReloaded += nShown;
    if (run.status == 0) {
      EXPECT_EQ(nShown, kReloads);
      continue;
    }
    ++nRefused;
    EXPECT_EQ(run.status, 2) << "run " << nRuns << " after " << nShown << " reloads:\n" << run.err;
    EXPECT_NE(run.err.find("(the file is cut short: it has "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("the loader says"), std::string::npos) << run.err;
  }
  bStop = true;
  swapper.join();
  EXPECT_GE(nReloaded, kReloads);
  EXPECT_GT(nRefused, 0) << "the half copy was never met: the swap did not race the reloads";
  RecordProperty("runs", nRuns);
  RecordProperty("swaps", static_cast<int>(nSwaps));
}

}  // namespace
