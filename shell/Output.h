// What the shell prints: lines for people, or one JSON object a line for programs, with the same content.
#pragma once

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
  Output(std::ostream& out, std::ostream& err, bool json) : m_Out(out), m_Err(err), m_bJson(json) {}

  [[nodiscard]] bool IsJson() const { return m_bJson; }

  /// One result line: `text` (without its newline) for people, `object` for programs.
  void Result(const std::string& text, const nlohmann::ordered_json& object);

  /// An error, warning or note on `err`. `where` is "FILE:LINE" or empty; control characters in
  /// `message` are escaped in the text form.
  void Message(std::string_view severity, std::string_view where, int line, const std::string& message);

  /// A line of the input shown before what it prints (`--echo`); a comment or blank line only in text.
  void Echo(std::string_view line);

  std::ostream& Out() { return m_Out; }

  /// JSON text that is always valid UTF-8: what is not is replaced by U+FFFD.
  static std::string Dump(const nlohmann::ordered_json& object);

 private:
  std::ostream& m_Out;
  std::ostream& m_Err;
  bool m_bJson;
};

/// Writes `text` as the whole of the file `path`; the error of a failed write, with the system's reason.
std::optional<std::string> WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace shell
