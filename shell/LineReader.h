// SPDX-License-Identifier: Apache-2.0
// Where the shell's lines come from: a script, piped standard input, or a terminal with line editing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

/// The longest line any reader takes; a longer one (or input with no newline at all, such as
/// /dev/zero) is an error rather than memory without bound.
inline constexpr std::size_t kMaxLineBytes = 16 * 1024 * 1024;

/// Gives one line at a time, without its newline; nothing at the end of input or when reading
/// failed, which `Failure` then says.
class LineReader {
 public:
  virtual ~LineReader() = default;
  /// The line is the reader's own, valid until the next call: a script may hold millions.
  virtual std::optional<std::string_view> Next() = 0;
  /// Why the last `Next` gave nothing when that was not the end of the input.
  [[nodiscard]] virtual std::optional<std::string> Failure() const { return std::nullopt; }
  /// Whether `Next` has a line without waiting for input: while it has, what was printed may stay
  /// buffered; before it waits, it must be out, for whoever is writing the lines and reading them.
  [[nodiscard]] virtual bool HasLine() const { return false; }

  /// Lines of the open descriptor `fd` (which it closes unless it is standard input), named
  /// `name` in failures; a byte-order mark before the first line is dropped. Input ends early,
  /// with no failure, once `wakeFd` (when not -1) becomes readable.
  static std::unique_ptr<LineReader> FromDescriptor(int fd, std::string name, int wakeFd = -1);
  /// A prompt with line editing, tab completion of commands and property names, and history,
  /// kept in `historyFile` between sessions when one is given. Control-C drops the line typed.
  static std::unique_ptr<LineReader> Interactive(const std::string& prompt,
                                                 std::optional<std::filesystem::path> historyFile);
};

/// `$XDG_STATE_HOME/ellipse-shell/history`, else `$HOME/.local/state/ellipse-shell/history`
/// (empty or relative values are ignored); nothing when neither is set.
std::optional<std::filesystem::path> DefaultHistoryPath(const char* xdgStateHome, const char* home);

}  // namespace shell
