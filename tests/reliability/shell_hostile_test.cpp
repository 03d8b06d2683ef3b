// SPDX-License-Identifier: Apache-2.0
// The shell against files that are not what they claim: a module cut short, an output path that
// is a FIFO or a device, and lines longer than any reader takes.
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// Where the last byte that dlopen maps lies: past it come only sections that nothing loads.
std::size_t SegmentsEnd(const std::string& file) {
  Elf64_Ehdr header{};
  std::memcpy(&header, file.data(), sizeof header);
  std::size_t end = 0;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    std::memcpy(&segment, file.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD) {
      end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
    }
  }
  return end;
}

// A module file cut short anywhere is refused before it is mapped, at start and at `reload`,
// with status 2 rather than SIGBUS.
TEST(HostileFiles, AModuleCutShortIsRefusedBeforeItIsMapped) {
  test_support::TempFolder dir("reliability-module");
  const std::string whole = ReadFile(fs::canonical(BuiltModule()));
  const std::size_t end = SegmentsEnd(whole);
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

// `render` to a FIFO with no reader, to one with a reader, or to a device writes nothing and
// waits for nothing; the same line to a regular file still writes the picture.
TEST(HostileFiles, RenderWritesOnlyARegularFile) {
  test_support::TempFolder dir("reliability-render");
  const fs::path fifo = dir.Path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path picture = dir.Path() / "picture.svg";
  test_support::ShellOptions options;
  options.input = "new\nadd arc 0 90\nrender " + fifo.string() + "\nrender /dev/null\nrender " + dir.Path().string() +
                  "\nrender " + picture.string() + "\n";
  const ShellRun run = RunProgram({ETC_SHELL_PATH, "--prefs", "none"}, options);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("<stdin>:3: error: cannot write " + fifo.string() + ": it is a FIFO or device with nothing"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("<stdin>:4: error: cannot write /dev/null: not a regular file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("<stdin>:5: error: cannot write " + dir.Path().string() + ": Is a directory"),
            std::string::npos)
      << run.err;
  EXPECT_NE(ReadFile(picture).find("<svg"), std::string::npos);
  // With a reader on the FIFO's other end, it is still no file to render into.
  test_support::ShellProcess reader({"/bin/cat", fifo.string()});
  options.input = "new\nrender " + fifo.string() + "\n";
  const ShellRun second = RunProgram({ETC_SHELL_PATH, "--prefs", "none"}, options);
  EXPECT_NE(second.err.find("<stdin>:2: error: cannot write " + fifo.string() + ": not a regular file"),
            std::string::npos)
      << second.err;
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

}  // namespace
