// SPDX-License-Identifier: Apache-2.0
// The shell's command language: one line in, one command or one error message out, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Text.h"

namespace shell {

/// `kTool`: an ellipse as the tool draws one from the current defaults.
enum class ShapeKind { kEllipse, kArc, kPie, kRect, kTool };
enum class ToolState { kPick, kFollowing, kOther };

/// Where a new node goes: its centre and, when given, its width and height, in points.
struct Placement {
  double x = 0;
  double y = 0;
  std::optional<double> width;
  std::optional<double> height;

  bool operator==(const Placement&) const = default;
};

namespace cmd {

/// A blank line or a comment.
struct Nothing {
  bool operator==(const Nothing&) const = default;
};
struct New {
  bool operator==(const New&) const = default;
};
struct Close {
  bool operator==(const Close&) const = default;
};
/// `start` and `end` are the object's stored angles in millionths of a degree (0 for rect and ellipse).
struct Add {
  ShapeKind kind = ShapeKind::kEllipse;
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::optional<Placement> at;

  bool operator==(const Add&) const = default;
};
struct Nodes {
  bool operator==(const Nodes&) const = default;
};
/// `all` and `none` leave `numbers` empty; a list holds distinct numbers in the order given.
struct Select {
  enum class Mode { kList, kAll, kNone } mode = Mode::kList;
  std::vector<int> numbers;

  bool operator==(const Select&) const = default;
};
struct Tool {
  ToolState state = ToolState::kPick;

  bool operator==(const Tool&) const = default;
};
struct HostFriendly {
  bool on = true;

  bool operator==(const HostFriendly&) const = default;
};
/// An empty optional hands the verdict back to the host.
struct HostValid {
  std::optional<bool> value;

  bool operator==(const HostValid&) const = default;
};
struct HostSelectionType {
  std::optional<int> value;

  bool operator==(const HostSelectionType&) const = default;
};
struct Get {
  std::string name;

  bool operator==(const Get&) const = default;
};
struct Set {
  std::string name;
  Value value;

  bool operator==(const Set&) const = default;
};
struct Do {
  std::string name;

  bool operator==(const Do&) const = default;
};
struct Bar {
  bool operator==(const Bar&) const = default;
};
struct Prefs {
  bool operator==(const Prefs&) const = default;
};
/// The fields given, raw.
struct PrefsSet {
  std::optional<std::int32_t> arc;
  std::optional<std::int32_t> clockwise;
  std::optional<std::int32_t> start;
  std::optional<std::int32_t> end;

  bool operator==(const PrefsSet&) const = default;
};
struct PrefsReset {
  bool operator==(const PrefsReset&) const = default;
};
struct Undo {
  bool operator==(const Undo&) const = default;
};
struct Redo {
  bool operator==(const Redo&) const = default;
};
struct Immediate {
  bool on = true;

  bool operator==(const Immediate&) const = default;
};
/// Hands the values written while immediate mode was off to the policy.
struct Apply {
  bool operator==(const Apply&) const = default;
};
struct Policy {
  bool operator==(const Policy&) const = default;
};
struct Watch {
  bool on = true;

  bool operator==(const Watch&) const = default;
};
struct Event {
  std::string name;

  bool operator==(const Event&) const = default;
};
struct Render {
  std::string path;

  bool operator==(const Render&) const = default;
};
struct Reload {
  bool operator==(const Reload&) const = default;
};
/// An empty `topic` lists every command.
struct Help {
  std::string topic;

  bool operator==(const Help&) const = default;
};
struct Quit {
  bool operator==(const Quit&) const = default;
};

}  // namespace cmd

using Command =
    std::variant<cmd::Nothing, cmd::New, cmd::Close, cmd::Add, cmd::Nodes, cmd::Select, cmd::Tool, cmd::HostFriendly,
                 cmd::HostValid, cmd::HostSelectionType, cmd::Get, cmd::Set, cmd::Do, cmd::Bar, cmd::Prefs,
                 cmd::PrefsSet, cmd::Undo, cmd::Redo, cmd::Immediate, cmd::Policy, cmd::Watch, cmd::Event, cmd::Render,
                 cmd::Reload, cmd::Help, cmd::Quit, cmd::PrefsReset, cmd::Apply>;

/// Why a line is not a command, in words for the user.
struct ParseError {
  std::string message;
};

/// Parses one line (without its newline). Words are separated by blanks; a word may be a string
/// in double quotes with `\"` and `\\` escapes; `#` outside a string starts a comment. Property
/// names are checked against the fourteen and `set` values against the property's type.
std::variant<Command, ParseError> ParseLine(std::string_view line);

/// The words of the command language, for completion: the commands, and the words that may follow
/// `first` (property names after get and set, bound commands after do, and so on).
std::vector<std::string_view> CommandWords();
std::vector<std::string_view> WordsAfter(std::string_view first);

/// The three texts "ActiveEllipseType" takes, in the order the data source tests them.
inline constexpr std::string_view kEllipseKinds[] = {"EllipseType", "PieType", "ArcType"};

/// The values completion offers for the third word of `set NAME`, as they are typed.
std::vector<std::string_view> ValuesOf(std::string_view property);

/// One command's entry in `help`.
struct HelpEntry {
  std::string_view command;
  std::string_view usage;
  std::string_view text;
};

/// Every command, in the order `help` lists them.
std::vector<HelpEntry> HelpEntries();

/// The list of every command, for `help`, or one command's entries for `help COMMAND`.
std::string HelpText();
std::string HelpText(std::string_view command);

}  // namespace shell
