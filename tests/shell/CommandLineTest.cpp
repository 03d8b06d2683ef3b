// SPDX-License-Identifier: Apache-2.0
// The shell as a command-line tool: its options, its statuses, and input or output that fails.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "shell-command-line-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_Dir = pattern;
    std::ofstream(m_Dir / "script.ell") << "new\nadd arc 0 90\nnodes\n";
  }
  void TearDown() override { fs::remove_all(m_Dir); }

  struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
  };

  /// Runs the shell through /bin/sh with `arguments` and `redirections` as written; stdout goes
  /// to a file unless the redirections send it elsewhere.
  Outcome Shell(const std::string& arguments, const std::string& redirections = "") const {
    const fs::path out = m_Dir / "out.txt";
    const fs::path err = m_Dir / "err.txt";
    const std::string command = "cd '" + m_Dir.string() + "' && '" ETC_SHELL_PATH "' --prefs none " + arguments +
                                " > '" + out.string() + "' 2> '" + err.string() + "' " + redirections;
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = Read(out);
    outcome.err = Read(err);
    return outcome;
  }

  fs::path m_Dir;
};

struct Case {
  const char* name;
  const char* arguments;
  const char* redirections;
  int status;
  const char* err;  // a part of standard error, or "" for none at all
  const char* out;  // a part of standard output
};

TEST_F(CommandLine, StatusesAndMessages) {
  const Case cases[] = {
      {"a script", "script.ell", "", 0, "", "1 arc start=0 end=90000000"},
      {"- is standard input", "-", "< script.ell", 0, "", "1 arc start=0 end=90000000"},
      {"no script is standard input", "", "< script.ell", 0, "", "document 1"},
      {"a folder as the script", ".", "", 2, "error: cannot read .: Is a directory", ""},
      {"a script that is not there", "nonexist.ell", "", 2,
       "error: cannot open nonexist.ell: No such file or directory", ""},
      {"endless input without a newline", "/dev/zero", "", 2, "error: /dev/zero: line 1 is longer than 16777216 bytes",
       ""},
      {"a usage error", "--no-such-option", "", 2, "--no-such-option", ""},
      {"two scripts", "script.ell script.ell", "", 2, "", ""},
      {"a failed line", "-", "<<'EOF'\nnew\nget Nope\nnodes\nEOF", 1, "<stdin>:2: error: unknown property 'Nope'", ""},
      {"the version", "--version", "", 0, "", "ellipse-shell " ETC_PROJECT_VERSION "\n"},
      {"the statuses in the help", "--help", "", 0, "",
       "Exit status: 0 every command ran; 1 a command of a script failed"},
      {"in-memory preferences in the help", "--help", "", 0, "", "none: keep them in memory only"},
      {"-e in the help", "--help", "", 0, "", "-e,--exit-on-error"},
      {"the port in the help", "--help", "", 0, "", "\n  --port PORT                 The port to serve on, 0 to 65535"},
      {"a port out of range", "--serve --port 65536", "</dev/null", 2, "--port: Value 65536 not in range", ""},
      {"a port without --serve", "--port 8080", "</dev/null", 2, "--port requires --serve", ""},
      {"the commands, for the manual page", "--help-commands", "", 0, "",
       "\nrender FILE.svg              draw the active document\n"},
      {"a negative undo budget", "--undo-budget -5", "</dev/null", 2, "--undo-budget: a size cannot be negative", ""},
      {"an undo budget that is no size", "--undo-budget lots", "</dev/null", 2, "--undo-budget: lots", ""},
      // Escape sequences from the input do not reach the terminal raw.
      {"an escape sequence", "-", "<<'EOF'\n\x1b]0;owned\x07\nEOF", 1, "unknown command '\\x1b]0;owned\\x07'", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Shell(c.arguments, c.redirections);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    if (c.err[0] == '\0' && c.status == 0) {
      EXPECT_EQ(outcome.err, "");
    } else {
      EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    }
    EXPECT_NE(outcome.out.find(c.out), std::string::npos) << outcome.out;
  }
}

// Output lost to a full device is an error with a reason, never a quiet success.
// Standard error as a packet socket keeps each write apart, as a terminal shared with another
// process would show them interleaved: every note, warning and error must arrive as one whole line.
TEST_F(CommandLine, EachMessageIsOneWrite) {
  std::ofstream(m_Dir / "messages.ell") << "new\nadd arc 0 90\nselect 1\nset StartingAngle 400\nget Nope\n"
                                        << "prefs set arc=2\n";
  for (const char* mode : {"--echo", "--json"}) {
    SCOPED_TRACE(mode);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(pair[1], 2);
      ::close(pair[0]);
      ::close(pair[1]);
      std::freopen("/dev/null", "w", stdout);
      const std::string script = (m_Dir / "messages.ell").string();
      ::execl(ETC_SHELL_PATH, "ellipse-shell", "--prefs", "none", mode, script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pair[1]);
    std::vector<std::string> writes;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(pair[0], buffer, sizeof buffer, 0)) > 0;) {
      writes.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    ::close(pair[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The notes of the clamped angle, an error for Nope and one for arc=2, each in one piece.
    ASSERT_GE(writes.size(), 3u);
    for (const std::string& write : writes) {
      EXPECT_EQ(write.find('\n'), write.size() - 1) << "one whole line a write: [" << write << "]";
    }
  }
}

// The tour changes the defaults: run on the user's own file it says so, once, at its first change;
// on a file of its own or in memory it says nothing of it.
TEST_F(CommandLine, TheTourWarnsBeforeItWritesTheUsersOwnPreferences) {
  const fs::path home = m_Dir / "home";
  fs::create_directories(home);
  const std::string own = (home / ".config" / "ellipse-shell" / "prefs.json").string();
  const struct {
    const char* label;
    std::string prefs;  // the --prefs option, or "" for the default
    bool warned;
  } cases[] = {
      {"the default file", "", true},
      {"the default file named", "--prefs '" + own + "'", true},
      {"a file of its own", "--prefs '" + (m_Dir / "mine.json").string() + "'", false},
      {"in memory", "--prefs none", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path err = m_Dir / "tour.err";
    const std::string command = "cd '" + m_Dir.string() + "' && env -u XDG_CONFIG_HOME HOME='" + home.string() +
                                "' '" ETC_SHELL_PATH "' " + c.prefs +
                                " '" ETC_SOURCE_DIR "/examples/tour.ell' > /dev/null 2> '" + err.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << Read(err);
    const std::string text = Read(err);
    const std::string warning = "warning: this writes your own preferences, " + own;
    const std::size_t at = text.find(warning);
    EXPECT_EQ(at != std::string::npos, c.warned) << text;
    if (at != std::string::npos) {
      EXPECT_EQ(text.find(warning, at + 1), std::string::npos) << "once";
      EXPECT_NE(text.rfind("tour.ell:", at), std::string::npos) << "at the line of the first change";
    }
  }
}

TEST_F(CommandLine, OutputThatCannotBeWrittenFails) {
  const std::string command = "'" ETC_SHELL_PATH "' --prefs none '" + (m_Dir / "script.ell").string() +
                              "' > /dev/full 2> '" + (m_Dir / "err.txt").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(Read(m_Dir / "err.txt").find("error: cannot write to standard output: No space left on device"),
            std::string::npos)
      << Read(m_Dir / "err.txt");
}

// Without --prefs the shell makes its own folder in the user's configuration folder; where that
// cannot be made it runs on, with the preferences in memory.
TEST_F(CommandLine, AConfigurationFolderThatCannotBeMadeLeavesThePreferencesInMemory) {
  const std::string command = "HOME=/proc/no-such-home XDG_CONFIG_HOME= '" ETC_SHELL_PATH "' '" +
                              (m_Dir / "script.ell").string() + "' > /dev/null 2> '" + (m_Dir / "err.txt").string() +
                              "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(Read(m_Dir / "err.txt").find("warning: cannot make /proc/no-such-home/.config/ellipse-shell"),
            std::string::npos)
      << Read(m_Dir / "err.txt");
}

// --json says what the text says, one object a line: the tour gives as many lines either way,
// and every one of them is a JSON object.
TEST_F(CommandLine, JsonHasALineForEveryLineOfText) {
  const std::string tour = "'" ETC_SOURCE_DIR "/examples/tour.ell'";
  const Outcome text = Shell(tour);
  const Outcome json = Shell("--json " + tour);
  ASSERT_EQ(text.status, 0) << text.err;
  ASSERT_EQ(json.status, 0) << json.err;
  std::istringstream textLines(text.out);
  std::istringstream jsonLines(json.out);
  std::string textLine;
  std::string jsonLine;
  int lines = 0;
  while (std::getline(textLines, textLine)) {
    ASSERT_TRUE(std::getline(jsonLines, jsonLine)) << "no JSON line for: " << textLine;
    const nlohmann::json object = nlohmann::json::parse(jsonLine, nullptr, false);
    ASSERT_TRUE(object.is_object()) << jsonLine;
    // A property line holds the same name and value in both.
    if (const std::size_t equals = textLine.find(" = "); equals != std::string::npos) {
      EXPECT_EQ(object.value("property", ""), textLine.substr(0, equals)) << jsonLine;
      EXPECT_EQ(nlohmann::json::parse(textLine.substr(equals + 3)), object["value"]) << textLine;
    }
    ++lines;
  }
  EXPECT_FALSE(std::getline(jsonLines, jsonLine)) << "a JSON line more than the text: " << jsonLine;
  EXPECT_GT(lines, 50);
  // Notes on standard error are objects too.
  std::istringstream errLines(json.err);
  std::string errLine;
  while (std::getline(errLines, errLine)) {
    const nlohmann::json note = nlohmann::json::parse(errLine, nullptr, false);
    EXPECT_TRUE(note.is_object() && note.contains("note")) << errLine;
  }
}

// The reader takes its input in chunks of 64 KiB: lines of every length, so that chunk ends fall
// inside words, just before and just after newlines, each run exactly once, in order, in text
// and in JSON alike, with or without a newline after the last line.
TEST_F(CommandLine, LinesAcrossTheReadersChunksRunOnceInOrder) {
  struct Script {
    const char* name;
    bool json;
    bool lastNewline;
  };
  const Script scripts[] = {{"text", false, true}, {"json", true, true}, {"no newline at the end", false, false}};
  constexpr int kLines = 12000;
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    std::string text = "\xEF\xBB\xBFnew\n";
    for (int i = 0; i < kLines; ++i) {
      // 0 to 96 blanks and a comment of as many characters: line lengths from 11 to 205 bytes.
      const std::size_t pad = static_cast<std::size_t>(i % 97);
      text += std::string(pad, ' ') + "add ellipse" + (pad % 2 == 0 ? "" : " #" + std::string(pad, 'x')) + "\n";
    }
    text += "nodes";
    if (script.lastNewline) {
      text += "\n";
    }
    ASSERT_GT(text.size(), 3U * 65536U);
    std::ofstream(m_Dir / "long.ell", std::ios::binary) << text;
    const Outcome outcome = Shell(std::string(script.json ? "--json " : "") + "long.ell");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::istringstream lines(outcome.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, script.json ? R"({"document":1})" : "document 1");
    for (int i = 1; i <= kLines; ++i) {
      ASSERT_TRUE(std::getline(lines, line)) << "output ends before node " << i;
      if (script.json) {
        ASSERT_EQ(nlohmann::json::parse(line, nullptr, false), nlohmann::json({{"node", i}})) << line;
      } else {
        ASSERT_EQ(line, "node " + std::to_string(i));
      }
    }
    // Then `nodes` lists them all.
    int listed = 0;
    while (std::getline(lines, line)) {
      ++listed;
    }
    EXPECT_EQ(listed, kLines);
  }
}

// A program that writes a line to the shell and waits for its answer before writing the next
// gets every answer while the shell waits for input: output stays buffered only while more lines
// are at hand.
TEST_F(CommandLine, EachAnswerArrivesBeforeTheShellWaitsForTheNextLine) {
  int in[2];
  int out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(in[1]);
    ::close(out[0]);
    ::execl(ETC_SHELL_PATH, ETC_SHELL_PATH, "--prefs", "none", "-", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  std::string received;
  // What arrives within ten seconds; a shell holding its answer back delivers nothing.
  const auto awaitLine = [&](const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received.find(expected + "\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd readable{out[0], POLLIN, 0};
      if (::poll(&readable, 1, 100) > 0) {
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
          break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return received.find(expected + "\n") != std::string::npos;
  };
  const struct {
    const char* line;
    const char* answer;
  } steps[] = {{"new\n", "document 1"},
               {"add ellipse\n", "node 1"},
               {"add ellipse\n", "node 2"},
               {"get StartingAngle\n", "StartingAngle = 0"}};
  for (const auto& step : steps) {
    ASSERT_EQ(::write(in[1], step.line, std::strlen(step.line)), static_cast<ssize_t>(std::strlen(step.line)));
    EXPECT_TRUE(awaitLine(step.answer)) << "no answer to " << step.line << "; received: " << received;
  }
  ::close(in[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(out[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
