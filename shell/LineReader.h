// Where the shell's lines come from: a script, piped standard input, or a terminal with line editing.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>

namespace shell {

/// Gives one line at a time, without its newline; nothing at the end of input.
class LineReader {
 public:
  virtual ~LineReader() = default;
  virtual std::optional<std::string> Next() = 0;

  /// Lines of `in`, as they are.
  static std::unique_ptr<LineReader> FromStream(std::istream& in);
  /// A prompt with line editing, history, and tab completion of commands and property names.
  static std::unique_ptr<LineReader> Interactive(const std::string& prompt);
};

}  // namespace shell
