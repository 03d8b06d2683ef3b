// SPDX-License-Identifier: Apache-2.0
// What the shell prints: lines for people, or one JSON object a line for programs, with the same content.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

/// Results go to `out`, errors, warnings and notes to `err`. Each result is given in both forms;
/// the mode decides which one is written.
class Output {
 public:
  Output(std::ostream& out, std::ostream& err, bool json)
      : m_Out(out), m_Err(err), m_bJson(json), m_Held(std::make_unique_for_overwrite<char[]>(kHeldBytes + kLineRoom)) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  /// Hands what is still held to `out`.
  ~Output() { Drain(); }

  [[nodiscard]] bool IsJson() const { return m_bJson; }

  /// One result line: `text` (without its newline) for people, `object` for programs.
  void Result(std::string_view text, const nlohmann::ordered_json& object);
  /// A result that is one number, "KEY N" for people and {"KEY":N} for programs, the form
  /// `Result` gives it; `key` is a plain lowercase word. Made without a JSON object, since a
  /// script may print millions of them.
  void Numbered(std::string_view key, int number);

  /// An error, warning or note on `err`. `where` is "FILE:LINE" or empty; control characters in
  /// `message` are escaped in the text form.
  void Message(std::string_view severity, std::string_view where, int line, const std::string& message);

  /// A line of the input shown before what it prints (`--echo`); a comment or blank line only in text.
  void Echo(std::string_view line);

  /// The stream of results, for writing to it directly, once what was held went to it.
  std::ostream& Out() {
    Drain();
    return m_Out;
  }
  /// Writes out what results are held, then flushes `out`: before anyone waits for them.
  void Flush() {
    Drain();
    m_Out.flush();
  }

  /// JSON text that is always valid UTF-8: what is not is replaced by U+FFFD.
  static std::string Dump(const nlohmann::ordered_json& object);

 private:
  /// What is held before it goes to the stream: once this much is, all of it goes.
  static constexpr std::size_t kHeldBytes = 64 * 1024;
  /// The room a `Numbered` line takes at most, past `kHeldBytes` when it is the one that fills it.
  static constexpr std::size_t kLineRoom = 32;

  /// Adds `size` bytes to what is held for `m_Out`, which goes to it with them once they fill
  /// `kHeldBytes`.
  void Write(const char* data, std::size_t size);
  /// Hands what is held to `m_Out`, which goes bad when it cannot take it all.
  void Drain();
  /// Writes `m_Line` and a newline to `m_Out` in one call.
  void WriteLine();

  std::ostream& m_Out;
  std::ostream& m_Err;
  bool m_bJson;
  /// The line being written; kept, so that its storage is reused from line to line.
  std::string m_Line;
  /// Results not yet handed to `m_Out`, the first `m_nHeld` (less than `kHeldBytes`) of the block:
  /// one call to the stream for a block of lines instead of one a line, as a script may print
  /// millions of them. Lines are put together in it, where they wait.
  std::unique_ptr<char[]> m_Held;
  std::size_t m_nHeld = 0;
};

}  // namespace shell
