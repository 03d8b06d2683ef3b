// SPDX-License-Identifier: Apache-2.0
// Parsing of the shell's command lines.
#include "Command.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <initializer_list>
#include <span>
#include <unordered_set>

#include "Properties.h"

namespace shell {
namespace {

// A word of the line, seen where it lies: in the line itself, or for a string with escapes in
// the text it stands for, which the parse keeps until it is done.
struct Token {
  std::string_view text;
  bool quoted = false;
};

// The words of a line. A line is a few words, kept in place since a script may have millions;
// the words of a longer line move to the heap.
class Tokens {
 public:
  void push_back(const Token& token) {
    if (m_More.empty() && m_nInPlace < m_InPlace.size()) {
      m_InPlace[m_nInPlace++] = token;
      return;
    }
    if (m_More.empty()) {
      m_More.assign(m_InPlace.begin(), m_InPlace.end());
    }
    m_More.push_back(token);
  }
  [[nodiscard]] std::span<const Token> All() const {
    return m_More.empty() ? std::span<const Token>(m_InPlace.data(), m_nInPlace) : std::span<const Token>(m_More);
  }

 private:
  std::array<Token, 8> m_InPlace;
  std::size_t m_nInPlace = 0;
  std::vector<Token> m_More;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Whether a word of the line is `word`, compared letter by letter in place: the words of a
// command are a few letters, fewer than a call to the library's comparison costs, and a script
// may hold millions of lines.
constexpr bool Is(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) {
    return false;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (text[i] != word[i]) {
      return false;
    }
  }
  return true;
}

// What ends a bare word: a blank, a comment or a quote; one look-up a character, as a script may
// hold millions of words.
constexpr std::array<bool, 256> kEndsWord = [] {
  std::array<bool, 256> ends{};
  for (const char c : {' ', '\t', '\r', '\v', '\f', '#', '"'}) {
    ends[static_cast<unsigned char>(c)] = true;
  }
  return ends;
}();

// The words of `line` appended to `tokens`, or why it has none; `unescaped` keeps the text of the
// strings with escapes.
std::optional<ParseError> Tokenize(std::string_view line, Tokens& tokens, std::forward_list<std::string>& unescaped) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') {
      break;
    }
    if (line[i] != '"') {
      const std::size_t from = i;
      while (i < line.size() && !kEndsWord[static_cast<unsigned char>(line[i])]) {
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        return ParseError{"a quote inside a word; write the whole value in double quotes"};
      }
      tokens.push_back(Token{line.substr(from, i - from), false});
      continue;
    }
    // A string in double quotes: the line's own characters up to an escape, a copy from there.
    const std::size_t from = ++i;
    std::string* copy = nullptr;
    bool closed = false;
    while (i < line.size()) {
      const char c = line[i++];
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\\') {
        if (i == line.size() || (line[i] != '"' && line[i] != '\\')) {
          return ParseError{"only \\\" and \\\\ may be escaped in a string"};
        }
        if (copy == nullptr) {
          copy = &unescaped.emplace_front(line.substr(from, i - 1 - from));
        }
        *copy += line[i++];
        continue;
      }
      if (copy != nullptr) {
        *copy += c;
      }
    }
    if (!closed) {
      return ParseError{"unterminated string"};
    }
    if (i < line.size() && !IsBlank(line[i]) && line[i] != '#') {
      return ParseError{"a string must be followed by a blank"};
    }
    tokens.push_back(Token{copy != nullptr ? std::string_view(*copy) : line.substr(from, i - 1 - from), true});
  }
  return std::nullopt;
}

// A word quoted back to the user: control characters are shown escaped, never sent to the terminal.
std::string Quote(std::string_view word) { return "'" + EscapeControls(word) + "'"; }

// How many single-character edits (insert, delete, replace, swap two neighbours) turn one word into
// the other, ignoring case: "startingangle" and "StartngAngle" are one slip from "StartingAngle".
std::size_t EditDistance(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// "; did you mean 'X'?" for the nearest candidate close enough to be a slip, or nothing. Close
// enough: edits of a third of the word's letters, at least one, case aside.
template <class Candidates>
std::string DidYouMean(std::string_view word, const Candidates& candidates) {
  std::string_view best;
  std::size_t bestDistance = std::max<std::size_t>(1, word.size() / 3) + 1;
  for (std::string_view candidate : candidates) {
    // Every edit changes the length by one at most, so a word this much longer or shorter cannot
    // be close; skipping it keeps a long line from costing its length times every candidate's.
    const std::size_t gap =
        word.size() > candidate.size() ? word.size() - candidate.size() : candidate.size() - word.size();
    if (gap >= bestDistance) {
      continue;
    }
    const std::size_t distance = EditDistance(word, candidate);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // A name shortened by leaving letters out ("EndAngle") is a slip too.
  if (best.empty() && word.size() >= 4) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::string_view candidate : candidates) {
      std::size_t matched = 0;
      for (char c : candidate) {
        if (matched < word.size() && lower(c) == lower(word[matched])) {
          ++matched;
        }
      }
      if (matched == word.size() && candidate.size() <= 2 * word.size() &&
          (best.empty() || candidate.size() < best.size())) {
        best = candidate;
      }
    }
  }
  return best.empty() ? std::string() : "; did you mean " + Quote(best) + "?";
}

std::vector<std::string_view> PropertyNames(bool writableOnly) {
  std::vector<std::string_view> names;
  for (const PropertySpec& spec : kProperties) {
    if (spec.writable || !writableOnly) {
      names.push_back(spec.name);
    }
  }
  return names;
}

// A parse step either yields a command or says why it cannot.
using Result = std::variant<Command, ParseError>;

ParseError Usage(std::string_view usage) { return ParseError{"usage: " + std::string(usage)}; }

ParseError NotANumber(std::string_view what, const Token& token) {
  return ParseError{std::string(what) + " must be a number, not " + Quote(token.text)};
}

// A number is a bare word: quoted, the same digits are text.
std::optional<double> Number(const Token& token) { return token.quoted ? std::nullopt : ParseDouble(token.text); }
std::optional<std::int32_t> WholeNumber(const Token& token) {
  return token.quoted ? std::nullopt : ParseInt(token.text);
}

std::optional<bool> OnOff(const Token& token) {
  if (!token.quoted && token.text == "on") {
    return true;
  }
  if (!token.quoted && token.text == "off") {
    return false;
  }
  return std::nullopt;
}

template <class WordOnly>
Result NoArguments(std::span<const Token> args, std::string_view word) {
  if (!args.empty()) {
    return ParseError{std::string(word) + " takes no arguments"};
  }
  return WordOnly{};
}

Result ParseAdd(std::span<const Token> args, std::string_view /*word*/) {
  constexpr std::string_view kUsage = "add ellipse|arc S E|pie S E|rect|tool [at X Y [size W H]]";
  if (args.empty()) {
    return Usage(kUsage);
  }
  cmd::Add add;
  const std::string_view kind = args[0].text;
  std::size_t next = 1;
  if (Is(kind, "ellipse")) {
    add.kind = ShapeKind::kEllipse;
  } else if (Is(kind, "tool")) {
    add.kind = ShapeKind::kTool;
  } else if (Is(kind, "rect")) {
    add.kind = ShapeKind::kRect;
  } else if (kind == "arc" || kind == "pie") {
    add.kind = kind == "arc" ? ShapeKind::kArc : ShapeKind::kPie;
    if (args.size() < 3) {
      return Usage(kUsage);
    }
    for (int k = 0; k < 2; ++k) {
      const Token& token = args[1 + k];
      const std::optional<double> degrees = Number(token);
      if (!degrees) {
        return NotANumber(k == 0 ? "the start angle" : "the end angle", token);
      }
      const std::optional<std::int32_t> angle = DegreesToMillionths(*degrees);
      if (!angle) {
        return ParseError{"angle " + std::string(token.text) + " is out of range"};
      }
      (k == 0 ? add.start : add.end) = *angle;
    }
    next = 3;
  } else {
    return ParseError{"cannot add " + Quote(kind) + "; usage: " + std::string(kUsage)};
  }
  if (next == args.size()) {
    return add;
  }
  if (args[next].text != "at" || args.size() < next + 3) {
    return Usage(kUsage);
  }
  Placement at;
  const std::array<double*, 2> position{&at.x, &at.y};
  for (std::size_t k = 0; k < 2; ++k) {
    const Token& token = args[next + 1 + k];
    const std::optional<double> value = Number(token);
    if (!value) {
      return NotANumber(k == 0 ? "X" : "Y", token);
    }
    *position[k] = *value;
  }
  next += 3;
  if (next < args.size()) {
    if (args[next].text != "size" || args.size() != next + 3) {
      return Usage(kUsage);
    }
    const std::array<std::optional<double>*, 2> size{&at.width, &at.height};
    for (std::size_t k = 0; k < 2; ++k) {
      const Token& token = args[next + 1 + k];
      const std::optional<double> value = Number(token);
      if (!value) {
        return NotANumber(k == 0 ? "W" : "H", token);
      }
      if (*value <= 0) {
        return ParseError{"a size must be greater than 0, not " + std::string(token.text)};
      }
      *size[k] = *value;
    }
  }
  add.at = at;
  return add;
}

Result ParseSelect(std::span<const Token> args, std::string_view /*word*/) {
  if (args.empty()) {
    return Usage("select N ...|all|none");
  }
  cmd::Select select;
  select.numbers.reserve(args.size());
  std::unordered_set<std::int32_t> seen(args.size());
  if (args.size() == 1 && !args[0].quoted && (args[0].text == "all" || args[0].text == "none")) {
    select.mode = args[0].text == "all" ? cmd::Select::Mode::kAll : cmd::Select::Mode::kNone;
    return select;
  }
  for (const Token& token : args) {
    const std::optional<std::int32_t> number = WholeNumber(token);
    if (!number) {
      if (token.text == "all" || token.text == "none") {
        return ParseError{"select " + std::string(token.text) + " stands alone"};
      }
      return ParseError{"a node number must be a whole number, not " + Quote(token.text)};
    }
    if (*number < 1) {
      return ParseError{"node numbers start at 1, not " + std::string(token.text)};
    }
    if (!seen.insert(*number).second) {
      return ParseError{"node " + std::string(token.text) + " is given twice"};
    }
    select.numbers.push_back(*number);
  }
  return select;
}

Result ParseTool(std::span<const Token> args, std::string_view /*word*/) {
  if (args.size() == 1) {
    const std::string_view word = args[0].text;
    if (word == "pick") {
      return cmd::Tool{ToolState::kPick};
    }
    if (word == "following") {
      return cmd::Tool{ToolState::kFollowing};
    }
    if (word == "other") {
      return cmd::Tool{ToolState::kOther};
    }
  }
  return Usage("tool pick|following|other");
}

Result ParseHost(std::span<const Token> args, std::string_view /*word*/) {
  constexpr std::string_view kUsage = "host friendly on|off, host valid auto|on|off, host selection-type auto|N";
  if (args.size() != 2) {
    return Usage(kUsage);
  }
  const std::string_view what = args[0].text;
  const Token& value = args[1];
  const bool automatic = !value.quoted && value.text == "auto";
  if (what == "friendly") {
    if (const std::optional<bool> on = OnOff(value)) {
      return cmd::HostFriendly{*on};
    }
    return Usage("host friendly on|off");
  }
  if (what == "valid") {
    if (automatic) {
      return cmd::HostValid{};
    }
    if (const std::optional<bool> on = OnOff(value)) {
      return cmd::HostValid{*on};
    }
    return Usage("host valid auto|on|off");
  }
  if (what == "selection-type") {
    if (automatic) {
      return cmd::HostSelectionType{};
    }
    const std::optional<std::int32_t> type = WholeNumber(value);
    if (!type) {
      return ParseError{"a selection type must be auto or a whole number, not " + Quote(value.text)};
    }
    return cmd::HostSelectionType{*type};
  }
  return Usage(kUsage);
}

ParseError UnknownProperty(std::string_view name) {
  return ParseError{"unknown property " + Quote(name) + DidYouMean(name, PropertyNames(false)) + " (bar lists them)"};
}

Result ParseGet(std::span<const Token> args, std::string_view /*word*/) {
  if (args.size() != 1) {
    return Usage("get NAME");
  }
  if (!FindProperty(args[0].text)) {
    return UnknownProperty(args[0].text);
  }
  return cmd::Get{std::string(args[0].text)};
}

Result ParseSet(std::span<const Token> args, std::string_view /*word*/) {
  if (args.size() != 2) {
    return Usage("set NAME VALUE");
  }
  const std::string name(args[0].text);
  const std::optional<PropertySpec> spec = FindProperty(name);
  if (!spec) {
    return UnknownProperty(name);
  }
  const Token& token = args[1];
  switch (spec->type) {
    case ValueType::kString:
      // A kind is one word, so it may be written bare or in quotes. The data source ignores any
      // other text without a word; saying which are valid helps more.
      if (name == prop::kActiveEllipseType &&
          std::find(std::begin(kEllipseKinds), std::end(kEllipseKinds), token.text) == std::end(kEllipseKinds)) {
        return ParseError{"ActiveEllipseType is EllipseType, ArcType or PieType (quoted or not), not \"" +
                          EscapeControls(token.text) + "\"" + DidYouMean(token.text, kEllipseKinds)};
      }
      return cmd::Set{name, Widen(token.text)};
    case ValueType::kInt:
      if (const std::optional<std::int32_t> i = WholeNumber(token)) {
        return cmd::Set{name, *i};
      }
      return ParseError{name + " takes a whole number, not " + Quote(token.text)};
    case ValueType::kDouble:
      if (const std::optional<double> d = Number(token)) {
        return cmd::Set{name, *d};
      }
      return ParseError{name + " takes a number, not " + Quote(token.text)};
  }
  return ParseError{"unknown property type"};
}

Result ParseDo(std::span<const Token> args, std::string_view /*word*/) {
  if (args.size() != 1) {
    return Usage("do NAME");
  }
  if (!IsBoundCommand(args[0].text)) {
    return ParseError{"unknown bound command " + Quote(args[0].text) + DidYouMean(args[0].text, kCommands)};
  }
  return cmd::Do{std::string(args[0].text)};
}

Result ParsePrefs(std::span<const Token> args, std::string_view /*word*/) {
  if (args.empty()) {
    return cmd::Prefs{};
  }
  constexpr std::string_view kUsage = "prefs [set arc=B clockwise=I start=I end=I | reset]";
  if (args.size() == 1 && !args[0].quoted && args[0].text == "reset") {
    return cmd::PrefsReset{};
  }
  if (args[0].text != "set" || args.size() == 1) {
    return Usage(kUsage);
  }
  cmd::PrefsSet set;
  for (const Token& token : args.subspan(1)) {
    const std::size_t equals = token.text.find('=');
    if (equals == std::string::npos || token.quoted) {
      return ParseError{"expected FIELD=VALUE, not " + Quote(token.text)};
    }
    const std::string field(token.text.substr(0, equals));
    const std::string text(token.text.substr(equals + 1));
    std::optional<std::int32_t>* slot = nullptr;
    if (field == "arc") {
      slot = &set.arc;
    } else if (field == "clockwise") {
      slot = &set.clockwise;
    } else if (field == "start") {
      slot = &set.start;
    } else if (field == "end") {
      slot = &set.end;
    } else {
      constexpr std::array<std::string_view, 4> kFields{"arc", "clockwise", "start", "end"};
      return ParseError{"unknown preference " + Quote(field) + DidYouMean(field, kFields) +
                        " (the fields are arc, clockwise, start and end)"};
    }
    if (slot->has_value()) {
      return ParseError{"preference " + field + " is given twice"};
    }
    const std::optional<std::int32_t> value = ParseInt(text);
    if (!value) {
      return ParseError{"preference " + field + " takes a whole number, not " + Quote(text)};
    }
    *slot = *value;
  }
  return set;
}

template <class OnOffCommand>
Result ParseOnOff(std::span<const Token> args, std::string_view name) {
  std::optional<bool> on;
  if (args.size() == 1) {
    on = OnOff(args[0]);
  }
  if (!on) {
    return Usage(std::string(name) + " on|off");
  }
  return OnOffCommand{*on};
}

// Only the events a host raises to the module: another name would reach no handler, in silence.
Result ParseEvent(std::span<const Token> args, std::string_view /*word*/) {
  if (args.size() != 1 || args[0].text.empty()) {
    return Usage("event SelectionChange|NewDocument|CloseDocument");
  }
  const std::string name(args[0].text);
  if (std::find(kKnownEvents.begin(), kKnownEvents.end(), name) == kKnownEvents.end()) {
    return ParseError{"nothing subscribes to the event " + Quote(name) + DidYouMean(name, kKnownEvents) +
                      " (a host raises SelectionChange, NewDocument and CloseDocument)"};
  }
  return cmd::Event{name};
}

Result ParseRender(std::span<const Token> args, std::string_view /*word*/) {
  if (args.size() != 1 || args[0].text.empty()) {
    return Usage("render FILE.svg");
  }
  // The system cuts a name at its first NUL, which would write some other file.
  if (args[0].text.find('\0') != std::string::npos) {
    return ParseError{"a file name cannot hold a NUL byte"};
  }
  return cmd::Render{std::string(args[0].text)};
}

struct CommandSpec;
const CommandSpec* FindCommand(std::string_view word);

Result ParseHelp(std::span<const Token> args, std::string_view /*word*/) {
  if (args.empty()) {
    return cmd::Help{};
  }
  if (args.size() == 1) {
    if (FindCommand(args[0].text) != nullptr) {
      return cmd::Help{std::string(args[0].text)};
    }
    return ParseError{"no command " + Quote(args[0].text) + DidYouMean(args[0].text, CommandWords()) +
                      " (help lists them)"};
  }
  return Usage("help [COMMAND]");
}

using Words = std::vector<std::string_view>;

// One line of a command's entry in help.
struct HelpLine {
  std::string_view usage;
  std::string_view text;
};

// One command of the language, the one place it is spelt: the word that starts it, how the rest
// of its line is read, what completion offers after it, and its lines in help. Dispatch, help,
// completion and the manual page (made from help) are all made from these rows.
struct CommandSpec {
  std::string_view word;
  Result (*parse)(std::span<const Token> args, std::string_view word);
  Words (*after)();  // null: nothing follows
  std::initializer_list<HelpLine> help;
};

Words NoWords() { return {}; }
Words OnOffWords() { return {"off", "on"}; }

// In the order help lists them.
const CommandSpec kCommandTable[] = {
    {"new", NoArguments<cmd::New>, NoWords, {{"new", "open a document and make it active"}}},
    {"close", NoArguments<cmd::Close>, NoWords, {{"close", "close the active document"}}},
    {"add",
     ParseAdd,
     [] {
       return Words{"arc", "ellipse", "pie", "rect", "tool"};
     },
     {{"add ellipse|arc S E|pie S E|rect [at X Y [size W H]]",
       "append a node; S and E are the object's own angles in degrees,\n"
       "counter-clockwise from the positive x axis; X Y its centre, W H its\n"
       "width and height (y points up)"},
      {"add tool [at X Y [size W H]]", "append an ellipse as the tool draws one from the defaults (prefs)"}}},
    {"nodes",
     NoArguments<cmd::Nodes>,
     NoWords,
     {{"nodes",
       "list the active document's nodes: kind, raw angles, the object's and\n"
       "the bar's angles in degrees, centre and size"}}},
    {"select",
     ParseSelect,
     [] {
       return Words{"all", "none"};
     },
     {{"select N ...|all|none", "set the selection, in the order given"}}},
    {"tool",
     ParseTool,
     [] {
       return Words{"following", "other", "pick"};
     },
     {{"tool pick|following|other", "the active tool state"}}},
    {"host",
     ParseHost,
     [] {
       return Words{"friendly", "selection-type", "valid"};
     },
     {{"host friendly on|off", "override the host's friendly-state verdict"},
      {"host valid auto|on|off", "override the host's valid-selection verdict"},
      {"host selection-type auto|N", "override the host's selection type"}}},
    // get reads all fourteen; set offers what it can write.
    {"get", ParseGet, [] { return PropertyNames(false); }, {{"get NAME", "read a property through the bar"}}},
    {"set",
     ParseSet,
     [] { return PropertyNames(true); },
     {{"set NAME VALUE",
       "write a property: \"text\", an int or a number; a note says\n"
       "when the value read back differs (clamped, rounded, turned)"},
      {"set ActiveEllipseType EllipseType|ArcType|PieType", "the three kinds, quoted or not"}}},
    {"do",
     ParseDo,
     [] { return Words(kCommands.begin(), kCommands.end()); },
     {{"do NAME", "invoke a bound command (the three ...ApplyAsDefault)"}}},
    {"bar", NoArguments<cmd::Bar>, NoWords, {{"bar", "read all fourteen properties"}}},
    {"prefs",
     ParsePrefs,
     [] {
       return Words{"reset", "set"};
     },
     {{"prefs", "show the ellipse preferences: the defaults for new ellipses"},
      {"prefs set FIELD=I ...", "write arc, clockwise, start or end (raw, the tool's angles)"},
      {"prefs reset", "back to the host's defaults"}}},
    {"undo", NoArguments<cmd::Undo>, NoWords, {{"undo", "step back the active document's undo stack"}}},
    {"redo", NoArguments<cmd::Redo>, NoWords, {{"redo", "step forward the active document's undo stack"}}},
    {"immediate",
     ParseOnOff<cmd::Immediate>,
     OnOffWords,
     {{"immediate on|off", "the data source's immediate mode; off, writes wait for apply"}}},
    {"apply",
     NoArguments<cmd::Apply>,
     NoWords,
     {{"apply", "hand the writes made with immediate mode off to the policy"}}},
    {"policy", NoArguments<cmd::Policy>, NoWords, {{"policy", "the data source's current policy"}}},
    {"watch",
     ParseOnOff<cmd::Watch>,
     OnOffWords,
     {{"watch on|off", "print every property notification as it arrives"}}},
    {"event",
     ParseEvent,
     [] { return Words(kKnownEvents.begin(), kKnownEvents.end()); },
     {{"event NAME",
       "raise an application event a host raises: SelectionChange,\n"
       "NewDocument or CloseDocument"}}},
    {"render", ParseRender, NoWords, {{"render FILE.svg", "draw the active document"}}},
    {"reload",
     NoArguments<cmd::Reload>,
     NoWords,
     {{"reload", "unload and load the module again; the bar follows the selection"}}},
    {"help", ParseHelp, CommandWords, {{"help [COMMAND]", "this list, or one command's entry"}}},
    {"quit", NoArguments<cmd::Quit>, NoWords, {{"quit", "leave (end of input does the same)"}}},
    {"exit", NoArguments<cmd::Quit>, NoWords, {{"exit", "the same as quit"}}},
};

// The table's rows chained by the first byte of their word, so that a word is compared with the
// few rows it could be rather than with every row: a script may hold millions of lines.
struct CommandIndex {
  static constexpr std::uint8_t kNone = 0xFF;
  // The first row of each byte, and after each row the next row with the same first byte.
  std::array<std::uint8_t, 256> first{};
  std::array<std::uint8_t, std::size(kCommandTable)> next{};
};

// Made when the program starts, after the table above it.
const CommandIndex kCommandIndex = [] {
  static_assert(std::size(kCommandTable) < CommandIndex::kNone);
  CommandIndex index;
  index.first.fill(CommandIndex::kNone);
  index.next.fill(CommandIndex::kNone);
  // From the last row back, so that each chain runs in the table's order.
  for (std::size_t row = std::size(kCommandTable); row-- > 0;) {
    std::uint8_t& first = index.first[static_cast<unsigned char>(kCommandTable[row].word.front())];
    index.next[row] = first;
    first = static_cast<std::uint8_t>(row);
  }
  return index;
}();

const CommandSpec* FindCommand(std::string_view word) {
  if (word.empty()) {
    return nullptr;
  }
  for (std::uint8_t row = kCommandIndex.first[static_cast<unsigned char>(word.front())]; row != CommandIndex::kNone;
       row = kCommandIndex.next[row]) {
    if (Is(word, kCommandTable[row].word)) {
      return &kCommandTable[row];
    }
  }
  return nullptr;
}

}  // namespace

std::variant<Command, ParseError> ParseLine(std::string_view line) {
  Tokens words;
  std::forward_list<std::string> unescaped;
  if (std::optional<ParseError> error = Tokenize(line, words, unescaped)) {
    return *std::move(error);
  }
  const std::span<const Token> tokens = words.All();
  if (tokens.empty()) {
    return cmd::Nothing{};
  }
  const Token& head = tokens.front();
  const std::span<const Token> args = tokens.subspan(1);
  const std::string_view word = head.text;
  if (head.quoted) {
    return ParseError{"a command is a word, not a string"};
  }
  if (const CommandSpec* spec = FindCommand(word)) {
    return spec->parse(args, word);
  }
  return ParseError{"unknown command " + Quote(word) + DidYouMean(word, CommandWords()) + " (help lists them)"};
}

std::vector<std::string_view> CommandWords() {
  std::vector<std::string_view> words;
  for (const CommandSpec& spec : kCommandTable) {
    words.push_back(spec.word);
  }
  std::sort(words.begin(), words.end());
  return words;
}

std::vector<std::string_view> WordsAfter(std::string_view first) {
  const CommandSpec* spec = FindCommand(first);
  return spec == nullptr ? Words{} : spec->after();
}

std::vector<std::string_view> ValuesOf(std::string_view property) {
  if (property == prop::kActiveEllipseType) {
    return {"ArcType", "EllipseType", "PieType"};
  }
  if (property == prop::kClockwiseChecked) {
    return {"0", "1"};
  }
  return {};
}

std::vector<HelpEntry> HelpEntries() {
  std::vector<HelpEntry> entries;
  for (const CommandSpec& spec : kCommandTable) {
    for (const HelpLine& line : spec.help) {
      entries.push_back(HelpEntry{spec.word, line.usage, line.text});
    }
  }
  return entries;
}

namespace {

// The usage in a column of its own; a usage too wide for it, or a text of several lines, goes on
// as lines of its own under the text's column.
void AppendEntry(std::string& out, const HelpEntry& entry) {
  constexpr std::size_t kColumn = 29;
  std::string_view text = entry.text;
  std::string_view first = text.substr(0, text.find('\n'));
  out += entry.usage;
  if (entry.usage.size() < kColumn) {
    out.append(kColumn - entry.usage.size(), ' ');
  } else {
    out += "\n";
    out.append(kColumn, ' ');
  }
  out += first;
  out += "\n";
  while (first.size() < text.size()) {
    text.remove_prefix(first.size() + 1);
    first = text.substr(0, text.find('\n'));
    out.append(kColumn, ' ');
    out += first;
    out += "\n";
  }
}

}  // namespace

std::string HelpText() {
  std::string out;
  for (const HelpEntry& entry : HelpEntries()) {
    AppendEntry(out, entry);
  }
  return out;
}

std::string HelpText(std::string_view command) {
  std::string out;
  for (const HelpEntry& entry : HelpEntries()) {
    if (entry.command == command) {
      AppendEntry(out, entry);
    }
  }
  return out;
}

}  // namespace shell
