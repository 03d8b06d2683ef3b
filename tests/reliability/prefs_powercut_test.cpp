// SPDX-License-Identifier: Apache-2.0
// The shell's preferences file under power cuts at every step of its atomic write, a full disk,
// failing calls and a read-only folder: what is on disk is always the old file or the new one,
// whole; and a corrupt file found on start is kept aside and reported.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <PrefsStore.h>

#include "Interpose.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

constexpr ELLIPSEPREFS kDefaults{1, 0, 0, 270000000};
constexpr ELLIPSEPREFS kOld{1, 1, 30000000, 120000000};
constexpr ELLIPSEPREFS kNew{0, 0, 45000000, 315000000};

bool Same(const ELLIPSEPREFS& a, const ELLIPSEPREFS& b) {
  return a.bArc == b.bArc && a.bClockwise == b.bClockwise && a.nStartingAngle == b.nStartingAngle &&
         a.nEndingAngle == b.nEndingAngle;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

/// Runs `body` in a child process; its wait status.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class PrefsFile : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
      c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '-';
    }
    m_Dir = fs::temp_directory_path() / ("etc-reliability-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(m_Dir);
    fs::create_directories(m_Dir);
    m_Path = m_Dir / "prefs.json";
  }

  void TearDown() override {
    Disarm();
    chmod(m_Dir.c_str(), 0755);
    std::error_code ec;
    fs::remove_all(m_Dir, ec);
  }

  /// Files in the folder other than the preferences file itself.
  [[nodiscard]] std::vector<std::string> Others() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_Dir)) {
      if (entry.path() != m_Path) {
        names.push_back(entry.path().filename().string());
      }
    }
    return names;
  }

  /// What the file holds: exactly the text of `a` or of `b`, or nothing at all when `missingOk`.
  testing::AssertionResult HoldsOneOf(const ELLIPSEPREFS& a, const ELLIPSEPREFS* b, bool missingOk) const {
    if (!fs::exists(m_Path)) {
      return missingOk ? testing::AssertionSuccess() : testing::AssertionFailure() << "the file is gone";
    }
    const std::string text = ReadAll(m_Path);
    if (text != shell::PrefsToJson(a) && (b == nullptr || text != shell::PrefsToJson(*b))) {
      return testing::AssertionFailure() << "the file holds \"" << text << "\"";
    }
    const shell::PrefsLoad load = shell::LoadPrefs(m_Path, kDefaults);
    if (load.origin != shell::PrefsLoad::Origin::kFile ||
        !(Same(load.prefs, a) || (b != nullptr && Same(load.prefs, *b)))) {
      return testing::AssertionFailure() << "it does not load back: " << load.message;
    }
    return testing::AssertionSuccess();
  }

  fs::path m_Dir;
  fs::path m_Path;
};

// ---- Power cuts at every step of the write ----

struct Cut {
  const char* name;
  Call call;
  int nth;
  bool bPartial;
  bool bLandsNew;  // the rename was done before the cut
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

class PowerCut : public PrefsFile, public testing::WithParamInterface<Cut> {};

TEST_P(PowerCut, LeavesTheOldFileOrTheNewOneWhole) {
  const Cut& cut = GetParam();
  for (const bool bHadFile : {true, false}) {
    SCOPED_TRACE(bHadFile ? "over an earlier file" : "first file");
    fs::remove_all(m_Dir);
    fs::create_directories(m_Dir);
    if (bHadFile) {
      ASSERT_FALSE(shell::SavePrefs(m_Path, kOld).has_value());
    }
    const int status = InChild([this, &cut] {
      ArmFault(Arm{.bArmed = true, .call = cut.call, .nth = cut.nth, .bPowerCut = true, .bPartial = cut.bPartial});
      shell::SavePrefs(m_Path, kNew);
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer was not cut at " << cut.name;
    if (cut.bLandsNew) {
      EXPECT_TRUE(HoldsOneOf(kNew, nullptr, false));
    } else if (bHadFile) {
      EXPECT_TRUE(HoldsOneOf(kOld, nullptr, false));
    } else {
      EXPECT_FALSE(fs::exists(m_Path)) << "a first file appears only whole";
    }
    // What a cut leaves behind is a temporary file at most, never a second preferences file.
    for (const std::string& other : Others()) {
      EXPECT_EQ(other.rfind("prefs.json.tmp-", 0), 0U) << other;
    }
    // The next save, after the power comes back, goes through.
    ASSERT_FALSE(shell::SavePrefs(m_Path, kNew).has_value());
    EXPECT_TRUE(HoldsOneOf(kNew, nullptr, false));
  }
}

INSTANTIATE_TEST_SUITE_P(Reliability, PowerCut,
                         testing::Values(Cut{"BeforeTheFirstByte", Call::kWrite, 1, false, false},
                                         Cut{"HalfWay", Call::kWrite, 1, true, false},
                                         Cut{"BeforeTheFlush", Call::kFsync, 1, false, false},
                                         Cut{"BeforeTheClose", Call::kClose, 1, false, false},
                                         Cut{"BeforeTheRename", Call::kRename, 1, false, false},
                                         Cut{"AfterTheRenameBeforeTheFolderFlush", Call::kFsync, 2, false, true},
                                         Cut{"AfterTheFolderFlush", Call::kClose, 2, false, true}),
                         [](const testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

// ---- Failing calls: the save reports why, and the old file stays ----

struct Refusal {
  const char* name;
  Call call;
  int nth;
  int error;
  const char* says;
};

void PrintTo(const Refusal& failure, std::ostream* out) { *out << failure.name; }

class FailingCall : public PrefsFile, public testing::WithParamInterface<Refusal> {};

TEST_P(FailingCall, KeepsTheOldFileAndLeavesNoTemporary) {
  const Refusal& failure = GetParam();
  ASSERT_FALSE(shell::SavePrefs(m_Path, kOld).has_value());
  ArmFault(Arm{.bArmed = true, .call = failure.call, .nth = failure.nth, .nError = failure.error});
  const std::optional<std::string> problem = shell::SavePrefs(m_Path, kNew);
  Disarm();
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find(failure.says), std::string::npos) << *problem;
  EXPECT_TRUE(HoldsOneOf(kOld, nullptr, false));
  EXPECT_TRUE(Others().empty());
}

INSTANTIATE_TEST_SUITE_P(Reliability, FailingCall,
                         testing::Values(Refusal{"DiskFullOnWrite", Call::kWrite, 1, ENOSPC, "cannot write"},
                                         Refusal{"QuotaOnWrite", Call::kWrite, 1, EDQUOT, "cannot write"},
                                         Refusal{"IoErrorOnFlush", Call::kFsync, 1, EIO, "cannot flush"},
                                         Refusal{"DiskFullOnFlush", Call::kFsync, 1, ENOSPC, "cannot flush"},
                                         Refusal{"IoErrorOnClose", Call::kClose, 1, EIO, "cannot close"},
                                         Refusal{"RenameRefused", Call::kRename, 1, EACCES, "cannot rename"},
                                         Refusal{"RenameAcrossDevices", Call::kRename, 1, EXDEV, "cannot rename"}),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A full disk for real: the kernel refuses to let the file grow beyond a few bytes.
TEST_F(PrefsFile, FullDiskKeepsTheOldFile) {
  ASSERT_FALSE(shell::SavePrefs(m_Path, kOld).has_value());
  const int status = InChild([this] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    return shell::SavePrefs(m_Path, kNew).has_value() ? 3 : 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the save did not report the full disk";
  EXPECT_TRUE(HoldsOneOf(kOld, nullptr, false));
  EXPECT_TRUE(Others().empty());
}

// A folder the user may not write: nothing is created and the old file stays. Root writes
// anywhere, so the writer then gives up its privileges first.
TEST_F(PrefsFile, ReadOnlyFolderKeepsTheOldFile) {
  ASSERT_FALSE(shell::SavePrefs(m_Path, kOld).has_value());
  constexpr uid_t kNobody = 65534;
  const bool bRoot = geteuid() == 0;
  if (bRoot) {
    ASSERT_EQ(chown(m_Dir.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(m_Path.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(m_Dir.c_str(), 0555), 0);
  const int status = InChild([this, bRoot] {
    if (bRoot && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      return 4;
    }
    const std::optional<std::string> problem = shell::SavePrefs(m_Path, kNew);
    return problem.has_value() && problem->find("cannot create a temporary file") != std::string::npos ? 3 : 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 4) << "could not give up root";
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the save did not report the read-only folder";
  chmod(m_Dir.c_str(), 0755);
  EXPECT_TRUE(HoldsOneOf(kOld, nullptr, false));
  EXPECT_TRUE(Others().empty());
}

// ---- A corrupt file on start ----

class CorruptOnStart : public PrefsFile, public testing::WithParamInterface<std::string> {};

TEST_P(CorruptOnStart, IsKeptAsideUnchangedAndReported) {
  const std::string& text = GetParam();
  WriteAll(m_Path, text);
  const shell::PrefsLoad load = shell::LoadPrefs(m_Path, kDefaults);
  EXPECT_EQ(load.origin, shell::PrefsLoad::Origin::kCorrupt);
  EXPECT_TRUE(Same(load.prefs, kDefaults));
  EXPECT_FALSE(fs::exists(m_Path));
  ASSERT_TRUE(fs::exists(load.keptAs));
  EXPECT_EQ(ReadAll(load.keptAs), text);
  EXPECT_NE(load.message.find(load.keptAs.string()), std::string::npos) << load.message;
  // A second corrupt file in the same second is kept beside the first, which stays as it was.
  WriteAll(m_Path, text + "again");
  const shell::PrefsLoad second = shell::LoadPrefs(m_Path, kDefaults);
  EXPECT_NE(second.keptAs, load.keptAs);
  EXPECT_EQ(ReadAll(load.keptAs), text);
  EXPECT_EQ(ReadAll(second.keptAs), text + "again");
}

// One label a text below, in the same order.
std::string CorruptLabel(const testing::TestParamInfo<std::string>& info) {
  static const char* const kLabels[] = {"Empty", "OpenBrace",  "Null",       "Array",
                                        "Torn",  "NonInteger", "OutOfRange", "Binary"};
  return kLabels[info.index];
}

INSTANTIATE_TEST_SUITE_P(Reliability, CorruptOnStart,
                         testing::Values(std::string(""), std::string("{"), std::string("null"), std::string("[1,2]"),
                                         std::string("{\"arc\":1,\"clo"), std::string("{\"arc\": 1.5}"),
                                         std::string("{\"start\": 99999999999}"), std::string("\0\xff\xfe junk", 8)),
                         CorruptLabel);

#ifdef ETC_SHELL_PATH
// The shell itself, started on a corrupt file: it says so, works from the defaults, keeps the bad
// file beside the new one and writes a good one on the next change.
TEST_F(PrefsFile, ShellStartedOnACorruptFileReportsAndKeepsIt) {
  const std::string bad = "{\"arc\": 1, \"start\": ";
  WriteAll(m_Path, bad);
  const fs::path script = m_Dir / "script.ell";
  WriteAll(script, "prefs\nprefs set arc=0 clockwise=1 start=1000000 end=2000000\nprefs\n");
  const fs::path out = m_Dir / "out.txt";
  const fs::path err = m_Dir / "err.txt";
  const std::string command = std::string(ETC_SHELL_PATH) + " --prefs '" + m_Path.string() + "' '" + script.string() +
                              "' > '" + out.string() + "' 2> '" + err.string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(err);
  EXPECT_EQ(ReadAll(out),
            "prefs arc=1 clockwise=0 start=0 end=270000000: arc, bar 0 to 270 degrees, clockwise\n"
            "prefs arc=0 clockwise=1 start=1000000 end=2000000: pie, bar 1 to 2 degrees, counter-clockwise (added as 2 "
            "to 1)\n");
  const std::string warning = ReadAll(err);
  EXPECT_NE(warning.find("not a preferences file"), std::string::npos) << warning;
  std::vector<std::string> kept;
  for (const std::string& name : Others()) {
    if (name.rfind("prefs.json.corrupt-", 0) == 0) {
      kept.push_back(name);
    }
  }
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_NE(warning.find(kept[0]), std::string::npos) << "the message names the kept file: " << warning;
  EXPECT_EQ(ReadAll(m_Dir / kept[0]), bad);
  EXPECT_TRUE(HoldsOneOf(ELLIPSEPREFS{0, 1, 1000000, 2000000}, nullptr, false));
}
#endif

}  // namespace
}  // namespace test_support
