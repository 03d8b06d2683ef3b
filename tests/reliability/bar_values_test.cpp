// SPDX-License-Identifier: Apache-2.0
// Values the bar could not show, written through either front end of the shell: a direction other
// than 0 or 1, entry limits that would cross. The lines of standard input and the page's requests
// meet the same refusal, and nothing of it reaches the bar or the preferences file.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RawHttp.h"
#include "ShellRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

struct Write {
  const char* name;
  json value;
  const char* refusal;  // empty: written
};

struct Case {
  const char* what;
  std::vector<Write> writes;
  const char* barShows;  // what `bar` shows afterwards of the property concerned
};

const Case kCases[] = {
    {"a direction other than 0 or 1",
     {{"ClockwiseChecked", 5, "ClockwiseChecked is 0 or 1, not 5; nothing was changed"},
      {"ClockwiseChecked", -1, "ClockwiseChecked is 0 or 1, not -1"},
      {"ClockwiseChecked", 1, ""}},
     "ClockwiseChecked = 1"},
    {"a minimum above the maximum",
     {{"MaxStartingEndingAngle", -5.0, ""},
      {"MinStartingEndingAngle", 5.0, "MinStartingEndingAngle 5 would lie above MaxStartingEndingAngle -5"},
      {"MinStartingEndingAngle", -5.0, ""}},
     "MinStartingEndingAngle = -5\nMaxStartingEndingAngle = -5\n"},
    {"a maximum below the minimum",
     {{"MinStartingEndingAngle", 10.0, ""},
      {"MaxStartingEndingAngle", 0.0, "MaxStartingEndingAngle 0 would lie below MinStartingEndingAngle 10"}},
     "MinStartingEndingAngle = 10\nMaxStartingEndingAngle = 360\n"},
};

// The direction the preferences file keeps: what a refused write must not have reached.
int SavedClockwise(const fs::path& prefs) {
  const json saved = json::parse(test_support::ReadFile(prefs), nullptr, false);
  return saved.is_object() && saved.contains("clockwise") ? saved["clockwise"].get<int>() : 0;
}

// As lines of a script on standard input, with no document open: the preference policy's values.
TEST(BarValues, ALineWithAValueTheBarCannotShowIsRefused) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test_support::TempFolder dir("reliability-bar");
    const fs::path prefs = dir.Path() / "prefs.json";
    test_support::ShellOptions options;
    for (const Write& write : c.writes) {
      options.input += std::string("set ") + write.name + " " + write.value.dump() + "\n";
    }
    options.input += "bar\n";
    const test_support::ShellRun run =
        test_support::RunProgram({ETC_SHELL_PATH, "--prefs", prefs.string(), "-"}, options);
    EXPECT_EQ(run.status, 1) << run.err;
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
      const std::string where = "<stdin>:" + std::to_string(i + 1) + ": error: ";
      if (*c.writes[i].refusal == '\0') {
        EXPECT_EQ(run.err.find(where), std::string::npos) << run.err;
      } else {
        EXPECT_NE(run.err.find(where + c.writes[i].refusal), std::string::npos) << run.err;
      }
    }
    EXPECT_NE(run.out.find(c.barShows), std::string::npos) << run.out;
    if (fs::exists(prefs)) {
      const int clockwise = SavedClockwise(prefs);
      EXPECT_TRUE(clockwise == 0 || clockwise == 1) << test_support::ReadFile(prefs);
    }
  }
}

// As the page's requests: 400 with the same words, and the preferences file without the value.
TEST(BarValues, APageRequestWithAValueTheBarCannotShowIsRefused) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test_support::TempFolder dir("reliability-bar");
    const fs::path prefs = dir.Path() / "prefs.json";
    test_support::ShellProcess shell({ETC_SHELL_PATH, "--serve", "--port", "0", "--prefs", prefs.string()});
    const std::optional<test_support::Served> served = test_support::WaitForServed(shell);
    ASSERT_TRUE(served) << shell.Out() << shell.Err();
    for (const Write& write : c.writes) {
      SCOPED_TRACE(write.name + std::string(" ") + write.value.dump());
      const test_support::HttpAnswer answer =
          test_support::Exchange(*served, "POST", "/api/set", "Content-Type: application/json\r\n",
                                 json{{"name", write.name}, {"value", write.value}}.dump());
      if (*write.refusal == '\0') {
        EXPECT_EQ(answer.status, 200) << answer.body;
      } else {
        EXPECT_EQ(answer.status, 400) << answer.body;
        EXPECT_NE(answer.body.find(write.refusal), std::string::npos) << answer.body;
      }
    }
    if (fs::exists(prefs)) {
      const int clockwise = SavedClockwise(prefs);
      EXPECT_TRUE(clockwise == 0 || clockwise == 1) << test_support::ReadFile(prefs);
    }
    shell.Signal(SIGTERM);
    EXPECT_EQ(shell.Wait(30s).status, 0);
  }
}

}  // namespace
