// SPDX-License-Identifier: Apache-2.0
// The interactive prompt, driven through a pseudo-terminal as a person at a keyboard would.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Only a guard against a shell that never answers; nothing here measures speed.
constexpr auto kGiveUpAfter = std::chrono::seconds(60);

class Terminal {
 public:
  /// The shell on a terminal, its history kept under `state` rather than the user's own folder.
  Terminal(const fs::path& prefs, const fs::path& state) {
    m_Pid = ::forkpty(&m_Fd, nullptr, nullptr, nullptr);
    if (m_Pid == 0) {
      ::setenv("TERM", "dumb", 1);
      ::setenv("INPUTRC", "/dev/null", 1);
      ::setenv("XDG_STATE_HOME", state.c_str(), 1);
      ::execl(ETC_SHELL_PATH, "ellipse-shell", "--prefs", prefs.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    if (m_Pid > 0 && !m_bReaped) {
      ::kill(m_Pid, SIGKILL);
      ::waitpid(m_Pid, nullptr, 0);
    }
    if (m_Fd >= 0) {
      ::close(m_Fd);
    }
  }

  [[nodiscard]] bool Started() const { return m_Pid > 0 && m_Fd >= 0; }

  void Type(const std::string& keys) {
    std::size_t done = 0;
    while (done < keys.size()) {
      const ssize_t n = ::write(m_Fd, keys.data() + done, keys.size() - done);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
  }

  /// Reads until `text` appears after what earlier waits consumed; true when it did.
  bool WaitFor(const std::string& text) {
    const auto giveUp = std::chrono::steady_clock::now() + kGiveUpAfter;
    while (true) {
      const std::size_t at = m_Screen.find(text, m_Consumed);
      if (at != std::string::npos) {
        m_Consumed = at + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() > giveUp || !ReadSome()) {
        return false;
      }
    }
  }

  /// Types `keys`, then waits for `answer` and for the prompt after it, as a person at the prompt does.
  ::testing::AssertionResult Answers(const std::string& keys, const std::string& answer) {
    Type(keys);
    if (!WaitFor(answer)) {
      return ::testing::AssertionFailure() << "no \"" << answer << "\" on the screen:\n" << m_Screen;
    }
    if (!WaitFor("ellipse> ")) {
      return ::testing::AssertionFailure() << "no prompt after \"" << answer << "\":\n" << m_Screen;
    }
    return ::testing::AssertionSuccess();
  }

  /// Waits for the shell to leave and gives its exit status, or -1.
  int Wait() {
    while (ReadSome()) {
    }
    int status = 0;
    if (::waitpid(m_Pid, &status, 0) != m_Pid) {
      return -1;
    }
    m_bReaped = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  [[nodiscard]] const std::string& Screen() const { return m_Screen; }

 private:
  // False at the end of output (the shell closed the terminal).
  bool ReadSome() {
    pollfd fd{m_Fd, POLLIN, 0};
    const int ready = ::poll(&fd, 1, 200);
    if (ready < 0) {
      return errno == EINTR;
    }
    if (ready == 0) {
      return true;
    }
    char buffer[4096];
    const ssize_t n = ::read(m_Fd, buffer, sizeof buffer);
    if (n <= 0) {
      return n < 0 && errno == EINTR;
    }
    m_Screen.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int m_Fd = -1;
  pid_t m_Pid = -1;
  bool m_bReaped = false;
  std::string m_Screen;
  std::size_t m_Consumed = 0;
};

class InteractivePrompt : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "shell-pty-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_Dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_Dir); }

  fs::path m_Dir;
};

TEST_F(InteractivePrompt, RunsCommandsCompletesNamesAndRecallsHistory) {
  Terminal terminal(m_Dir / "prefs.json", m_Dir / "state");
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor("ellipse> ")) << terminal.Screen();

  ASSERT_TRUE(terminal.Answers("new\n", "document 1"));

  // "AngleU" has one completion; the tab must finish the name before the line runs.
  ASSERT_TRUE(terminal.Answers("get AngleU\t\n", "AngleUnit = 11"));

  // A command word completes too.
  ASSERT_TRUE(terminal.Answers("pol\t\n", "policy preference"));

  // Control-P recalls the line before: the completed "get AngleUnit".
  ASSERT_TRUE(terminal.Answers("\x10\x10\n", "AngleUnit = 11"));

  ASSERT_TRUE(terminal.Answers("get Nope\n", "error: line 5: unknown property 'Nope'"));

  // A mistyped line at the prompt was answered there; it does not make the session fail.
  terminal.Type("quit\n");
  EXPECT_EQ(terminal.Wait(), 0) << terminal.Screen();
}

TEST_F(InteractivePrompt, ControlCDropsTheLineNotTheSession) {
  Terminal terminal(m_Dir / "prefs.json", m_Dir / "state");
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor("ellipse> ")) << terminal.Screen();
  ASSERT_TRUE(terminal.Answers("new\n", "document 1"));
  // Half a command, then Control-C: the line is dropped and a fresh prompt comes.
  terminal.Type("add ellip");
  ASSERT_TRUE(terminal.WaitFor("add ellip")) << terminal.Screen();
  terminal.Type("\x03");
  ASSERT_TRUE(terminal.WaitFor("ellipse> ")) << terminal.Screen();
  // The document is still there and holds nothing: the dropped line never ran.
  ASSERT_TRUE(terminal.Answers("add rect\n", "node 1"));
  terminal.Type("exit\n");
  EXPECT_EQ(terminal.Wait(), 0) << terminal.Screen();
  EXPECT_EQ(terminal.Screen().find("error"), std::string::npos) << terminal.Screen();
}

TEST_F(InteractivePrompt, HistoryIsKeptBetweenSessions) {
  {
    Terminal first(m_Dir / "prefs.json", m_Dir / "state");
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.WaitFor("ellipse> ")) << first.Screen();
    ASSERT_TRUE(first.Answers("get AngleUnit\n", "AngleUnit = 11"));
    first.Type("quit\n");
    ASSERT_EQ(first.Wait(), 0) << first.Screen();
  }
  EXPECT_TRUE(fs::exists(m_Dir / "state" / "ellipse-shell" / "history"));
  Terminal second(m_Dir / "prefs.json", m_Dir / "state");
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(second.WaitFor("ellipse> ")) << second.Screen();
  // Control-P before anything is typed recalls the first session's lines: quit, then get.
  ASSERT_TRUE(second.Answers("\x10\x10\n", "AngleUnit = 11"));
  second.Type("\x04");
  EXPECT_EQ(second.Wait(), 0) << second.Screen();
}

// A history file that is no regular file is no history: the shell says so and keeps none, rather
// than wait on a FIFO for ever or fail on a folder, and leaves what is there as it was.
TEST_F(InteractivePrompt, AHistoryThatIsNoRegularFileIsNotKept) {
  const fs::path history = m_Dir / "state" / "ellipse-shell" / "history";
  fs::create_directories(history.parent_path());
  const struct {
    const char* what;
    bool fifo;
    const char* says;
  } cases[] = {{"a FIFO", true, "is a FIFO"}, {"a folder", false, "is a folder"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(history);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(history.c_str(), 0600), 0);
    } else {
      fs::create_directory(history);
    }
    Terminal terminal(m_Dir / "prefs.json", m_Dir / "state");
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitFor("ellipse> ")) << terminal.Screen();
    ASSERT_TRUE(terminal.Answers("new\n", "document 1"));
    terminal.Type("quit\n");
    EXPECT_EQ(terminal.Wait(), 0) << terminal.Screen();
    EXPECT_NE(terminal.Screen().find(std::string(c.says) + "; the history is kept only in a regular file; the history "
                                                           "of this session will not be kept"),
              std::string::npos)
        << terminal.Screen();
    struct stat info {};
    ASSERT_EQ(::lstat(history.c_str(), &info), 0);
    EXPECT_EQ(c.fifo ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode), true);
  }
}

// One prompt a line, drawn when the shell waits for the next one: none between a line and what it
// prints, where it would sit before the answer.
TEST_F(InteractivePrompt, OnePromptALineAndNoneBeforeTheAnswer) {
  Terminal terminal(m_Dir / "prefs.json", m_Dir / "state");
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor("ellipse> ")) << terminal.Screen();
  ASSERT_TRUE(terminal.Answers("new\n", "document 1"));
  ASSERT_TRUE(terminal.Answers("get AngleUnit\n", "AngleUnit = 11"));
  terminal.Type("quit\n");
  ASSERT_EQ(terminal.Wait(), 0) << terminal.Screen();

  const std::string& screen = terminal.Screen();
  EXPECT_NE(screen.find("ellipse> new\r\ndocument 1\r\nellipse> get AngleUnit\r\nAngleUnit = 11\r\nellipse> quit"),
            std::string::npos)
      << screen;
  std::size_t prompts = 0;
  for (std::size_t at = screen.find("ellipse> "); at != std::string::npos; at = screen.find("ellipse> ", at + 1)) {
    ++prompts;
  }
  EXPECT_EQ(prompts, 3u) << screen;
}

TEST_F(InteractivePrompt, EndOfInputLeavesCleanly) {
  Terminal terminal(m_Dir / "prefs.json", m_Dir / "state");
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor("ellipse> ")) << terminal.Screen();
  ASSERT_TRUE(terminal.Answers("prefs\n", "prefs arc=1 clockwise=0 start=0 end=270000000: arc"));
  terminal.Type("\x04");  // Control-D on an empty line
  EXPECT_EQ(terminal.Wait(), 0) << terminal.Screen();
}

}  // namespace
