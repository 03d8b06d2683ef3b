// Line sources of the shell; the terminal one edits with GNU readline.
#include "LineReader.h"

#include <algorithm>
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

class StreamReader final : public LineReader {
 public:
  explicit StreamReader(std::istream& in) : m_In(in) {}

  std::optional<std::string> Next() override {
    std::string line;
    if (!std::getline(m_In, line)) {
      return std::nullopt;
    }
    return line;
  }

 private:
  std::istream& m_In;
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
  } else {
    return nullptr;
  }
  return rl_completion_matches(text, Generate);
}

class TerminalReader final : public LineReader {
 public:
  explicit TerminalReader(std::string prompt) : m_Prompt(std::move(prompt)) {
    rl_readline_name = "ellipse-shell";
    rl_attempted_completion_function = Complete;
    using_history();
  }

  ~TerminalReader() override {
    clear_history();
    rl_attempted_completion_function = nullptr;
  }

  std::optional<std::string> Next() override {
    rl_completion_append_character = ' ';
    char* raw = readline(m_Prompt.c_str());
    if (raw == nullptr) {
      std::fputc('\n', rl_outstream != nullptr ? rl_outstream : stdout);
      return std::nullopt;
    }
    std::string line(raw);
    std::free(raw);
    if (line.find_first_not_of(" \t") != std::string::npos) {
      add_history(line.c_str());
    }
    return line;
  }

 private:
  std::string m_Prompt;
};

}  // namespace

std::unique_ptr<LineReader> LineReader::FromStream(std::istream& in) { return std::make_unique<StreamReader>(in); }

std::unique_ptr<LineReader> LineReader::Interactive(const std::string& prompt) {
  return std::make_unique<TerminalReader>(prompt);
}

}  // namespace shell
