// SPDX-License-Identifier: Apache-2.0
// libFuzzer harness for the shell's line parser: any bytes, split into lines as a script is, must
// parse to a command or to an error with a message, never crash; what parses keeps its promises.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <Command.h>
#include <Text.h>

namespace {

[[noreturn]] void Finding(std::string_view line, const char* what) {
  std::fprintf(stderr, "line \"%.*s\": %s\n", static_cast<int>(line.size()), line.data(), what);
  std::abort();
}

bool SameValue(const shell::Value& a, const shell::Value& b) {
  if (a.index() != b.index()) {
    return false;
  }
  if (const double* x = std::get_if<double>(&a)) {
    return std::memcmp(x, &std::get<double>(b), sizeof *x) == 0;
  }
  return a == b;
}

void CheckLine(std::string_view line) {
  const std::variant<shell::Command, shell::ParseError> result = shell::ParseLine(line);
  if (const auto* error = std::get_if<shell::ParseError>(&result)) {
    if (error->message.empty()) {
      Finding(line, "an error without a message");
    }
    // What the user typed is quoted back escaped: a message never carries a control character.
    for (const char c : error->message) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        Finding(line, "an error message with a control character in it");
      }
    }
    return;
  }
  const shell::Command& command = std::get<shell::Command>(result);
  if (const auto* select = std::get_if<shell::cmd::Select>(&command)) {
    for (std::size_t i = 0; i < select->numbers.size(); ++i) {
      if (select->numbers[i] < 1) {
        Finding(line, "a node number below 1");
      }
      for (std::size_t j = 0; j < i; ++j) {
        if (select->numbers[j] == select->numbers[i]) {
          Finding(line, "a node number given twice");
        }
      }
    }
  }
  if (const auto* render = std::get_if<shell::cmd::Render>(&command)) {
    if (render->path.empty() || render->path.find('\0') != std::string::npos) {
      Finding(line, "a file name that is empty or holds a NUL");
    }
  }
  if (const auto* help = std::get_if<shell::cmd::Help>(&command)) {
    if (!help->topic.empty() && shell::HelpText(help->topic).empty()) {
      Finding(line, "help for a command that has no entry");
    }
  }
  if (const auto* set = std::get_if<shell::cmd::Set>(&command)) {
    if (set->name == "ActiveEllipseType") {
      const std::wstring* kind = std::get_if<std::wstring>(&set->value);
      if (kind == nullptr || (*kind != L"EllipseType" && *kind != L"ArcType" && *kind != L"PieType")) {
        Finding(line, "a kind other than the three");
      }
    }
    if (const double* d = std::get_if<double>(&set->value); d != nullptr && !std::isfinite(*d)) {
      Finding(line, "a value that is not finite");
    }
    // A value written back as the shell writes it reads the same again.
    const std::string again = "set " + set->name + " " + shell::FormatValue(set->value);
    const std::variant<shell::Command, shell::ParseError> reparsed = shell::ParseLine(again);
    const auto* command2 = std::get_if<shell::Command>(&reparsed);
    const auto* set2 = command2 != nullptr ? std::get_if<shell::cmd::Set>(command2) : nullptr;
    if (set2 == nullptr || set2->name != set->name || !SameValue(set2->value, set->value)) {
      Finding(line, "its value does not read back the same after it is written");
    }
  }
  // Completion after whatever the first word is.
  const std::size_t blank = line.find_first_of(" \t");
  static_cast<void>(shell::WordsAfter(line.substr(0, blank)));
  static_cast<void>(shell::ValuesOf(line.substr(blank == std::string_view::npos ? line.size() : blank + 1)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (true) {
    const std::size_t end = text.find('\n');
    CheckLine(text.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return 0;
}
