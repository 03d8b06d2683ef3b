// SPDX-License-Identifier: Apache-2.0
// Line sources of the shell; the terminal one edits with GNU readline.
#include "LineReader.h"

#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <readline/history.h>
#include <readline/readline.h>

#include "Command.h"

namespace shell {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr int kHistoryLines = 1000;

class DescriptorReader final : public LineReader {
 public:
  DescriptorReader(int fd, std::string name, int wakeFd) : m_Fd(fd), m_WakeFd(wakeFd), m_Name(std::move(name)) {}
  DescriptorReader(const DescriptorReader&) = delete;
  DescriptorReader& operator=(const DescriptorReader&) = delete;
  ~DescriptorReader() override {
    if (m_Fd > STDIN_FILENO) {
      ::close(m_Fd);
    }
  }

  std::optional<std::string_view> Next() override {
    while (true) {
      const std::size_t newline = FindNewline();
      // The limit holds for the line itself, wherever the chunk that brought its end stopped.
      if (std::min(newline, m_Buffer.size()) - m_Start > kMaxLineBytes) {
        m_Failure = m_Name + ": line " + std::to_string(m_nLines + 1) + " is longer than " +
                    std::to_string(kMaxLineBytes) + " bytes";
        return std::nullopt;
      }
      if (newline != std::string::npos) {
        const std::string_view line = std::string_view(m_Buffer).substr(m_Start, newline - m_Start);
        m_Start = newline + 1;
        m_Scanned = m_Start;
        m_Newline = std::string::npos;
        return Deliver(line);
      }
      if (m_bEnd || m_Failure) {
        if (m_Start == m_Buffer.size() || m_Failure) {
          return std::nullopt;
        }
        // The last line, without a newline: the buffer keeps it until the next call, which
        // finds it empty.
        const std::string_view line = std::string_view(m_Buffer).substr(m_Start);
        m_Start = m_Buffer.size();
        m_Scanned = m_Start;
        return Deliver(line);
      }
      // Lines taken go only now, once a chunk: erasing each as it went moved the rest every line.
      m_Buffer.erase(0, m_Start);
      m_Scanned -= m_Start;
      m_Start = 0;
      if (m_WakeFd >= 0) {
        pollfd fds[2] = {{m_Fd, POLLIN, 0}, {m_WakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) {
            continue;
          }
          m_Failure = "cannot read " + m_Name + ": " + std::strerror(errno);
          return std::nullopt;
        }
        if (fds[1].revents != 0) {
          // Asked to stop: what is left unread is not a line.
          m_Buffer.clear();
          m_bEnd = true;
          return std::nullopt;
        }
      }
      char chunk[65536];
      const ssize_t n = ::read(m_Fd, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        m_Failure = "cannot read " + m_Name + ": " + std::strerror(errno);
        return std::nullopt;
      }
      if (n == 0) {
        m_bEnd = true;
        continue;
      }
      m_Buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  [[nodiscard]] std::optional<std::string> Failure() const override { return m_Failure; }

  [[nodiscard]] bool HasLine() const override {
    return FindNewline() != std::string::npos || (m_bEnd && m_Start < m_Buffer.size());
  }

 private:
  // Where the next line ends; what was searched is not searched again, and a newline found is
  // kept until its line is taken, so that asking `HasLine` before each `Next` reads each byte once.
  std::size_t FindNewline() const {
    if (m_Newline == std::string::npos) {
      m_Newline = m_Buffer.find('\n', m_Scanned);
      m_Scanned = m_Newline != std::string::npos ? m_Newline : m_Buffer.size();
    }
    return m_Newline;
  }

  // Counts the line given out; a byte-order mark before the first is dropped.
  std::string_view Deliver(std::string_view line) {
    if (m_nLines++ == 0 && line.starts_with(kByteOrderMark)) {
      line.remove_prefix(kByteOrderMark.size());
    }
    return line;
  }

  int m_Fd;
  int m_WakeFd;
  std::string m_Name;
  std::string m_Buffer;
  // Where the next line starts in m_Buffer, and how far it has been searched for its end.
  std::size_t m_Start = 0;
  mutable std::size_t m_Scanned = 0;
  // Where the next line ends once it was found, else npos.
  mutable std::size_t m_Newline = std::string::npos;
  int m_nLines = 0;
  bool m_bEnd = false;
  std::optional<std::string> m_Failure;
};

// Readline's generator is a plain function with no context, so the candidates live here.
std::vector<std::string_view> g_Candidates;
std::size_t g_NextCandidate = 0;

char* Generate(const char* text, int state) {
  if (state == 0) {
    g_NextCandidate = 0;
  }
  const std::string_view prefix(text);
  while (g_NextCandidate < g_Candidates.size()) {
    const std::string_view word = g_Candidates[g_NextCandidate++];
    if (word.starts_with(prefix)) {
      // Readline frees what it is given with free().
      char* copy = static_cast<char*>(std::malloc(word.size() + 1));
      std::memcpy(copy, word.data(), word.size());
      copy[word.size()] = '\0';
      return copy;
    }
  }
  return nullptr;
}

constexpr std::string_view kPrefsFields[] = {"arc=", "clockwise=", "start=", "end="};

char** Complete(const char* text, int start, int /*end*/) {
  const std::string_view before(rl_line_buffer, static_cast<std::size_t>(start));
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < before.size()) {
    const std::size_t from = before.find_first_not_of(" \t", i);
    if (from == std::string_view::npos) {
      break;
    }
    const std::size_t to = std::min(before.find_first_of(" \t", from), before.size());
    words.push_back(before.substr(from, to - from));
    i = to;
  }
  rl_attempted_completion_over = 1;
  if (words.empty()) {
    g_Candidates = CommandWords();
  } else if (words.size() == 1) {
    if (words[0] == "render") {
      // A file name: readline's own completion.
      rl_attempted_completion_over = 0;
      return nullptr;
    }
    g_Candidates = WordsAfter(words[0]);
  } else if (words[0] == "prefs" && words[1] == "set") {
    g_Candidates.assign(std::begin(kPrefsFields), std::end(kPrefsFields));
    rl_completion_append_character = '\0';
  } else if (words.size() == 2 && words[0] == "set") {
    g_Candidates = ValuesOf(words[1]);
  } else {
    return nullptr;
  }
  return rl_completion_matches(text, Generate);
}

// Set by the signal handlers, read by the reader's loop between keys.
volatile std::sig_atomic_t g_Interrupted = 0;
volatile std::sig_atomic_t g_Ending = 0;

extern "C" void OnInterrupt(int) { g_Interrupted = 1; }
extern "C" void OnEnding(int signal) { g_Ending = signal; }

// The line readline's callback hands back, and whether it came.
std::optional<std::string> g_Line;
bool g_bLineDone = false;

extern "C" void OnLine(char* raw) {
  // Removed before the shell prints what the line does: left installed, readline would draw the
  // prompt again at once, ahead of the answer. The next Next installs it again.
  rl_callback_handler_remove();
  g_bLineDone = true;
  if (raw == nullptr) {
    g_Line.reset();
    return;
  }
  g_Line = std::string(raw);
  std::free(raw);
}

// Blocks the signals the reader answers for as long as it lives; `Waiting` is the mask to wait
// under, in which they are let through.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t answered;
    sigemptyset(&answered);
    sigaddset(&answered, SIGINT);
    sigaddset(&answered, SIGTERM);
    sigaddset(&answered, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &answered, &m_Before);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { Release(); }

  [[nodiscard]] const sigset_t* Waiting() const { return &m_Before; }
  /// Lets the signals through again; a pending one is delivered now.
  void Release() const { ::pthread_sigmask(SIG_SETMASK, &m_Before, nullptr); }

 private:
  sigset_t m_Before{};
};

class TerminalReader final : public LineReader {
 public:
  TerminalReader(std::string prompt, std::optional<std::filesystem::path> historyFile)
      : m_Prompt(std::move(prompt)), m_HistoryFile(std::move(historyFile)) {
    rl_readline_name = "ellipse-shell";
    rl_attempted_completion_function = Complete;
    // Quotes belong to the word, so that `"Arc` completes to "ArcType".
    rl_completer_word_break_characters = const_cast<char*>(" \t");
    // The shell answers the signals itself: readline must not re-raise them.
    rl_catch_signals = 0;
    using_history();
    if (m_HistoryFile) {
      std::error_code ec;
      std::filesystem::create_directories(m_HistoryFile->parent_path(), ec);
      read_history(m_HistoryFile->c_str());
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnInterrupt;
    ::sigaction(SIGINT, &action, &m_OldInterrupt);
    action.sa_handler = OnEnding;
    ::sigaction(SIGTERM, &action, &m_OldTerminate);
    ::sigaction(SIGHUP, &action, &m_OldHangUp);
  }

  TerminalReader(const TerminalReader&) = delete;
  TerminalReader& operator=(const TerminalReader&) = delete;

  ~TerminalReader() override {
    ::sigaction(SIGINT, &m_OldInterrupt, nullptr);
    ::sigaction(SIGTERM, &m_OldTerminate, nullptr);
    ::sigaction(SIGHUP, &m_OldHangUp, nullptr);
    if (m_HistoryFile) {
      history_truncate_file(m_HistoryFile->c_str(), kHistoryLines);
    }
    clear_history();
    rl_attempted_completion_function = nullptr;
  }

  std::optional<std::string_view> Next() override {
    rl_completion_append_character = ' ';
    g_bLineDone = false;
    g_Line.reset();
    // A Control-C while a command ran is over with that command.
    g_Interrupted = 0;
    rl_callback_handler_install(m_Prompt.c_str(), OnLine);
    // The signals are held back except while waiting for a key: one that came while a key was
    // being handled then ends the wait at once instead of being seen only after the next key.
    const SignalsHeld held;
    while (!g_bLineDone) {
      if (g_Ending != 0) {
        // Leave the terminal as it was found, then end as the signal asks.
        rl_callback_handler_remove();
        const int signal = g_Ending;
        ::signal(signal, SIG_DFL);
        held.Release();
        ::raise(signal);
        return std::nullopt;
      }
      if (g_Interrupted != 0) {
        g_Interrupted = 0;
        // Drop what was typed and start again on a fresh line, as shells do.
        rl_free_line_state();
        rl_callback_sigcleanup();
        rl_replace_line("", 0);
        rl_crlf();
        rl_on_new_line();
        rl_redisplay();
        continue;
      }
      fd_set readable;
      FD_ZERO(&readable);
      const int fd = fileno(rl_instream != nullptr ? rl_instream : stdin);
      FD_SET(fd, &readable);
      const int ready = ::pselect(fd + 1, &readable, nullptr, nullptr, nullptr, held.Waiting());
      if (ready < 0) {
        if (errno == EINTR) {
          continue;
        }
        break;
      }
      rl_callback_read_char();
    }
    rl_callback_handler_remove();
    if (!g_Line) {
      std::fputc('\n', rl_outstream != nullptr ? rl_outstream : stdout);
      return std::nullopt;
    }
    m_Line = std::move(*g_Line);
    const std::string& line = m_Line;
    if (line.size() > kMaxLineBytes) {
      m_Failure = "line longer than " + std::to_string(kMaxLineBytes) + " bytes";
      return std::nullopt;
    }
    if (line.find_first_not_of(" \t") != std::string::npos) {
      add_history(line.c_str());
      if (m_HistoryFile) {
        // Appended line by line, so that a session that ends badly keeps what it had.
        if (append_history(1, m_HistoryFile->c_str()) != 0) {
          write_history(m_HistoryFile->c_str());
        }
      }
    }
    return line;
  }

  [[nodiscard]] std::optional<std::string> Failure() const override { return m_Failure; }

 private:
  std::optional<std::string> m_Failure;
  // The line given out last.
  std::string m_Line;
  std::string m_Prompt;
  std::optional<std::filesystem::path> m_HistoryFile;
  struct sigaction m_OldInterrupt {};
  struct sigaction m_OldTerminate {};
  struct sigaction m_OldHangUp {};
};

}  // namespace

std::unique_ptr<LineReader> LineReader::FromDescriptor(int fd, std::string name, int wakeFd) {
  return std::make_unique<DescriptorReader>(fd, std::move(name), wakeFd);
}

std::unique_ptr<LineReader> LineReader::Interactive(const std::string& prompt,
                                                    std::optional<std::filesystem::path> historyFile) {
  return std::make_unique<TerminalReader>(prompt, std::move(historyFile));
}

std::optional<std::filesystem::path> DefaultHistoryPath(const char* xdgStateHome, const char* home) {
  const std::filesystem::path tail = std::filesystem::path("ellipse-shell") / "history";
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') {
    return std::filesystem::path(xdgStateHome) / tail;
  }
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".local" / "state" / tail;
  }
  return std::nullopt;
}

}  // namespace shell
