// SPDX-License-Identifier: Apache-2.0
// The preferences file against what another user of the machine can do: a symbolic link planted
// in a shared folder, a link to a file that is no preferences file or to nothing, a lock held on
// the folder; and the file's mode kept across saves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ShellRun.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::ShellRun;
using test_support::TempFolder;
using test_support::WriteFile;

constexpr char kPrefs[] = R"({"arc":1,"clockwise":1,"start":10000000,"end":20000000})";

class HostilePrefs : public testing::Test {
 protected:
  void SetUp() override {
    m_Script = m_Dir.Path() / "script.ell";
    WriteFile(m_Script, "prefs set arc=0 start=45000000\nprefs\n");
  }

  [[nodiscard]] ShellRun Shell(const fs::path& prefs, bool asNobody = false) const {
    test_support::ShellOptions options;
    options.asNobody = asNobody;
    return test_support::RunProgram({ETC_SHELL_PATH, "--prefs", prefs.string(), m_Script.string()}, options);
  }

  [[nodiscard]] std::vector<std::string> Names(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempFolder m_Dir{"reliability-prefs"};
  fs::path m_Script;
};

// In a world-writable sticky folder (as /tmp is), another user's link is not followed, whatever it
// leads to: not renamed, not overwritten, the session on the defaults.
TEST_F(HostilePrefs, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "planting a link as another user needs root";
  }
  const fs::path shared = m_Dir.Path() / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  struct Case {
    const char* what;
    std::string targetText;
  };
  const Case cases[] = {{"a file that is no preferences file", "my notes\n"}, {"a preferences file", kPrefs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path victim = m_Dir.Path() / "victim.txt";
    WriteFile(victim, c.targetText);
    ::chmod(victim.c_str(), 0600);
    const fs::path link = shared / "prefs.json";
    ASSERT_TRUE(test_support::LinkAsNobody(victim, link)) << "nobody could not make " << link;
    const ShellRun run = Shell(link);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("a symbolic link of user 65534"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("it is not followed"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("prefs arc=0 clockwise=0 start=45000000"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(victim), c.targetText);
    EXPECT_EQ(Names(m_Dir.Path()), (std::vector<std::string>{"script.ell", "shared", "victim.txt"}));
    EXPECT_TRUE(fs::is_symlink(link));
    fs::remove(link);
  }
  // The user's own link there is followed as before.
  const fs::path own = m_Dir.Path() / "own.json";
  WriteFile(own, kPrefs);
  fs::create_symlink(own, shared / "prefs.json");
  const ShellRun run = Shell(shared / "prefs.json");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(own), "{\"arc\":0,\"clockwise\":1,\"start\":45000000,\"end\":20000000}\n");
}

// A link of the user's own to a file that is no preferences file, or to nothing: reported, the
// session on the defaults, the target neither renamed nor written, and the next start as good.
TEST_F(HostilePrefs, ALinkToNoPreferencesIsLeftAlone) {
  struct Case {
    const char* what;
    std::optional<std::string> targetText;
    const char* says;
  };
  const Case cases[] = {
      {"a text file", std::string("dear diary\n"),
       "which is not a preferences file (not valid JSON); left it as it is"},
      {"a JSON array", std::string("[1,2,3]\n"), "which is not a preferences file (not a JSON object)"},
      {"nothing", std::nullopt, "which does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = m_Dir.Path() / "target.txt";
    if (c.targetText) {
      WriteFile(target, *c.targetText);
    }
    const fs::path link = m_Dir.Path() / "prefs.json";
    fs::create_symlink(target, link);
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(start);
      const ShellRun run = Shell(link);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("which will not be saved"), std::string::npos) << run.err;
      EXPECT_NE(run.out.find("prefs arc=0 clockwise=0 start=45000000"), std::string::npos) << run.out;
      EXPECT_EQ(fs::read_symlink(link), target);
      if (c.targetText) {
        EXPECT_EQ(ReadFile(target), *c.targetText);
        EXPECT_EQ(Names(m_Dir.Path()), (std::vector<std::string>{"prefs.json", "script.ell", "target.txt"}));
      } else {
        EXPECT_EQ(Names(m_Dir.Path()), (std::vector<std::string>{"prefs.json", "script.ell"}));
      }
    }
    fs::remove(link);
    fs::remove(target);
  }
}

// A save keeps the file's mode; only a new file takes the umask's.
TEST_F(HostilePrefs, ASaveKeepsTheFilesMode) {
  for (const mode_t mode : {0600, 0640, 0604, 0664}) {
    SCOPED_TRACE(mode);
    const fs::path path = m_Dir.Path() / "prefs.json";
    WriteFile(path, kPrefs);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const ShellRun run = Shell(path);
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(ReadFile(path), "{\"arc\":0,\"clockwise\":1,\"start\":45000000,\"end\":20000000}\n");
    fs::remove(path);
  }
  const mode_t mask = ::umask(027);
  const fs::path fresh = m_Dir.Path() / "fresh.json";
  const ShellRun run = Shell(fresh);
  ::umask(mask);
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat info {};
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Another process holding the folder's lock (any user who may open the folder can take it) makes
// a save give up after a few seconds and say so, instead of waiting for ever.
TEST_F(HostilePrefs, ALockHeldElsewhereMakesTheSaveFailWithAMessage) {
  const bool asNobody = ::geteuid() == 0;
  const fs::path path = m_Dir.Path() / "prefs.json";
  WriteFile(path, kPrefs);
  test_support::FolderLock lock(m_Dir.Path(), asNobody);
  ASSERT_TRUE(lock.Held()) << "the holder could not lock the folder";
  const ShellRun run = Shell(path);
  lock.Release();
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("script.ell:1: error: cannot save the preferences: another process has held the lock on " +
                         m_Dir.Path().string()),
            std::string::npos)
      << run.err;
  EXPECT_LT(run.took, std::chrono::seconds(20));
  EXPECT_EQ(ReadFile(path), kPrefs);
}

}  // namespace
