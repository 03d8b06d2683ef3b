// SPDX-License-Identifier: Apache-2.0
// The shell against files that are not what they claim: a module cut short, output paths it must
// not replace, a file-size limit and a closed pipe, and lines longer than any reader takes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "RawHttp.h"
#include "ShellRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ReadFile;
using test_support::RunProgram;
using test_support::ShellRun;
using test_support::WriteFile;

constexpr std::size_t kMaxLine = 16 * 1024 * 1024;

fs::path BuiltModule() { return fs::path(ETC_SHELL_PATH).parent_path() / "libEllipseToolCore.so"; }

// A module file cut short anywhere is refused before it is mapped, at start and at `reload`,
// with status 2 rather than SIGBUS.
TEST(HostileFiles, AModuleCutShortIsRefusedBeforeItIsMapped) {
  test_support::TempFolder dir("reliability-module");
  const std::string whole = ReadFile(fs::canonical(BuiltModule()));
  const std::size_t end = test_support::SegmentsEnd(whole);
  ASSERT_GT(end, 4096u);
  struct Cut {
    const char* what;
    std::size_t size;
    const char* says;  // empty: the file loads
  };
  const Cut cuts[] = {
      {"empty", 0, "(the loader says: file too short)"},
      {"the ELF header only", 64, "(the file is cut short: its program headers are not all in the file)"},
      {"one page", 4096, "(the file is cut short: it has 4096 bytes, and a segment reaches byte"},
      {"half the segments", end / 2, "(the file is cut short"},
      {"all but the segments' last byte", end - 1, "(the file is cut short"},
      {"the segments whole, no sections", end, ""},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.what);
    const fs::path module = dir.Path() / "module.so";
    WriteFile(module, whole.substr(0, cut.size));
    test_support::ShellOptions options;
    options.input = "new\nnodes\n";
    const ShellRun run = RunProgram({ETC_SHELL_PATH, "--prefs", "none", "--module", module.string()}, options);
    if (*cut.says == '\0') {
      EXPECT_EQ(run.status, 0) << run.err;
    } else {
      EXPECT_EQ(run.status, 2) << run.err;
      EXPECT_NE(run.err.find("error: cannot load " + module.string() + ": expected the ellipse tool's module"),
                std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find(cut.says), std::string::npos) << run.err;
    }
  }
  // A reload that finds the file replaced by a truncated one (renamed over, as an update would,
  // so that the loaded copy stays mapped whole) ends the shell with status 2.
  const fs::path module = dir.Path() / "module.so";
  WriteFile(module, whole);
  test_support::ShellProcess shell({ETC_SHELL_PATH, "--prefs", "none", "--module", module.string()});
  ASSERT_TRUE(shell.Send("new\nadd arc 0 90\nnodes\n"));
  ASSERT_TRUE(shell.WaitForOut("node 1")) << shell.Err();
  WriteFile(dir.Path() / "cut.so", whole.substr(0, end / 2));
  fs::rename(dir.Path() / "cut.so", module);
  ASSERT_TRUE(shell.Send("reload\nnodes\n"));
  shell.CloseInput();
  const ShellRun run = shell.Wait(60s);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("<stdin>:4: error: cannot load " + module.string() + ": expected the ellipse tool's module"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("(the file is cut short"), std::string::npos) << run.err;
}

// The names in `folder`, sorted: what a write left beside its target.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Paths `render` must not write: each refused with a message, the file there untouched, nothing
// left beside it, and the shell still answering (no SIGBUS from the loaded module, no wait on a
// FIFO without a reader).
TEST(HostileFiles, RenderRefusesWhatItMustNotReplace) {
  test_support::TempFolder dir("reliability-render");
  const fs::path shared = dir.Path() / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const fs::path victim = dir.Path() / "victim.txt";
  WriteFile(victim, "my notes\n");
  ::chmod(victim.c_str(), 0600);
  const fs::path module = dir.Path() / "self.so";
  fs::copy_file(fs::canonical(BuiltModule()), module);
  const fs::path fifo = dir.Path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir.Path() / "folder";
  fs::create_directory(folder);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_TRUE(test_support::LinkAsNobody(victim, shared / "pic.svg"));
  }
  // A folder anyone may write to, without the sticky bit, holding a file of this user's that only
  // this user may write; the shell runs as nobody for it.
  const fs::path open = dir.Path() / "open";
  fs::create_directory(open);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  const fs::path others = open / "theirs.svg";
  WriteFile(others, "their picture\n");
  ::chmod(others.c_str(), 0644);
  struct Case {
    const char* what;
    fs::path path;
    fs::path untouched;  // the file whose bytes must stay, if any
    const char* says;
    bool needsRoot = false;  // runs as nobody
  };
  const Case cases[] = {
      {"another user's link in a shared folder", shared / "pic.svg", victim,
       "is a symbolic link of user 65534 in " /* the folder */, true},
      {"the loaded module", module, module, "is a file this program has loaded"},
      {"a FIFO without a reader", fifo, {}, "is a FIFO; only a regular file is written"},
      {"a folder", folder, {}, "is a folder; only a regular file is written"},
      {"a device", "/dev/null", {}, "is a character device; only a regular file is written"},
      {"another user's file in a folder anyone may write to", others, others, "", true},
  };
  const std::vector<std::string> before = Names(dir.Path());
  const std::string moduleBytes = ReadFile(module);
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) {
      skipped += std::string(skipped.empty() ? "" : "; ") + c.what + " needs root";
      continue;
    }
    const std::string untouched = c.untouched.empty() ? "" : ReadFile(c.untouched);
    test_support::ShellOptions options;
    options.input = "new\nadd arc 0 90\nrender " + c.path.string() + "\nnodes\n";
    options.asNobody = c.path == others;
    const ShellRun run = RunProgram({ETC_SHELL_PATH, "--prefs", "none", "--module", module.string()}, options);
    if (run.status == test_support::kNobodyCannotRun) {
      skipped += std::string(skipped.empty() ? "" : "; ") + c.what + ": nobody may not run the built shell here";
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string says =
        *c.says == '\0' ? "cannot write " + c.path.string() + ": Permission denied" : c.path.string() + " " + c.says;
    EXPECT_NE(run.err.find("<stdin>:3: error: " + says), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("1 arc start=0 end=90000000"), std::string::npos) << run.out;
    // A module's bytes would fill the report: only whether they stayed is said.
    EXPECT_TRUE(c.untouched.empty() || ReadFile(c.untouched) == untouched) << c.untouched;
    EXPECT_EQ(Names(dir.Path()), before);
  }
  EXPECT_TRUE(ReadFile(module) == moduleBytes);
  struct stat info {};
  EXPECT_TRUE(::stat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(Names(open), std::vector<std::string>{"theirs.svg"});
  if (!skipped.empty()) {
    GTEST_SKIP() << "the other cases held; " << skipped;
  }
}

// A picture replaces a regular file whole and keeps its mode; a link of the user's own is
// followed to its target, which is replaced and stays where the link leads.
TEST(HostileFiles, RenderReplacesARegularFileWhole) {
  test_support::TempFolder dir("reliability-render");
  const fs::path picture = dir.Path() / "picture.svg";
  WriteFile(picture, std::string(100000, 'x'));
  ASSERT_EQ(::chmod(picture.c_str(), 0640), 0);
  const fs::path link = dir.Path() / "link.svg";
  fs::create_symlink(picture, link);
  for (const fs::path& path : {picture, link}) {
    SCOPED_TRACE(path.filename().string());
    test_support::ShellOptions options;
    options.input = "new\nadd arc 0 90\nrender " + path.string() + "\n";
    const ShellRun run = RunProgram({ETC_SHELL_PATH, "--prefs", "none"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string svg = ReadFile(picture);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0U);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    struct stat info {};
    ASSERT_EQ(::stat(picture.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"link.svg", "picture.svg"}));
  }
}

// A file-size limit and a closed output pipe fail the write that meets them: the shell says so,
// leaves no temporary file and ends with its status (1 a command failed, 2 the output not
// written) rather than with SIGXFSZ (153) or SIGPIPE (141).
TEST(HostileFiles, AFileSizeLimitOrAClosedPipeEndsWithAMessageAndTheStatus) {
  test_support::TempFolder dir("reliability-limits");
  const fs::path prefs = dir.Path() / "prefs.json";
  const std::string prefsText = "{\"arc\":1,\"clockwise\":0,\"start\":0,\"end\":90000000}\n";
  WriteFile(prefs, prefsText);
  const fs::path picture = dir.Path() / "picture.svg";
  WriteFile(picture, "an old picture\n");
  const fs::path script = dir.Path() / "many.ell";
  std::string lines = "new\n";
  for (int i = 0; i < 20000; ++i) {
    lines += "add ellipse\n";
  }
  WriteFile(script, lines);
  const std::string shell = ETC_SHELL_PATH;
  const std::string limited = "prlimit --fsize=16 " + shell + " --prefs " + prefs.string();
  struct Case {
    const char* what;
    std::string command;  // run by bash
    int stage;            // the shell's place in the command's pipeline
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"a save of the preferences", "printf 'prefs set arc=0\\n' | " + limited + " -", 1, 1,
       "<stdin>:1: error: cannot save the preferences: cannot write " + dir.Path().string() + "/prefs.json.tmp-"},
      {"a picture", "printf 'new\\nadd arc 0 90\\nrender " + picture.string() + "\\n' | " + limited + " -", 1, 1,
       "<stdin>:3: error: cannot write " + picture.string() + ": cannot write "},
      {"standard output to a file", limited + " " + script.string() + " > " + (dir.Path() / "out.txt").string(), 0, 2,
       "error: cannot write to standard output: File too large"},
      {"standard output to a pipe closed early", shell + " --prefs none " + script.string() + " | head -1", 0, 2,
       "error: cannot write to standard output: Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShellRun run =
        RunProgram({"/bin/bash", "-c", c.command + "; exit ${PIPESTATUS[" + std::to_string(c.stage) + "]}"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(prefs), prefsText);
    EXPECT_EQ(ReadFile(picture), "an old picture\n");
    for (const std::string& name : Names(dir.Path())) {
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
  }
}

// A line of exactly the limit is read; one byte more is refused, wherever the reader's chunks
// happen to end.
TEST(HostileFiles, TheLineLimitHoldsToTheByte) {
  test_support::TempFolder dir("reliability-lines");
  struct Case {
    const char* what;
    std::size_t length;
    bool taken;
  };
  const Case cases[] = {{"at the limit", kMaxLine, true},
                        {"one byte over", kMaxLine + 1, false},
                        {"a chunk over", kMaxLine + 65536 - 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string line = "#" + std::string(c.length - 1, 'x') + "\nnew\nnodes\n";
    const fs::path script = dir.Path() / "long.ell";
    WriteFile(script, line);
    for (const bool fromStdin : {false, true}) {
      SCOPED_TRACE(fromStdin ? "standard input" : "a script");
      test_support::ShellOptions options;
      if (fromStdin) {
        options.input = line;
      }
      const ShellRun run = fromStdin ? RunProgram({ETC_SHELL_PATH, "--prefs", "none"}, options)
                                     : RunProgram({ETC_SHELL_PATH, "--prefs", "none", script.string()}, options);
      if (c.taken) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "document 1\n");
      } else {
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("line 1 is longer than 16777216 bytes"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
      }
    }
  }
}

// The undo history is held to its budget: twenty edits of every one of 100 arcs, then as many
// undos. Without a bound every edit is undone; under 64 KiB only the newest few are, the oldest
// having been dropped with a note, and the undos that find nothing say so.
TEST(HostileFiles, TheUndoHistoryKeepsToItsBudget) {
  std::string input = "new\n";
  for (int i = 0; i < 100; ++i) {
    input += "add arc 0 90\n";
  }
  input += "select all\n";
  constexpr int kEdits = 20;
  for (int k = 1; k <= kEdits; ++k) {
    input += "set StartingAngle " + std::to_string(k) + "\n";
  }
  for (int k = 1; k <= kEdits; ++k) {
    input += "undo\n";
  }
  input += "get StartingAngle\n";
  struct Case {
    const char* budget;
    bool dropsSteps;
  };
  for (const Case& c : {Case{"0", false}, Case{"64KiB", true}}) {
    SCOPED_TRACE(c.budget);
    test_support::ShellOptions options;
    options.input = input;
    const ShellRun run = RunProgram({ETC_SHELL_PATH, "--prefs", "none", "--undo-budget", c.budget}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    const bool noted =
        run.err.find("note: the undo history of document 1 keeps 64 KiB at most (--undo-budget): its oldest step") !=
        std::string::npos;
    EXPECT_EQ(noted, c.dropsSteps) << run.err;
    const std::string back = run.out.substr(run.out.rfind("StartingAngle = "));
    if (c.dropsSteps) {
      EXPECT_NE(run.out.find("nothing to undo"), std::string::npos) << run.out;
      EXPECT_NE(back, "StartingAngle = 270\n") << "the oldest edits were dropped";
    } else {
      EXPECT_EQ(run.out.find("nothing to undo"), std::string::npos) << run.out;
      EXPECT_EQ(back, "StartingAngle = 270\n");
    }
  }
}

// The page's edits are held to the same budget, and the note of the first drop reaches the
// session's messages as a line's does, naming no line.
TEST(HostileFiles, ThePagesEditsSayWhenTheBudgetDropsSteps) {
  test_support::TempFolder dir("reliability-undo-page");
  std::string script = "new\n";
  for (int i = 0; i < 100; ++i) {
    script += "add arc 0 90\n";
  }
  script += "select all\n";
  test_support::WriteFile(dir.Path() / "start.ell", script);
  test_support::ShellProcess shell({ETC_SHELL_PATH, "--serve", "--port", "0", "--prefs", "none", "--undo-budget",
                                    "64KiB", (dir.Path() / "start.ell").string()});
  const std::optional<test_support::Served> served = test_support::WaitForServed(shell);
  ASSERT_TRUE(served) << shell.Out() << shell.Err();
  for (int k = 1; k <= 20; ++k) {
    const test_support::HttpAnswer answer =
        test_support::Exchange(*served, "POST", "/api/set", "Content-Type: application/json\r\n",
                               "{\"name\":\"StartingAngle\",\"value\":" + std::to_string(k) + "}");
    ASSERT_EQ(answer.status, 200) << answer.body;
  }
  EXPECT_TRUE(shell.WaitForErr("note: the undo history of document 1 keeps 64 KiB at most (--undo-budget)"))
      << shell.Err();
}

}  // namespace
