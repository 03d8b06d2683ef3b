// SPDX-License-Identifier: Apache-2.0
// The shell started on preferences paths that are not plain files, sharing one file with another
// shell, and stopped by a signal while it writes: what the path was stays as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ShellRun.h"

namespace {

namespace fs = std::filesystem;

// Only a guard against a shell that hangs (a FIFO opened for reading); nothing here is timed.
constexpr int kGiveUpSeconds = 120;
// Ten seconds longer than the limit handed to the shell process, so that limit runs out first and
// Wait still gets a result to report.
constexpr std::chrono::seconds kWaitForEnd(kGiveUpSeconds + 10);

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller that
// must tell them apart has to check for existence itself.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of the statement, so the text is in the file before a
// shell is started on it.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class PrefsPath : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "shell-prefs-path-XXXXXX").string();
    // mkdtemp fills in the X characters in place, which is why the pattern is a modifiable string.
    // It makes the folder with mode 0700; the permissions set below widen that to 0755.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_Dir = pattern;
    // The folder must be open to a shell that runs as another user.
    fs::permissions(m_Dir, fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    m_Script = m_Dir / "script.ell";
    // Sets two of the four preferences and then prints them all. The two left alone, clockwise and
    // end, show whether the shell started from the file or from its defaults.
    Write(m_Script, "prefs set arc=0 start=45000000\nprefs\n");
  }
  void TearDown() override {
    // With an error code remove_all does not throw, so a failed clean-up cannot hide the test's
    // own result.
    std::error_code ec;
    fs::remove_all(m_Dir, ec);
  }

  static test_support::ShellRun Shell(const fs::path& prefs, const fs::path& script, bool asNobody = false) {
    return test_support::RunProgram({ETC_SHELL_PATH, "--prefs", prefs.string(), script.string()},
                                    {.input = "", .asNobody = asNobody, .giveUpSeconds = kGiveUpSeconds});
  }

  fs::path m_Dir;
  fs::path m_Script;
};

// What a path is, as far as the shell could change it.
struct Snapshot {
  fs::file_type type = fs::file_type::none;
  // Tells a file written in place from one replaced by a new file of the same name and content.
  ino_t inode = 0;
  dev_t rdev = 0;
  mode_t mode = 0;
  std::string linkTo;
  std::string content;

  bool operator==(const Snapshot&) const = default;
};

// Uses lstat, so a symbolic link is described itself and not what it leads to. Only a regular file
// is opened: reading a FIFO would block until something wrote to it. A path that does not exist
// gives the default snapshot.
Snapshot Take(const fs::path& path) {
  Snapshot snapshot;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return snapshot;
  }
  snapshot.type = fs::symlink_status(path).type();
  snapshot.inode = info.st_ino;
  snapshot.rdev = info.st_rdev;
  snapshot.mode = info.st_mode;
  if (S_ISLNK(info.st_mode)) {
    snapshot.linkTo = fs::read_symlink(path).string();
  } else if (S_ISREG(info.st_mode)) {
    snapshot.content = Read(path);
  }
  return snapshot;
}

struct Refusal {
  const char* name;
  // Creates the case's object at path; dir is where it may put anything else it needs. An ASSERT
  // inside returns from this function alone, so the test is marked failed but its loop goes on.
  std::function<void(const fs::path& path, const fs::path& dir)> make;
  const char* says;
};

TEST_F(PrefsPath, WhatIsNoRegularFileIsRefusedAndLeftAsItWas) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "making a device needs root";
  }
  const Refusal cases[] = {
      {"character device",
       [](const fs::path& path, const fs::path&) {
         ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
       },
       "is a character device"},
      {"FIFO", [](const fs::path& path, const fs::path&) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }, "is a FIFO"},
      {"folder", [](const fs::path& path, const fs::path&) { fs::create_directory(path); }, "is a folder"},
      {"symbolic link to a folder",
       [](const fs::path& path, const fs::path& dir) {
         fs::create_directory(dir / "folder");
         fs::create_symlink(dir / "folder", path);
       },
       "leads to"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = m_Dir / "prefs.json";
    c.make(path, m_Dir);
    const Snapshot before = Take(path);
    const test_support::ShellRun run = Shell(path, m_Script);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("error: " + path.string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // Empty because the refusal comes before the script's first line; its "prefs" line would have
    // printed something.
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Take(path) == before);
    // Nothing was made beside it either.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_Dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "prefs.json" || name == "script.ell" || name == "folder") << name;
    }
    EXPECT_FALSE(fs::exists(m_Dir / "nowhere.json"));
    // The next case makes its object under the same name, so the path has to be free. For a
    // symbolic link this removes the link only, hence the separate removal of the folder it led
    // to.
    fs::remove_all(path);
    fs::remove_all(m_Dir / "folder");
  }
}

TEST_F(PrefsPath, AFolderThatIsMissingIsNotMade) {
  const test_support::ShellRun run = Shell(m_Dir / "missing" / "prefs.json", m_Script);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("missing"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(m_Dir / "missing"));
}

TEST_F(PrefsPath, ASymbolicLinkStaysAndItsTargetIsWritten) {
  fs::create_directory(m_Dir / "dotfiles");
  const fs::path target = m_Dir / "dotfiles" / "ellipse.json";
  Write(target, R"({"arc":1,"clockwise":1,"start":0,"end":90000000})");
  // The link's target is relative and is resolved from the link's own folder, not from the folder
  // the shell was started in.
  const fs::path link = m_Dir / "prefs.json";
  fs::create_symlink(fs::path("dotfiles") / "ellipse.json", link);
  const test_support::ShellRun run = Shell(link, m_Script);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Fatal because read_symlink throws on anything but a link, which is what the path would be had
  // the shell replaced it with a new file.
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), fs::path("dotfiles") / "ellipse.json");
  // arc and start come from the script, clockwise and end from the old content, so the file was
  // read through the link as well as written.
  EXPECT_EQ(Read(target), "{\"arc\":0,\"clockwise\":1,\"start\":45000000,\"end\":90000000}\n");
  // Exactly one entry: no temporary file is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_Dir / "dotfiles"), fs::directory_iterator()), 1);
}

TEST_F(PrefsPath, AFileTheUserMayNotReadIsNeverOverwritten) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "running the shell as another user needs root";
  }
  const fs::path path = m_Dir / "prefs.json";
  Write(path, R"({"arc":1,"clockwise":1,"start":10000000,"end":20000000})");
  ::chmod(path.c_str(), 0600);
  const Snapshot before = Take(path);
  const test_support::ShellRun run = Shell(path, m_Script, /*asNobody=*/true);
  // A status of its own for a program that could not be started as that user, which says nothing
  // about preferences and so skips the test.
  if (run.status == test_support::kNobodyCannotRun) {
    GTEST_SKIP() << "the user nobody may not run " << ETC_SHELL_PATH << ": a folder above it is closed to others";
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("warning: cannot read " + path.string() + ": Permission denied"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("which will not be saved"), std::string::npos) << run.err;
  // The session works on from the defaults, in memory.
  EXPECT_NE(run.out.find("prefs arc=0 clockwise=0 start=45000000 end=270000000"), std::string::npos) << run.out;
  EXPECT_TRUE(Take(path) == before);
}

// Two shells, each changing its own field a thousand times, end with both fields as last set.
TEST_F(PrefsPath, TwoShellsSharingAFileLoseNoChange) {
  constexpr int kWrites = 1000;
  const fs::path path = m_Dir / "prefs.json";
  std::string first;
  std::string second;
  // Each shell sets one field only. A shell that wrote back all four values from memory would put
  // an old value over the other's latest change, and the final 1000 and 1000 would not both be
  // there.
  for (int i = 1; i <= kWrites; ++i) {
    first += "prefs set start=" + std::to_string(i) + "\n";
    second += "prefs set end=" + std::to_string(i) + "\n";
  }
  Write(m_Dir / "first.ell", first);
  Write(m_Dir / "second.ell", second);
  test_support::ShellProcess a({ETC_SHELL_PATH, "--prefs", path.string(), (m_Dir / "first.ell").string()}, false,
                               kGiveUpSeconds);
  // Started before either is waited for, so that the two run at the same time.
  test_support::ShellProcess b({ETC_SHELL_PATH, "--prefs", path.string(), (m_Dir / "second.ell").string()}, false,
                               kGiveUpSeconds);
  a.CloseInput();
  b.CloseInput();
  const test_support::ShellRun ranFirst = a.Wait(kWaitForEnd);
  const test_support::ShellRun ranSecond = b.Wait(kWaitForEnd);
  EXPECT_EQ(ranFirst.status, 0) << ranFirst.err;
  EXPECT_EQ(ranSecond.status, 0) << ranSecond.err;
  EXPECT_EQ(Read(path), "{\"arc\":1,\"clockwise\":0,\"start\":1000,\"end\":1000}\n");
}

class SignalDuringWrites : public PrefsPath, public testing::WithParamInterface<int> {};

// A signal that ends the shell while it writes leaves the file whole and no temporary beside it.
TEST_P(SignalDuringWrites, LeavesNoTemporaryFile) {
  const int signal = GetParam();
  std::string script;
  // Long enough that the script should still be running when the signal arrives; a shell that had
  // finished would fail the status check below.
  for (int i = 0; i < 200000; ++i) {
    script += "prefs set start=" + std::to_string(i) + "\n";
  }
  Write(m_Script, script);
  // A signal may come between two writes; a few rounds make one in the middle of a write likely.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // A folder for each round, so that the wait for the first write and the list of names below
    // are not misled by an earlier round.
    const fs::path folder = m_Dir / ("prefs-" + std::to_string(round));
    fs::create_directory(folder);
    const fs::path path = folder / "prefs.json";
    test_support::ShellProcess shell({ETC_SHELL_PATH, "--prefs", path.string(), m_Script.string()}, false,
                                     kGiveUpSeconds);
    shell.CloseInput();
    // Once some writes have landed, the signal comes in the middle of the stream of them.
    for (int tries = 0; tries < 2000 && !fs::exists(path); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The delay grows from 20 to 60 milliseconds over the rounds, so the signals do not all fall
    // at the same point.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 10 * round));
    ASSERT_EQ(::kill(shell.Pid(), signal), 0);
    const test_support::ShellRun run = shell.Wait(kWaitForEnd);
    // The usual status for an end by signal: 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP.
    EXPECT_EQ(run.status, 128 + signal) << run.err;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"prefs.json"});
    // With exceptions turned off, a half-written file parses to a discarded value, which is no
    // object, so the check below fails and prints the content.
    const nlohmann::json json = nlohmann::json::parse(Read(path), nullptr, false);
    EXPECT_TRUE(json.is_object() && json.contains("start")) << Read(path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shell, SignalDuringWrites, testing::Values(SIGINT, SIGTERM, SIGHUP), [](const testing::TestParamInfo<int>& info) {
      // Names must differ between the values. Any signal other than the first two is called
      // HangUp, so a fourth one needs a name of its own here.
      return std::string(info.param == SIGINT ? "Interrupt" : info.param == SIGTERM ? "Terminate" : "HangUp");
    });

}  // namespace
