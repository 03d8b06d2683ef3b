// SPDX-License-Identifier: Apache-2.0
// The shell's line parser: what each line becomes, and why a bad one is refused.
#include <gtest/gtest.h>

#include "Command.h"

namespace shell {
namespace {

// Feeds single lines to ParseLine and checks which of its two results comes back: a Command,
// itself a variant with one type for each kind of command, or a ParseError carrying the message
// the user sees. Two tables hold most cases, one of lines with the exact command expected, one of
// lines with a fragment of the expected message. The later tests cover suggestions for misspelt
// names, the word lists offered for completion, which must agree with what the parser accepts, and
// a very long selection. Parsing needs no document and no module, so the cases do not depend on
// each other's order.
struct Accepted {
  const char* line;
  Command command;
};

// A position without a size leaves both sizes empty, which is distinct from any size a line can
// give, since 0 is refused.
Placement At(double x, double y) { return Placement{x, y, std::nullopt, std::nullopt}; }
Placement At(double x, double y, double w, double h) { return Placement{x, y, w, h}; }

// Each command is spelt out in full because the comparison covers its values as well as its type.
// Angles are scaled by a million and rounded: 359.9999995 becomes 359999999.5 and so 360000000,
// and -0.0000005 becomes -0.5 and so -1, away from zero. PrefsSet lists arc, clockwise, start and
// end whatever order the line used, and a field the line leaves out stays empty rather than 0. In
// the same way "auto" gives an empty HostValid or HostSelectionType, so that it can be told from
// "off" or from a number.
const Accepted kAccepted[] = {
    Accepted{"", cmd::Nothing{}}, Accepted{"   \t ", cmd::Nothing{}}, Accepted{"# a comment", cmd::Nothing{}},
    Accepted{"new # opens one", cmd::New{}}, Accepted{"  close  ", cmd::Close{}},
    Accepted{"add ellipse", cmd::Add{ShapeKind::kEllipse, 0, 0, std::nullopt}},
    Accepted{"add rect", cmd::Add{ShapeKind::kRect, 0, 0, std::nullopt}},
    Accepted{"add arc 0 90", cmd::Add{ShapeKind::kArc, 0, 90000000, std::nullopt}},
    // Degrees become millionths rounded half away from zero, as the data source rounds.
    Accepted{"add pie -45.25 359.9999995", cmd::Add{ShapeKind::kPie, -45250000, 360000000, std::nullopt}},
    Accepted{"add arc -0.0000005 1e2", cmd::Add{ShapeKind::kArc, -1, 100000000, std::nullopt}},
    Accepted{"add rect at 10 -20", cmd::Add{ShapeKind::kRect, 0, 0, At(10, -20)}},
    Accepted{"add arc 0 90 at 1.5 2 size 30 40", cmd::Add{ShapeKind::kArc, 0, 90000000, At(1.5, 2, 30, 40)}},
    Accepted{"nodes", cmd::Nodes{}}, Accepted{"select 3 1 2", cmd::Select{cmd::Select::Mode::kList, {3, 1, 2}}},
    Accepted{"select all", cmd::Select{cmd::Select::Mode::kAll, {}}},
    Accepted{"select none", cmd::Select{cmd::Select::Mode::kNone, {}}},
    Accepted{"tool pick", cmd::Tool{ToolState::kPick}}, Accepted{"tool following", cmd::Tool{ToolState::kFollowing}},
    Accepted{"tool other", cmd::Tool{ToolState::kOther}}, Accepted{"host friendly off", cmd::HostFriendly{false}},
    Accepted{"host friendly on", cmd::HostFriendly{true}}, Accepted{"host valid auto", cmd::HostValid{}},
    Accepted{"host valid off", cmd::HostValid{false}}, Accepted{"host valid on", cmd::HostValid{true}},
    Accepted{"host selection-type auto", cmd::HostSelectionType{}},
    Accepted{"host selection-type -1", cmd::HostSelectionType{-1}},
    Accepted{"get StartingAngle", cmd::Get{"StartingAngle"}},
    // A whole number written for a double property is a double: the bar then sends a double.
    Accepted{"set StartingAngle 45", cmd::Set{"StartingAngle", 45.0}},
    Accepted{"set EndingAngle -45.25", cmd::Set{"EndingAngle", -45.25}},
    Accepted{"set MaxStartingEndingAngle 1e+06", cmd::Set{"MaxStartingEndingAngle", 1e6}},
    Accepted{"set ClockwiseChecked 1", cmd::Set{"ClockwiseChecked", 1}},
    Accepted{"set AngleUnit -7", cmd::Set{"AngleUnit", -7}},
    Accepted{"set ActiveEllipseType \"ArcType\"", cmd::Set{"ActiveEllipseType", std::wstring(L"ArcType")}},
    Accepted{"set ActiveEllipseType \"PieType\"", cmd::Set{"ActiveEllipseType", std::wstring(L"PieType")}},
    Accepted{"set ActiveEllipseType \"EllipseType\"", cmd::Set{"ActiveEllipseType", std::wstring(L"EllipseType")}},
    // A kind is one word: quoted or not, the same write.
    Accepted{"set ActiveEllipseType ArcType", cmd::Set{"ActiveEllipseType", std::wstring(L"ArcType")}},
    Accepted{"set ActiveEllipseType PieType", cmd::Set{"ActiveEllipseType", std::wstring(L"PieType")}},
    Accepted{"event \"NewDocument\"", cmd::Event{"NewDocument"}},
    Accepted{"render \"\xC3\xA9.svg\"", cmd::Render{"\xC3\xA9.svg"}},
    Accepted{"add tool", cmd::Add{ShapeKind::kTool, 0, 0, std::nullopt}},
    Accepted{"add tool at 5 6 size 7 8", cmd::Add{ShapeKind::kTool, 0, 0, At(5, 6, 7, 8)}},
    Accepted{"prefs reset", cmd::PrefsReset{}}, Accepted{"apply", cmd::Apply{}}, Accepted{"help set", cmd::Help{"set"}},
    Accepted{"help exit", cmd::Help{"exit"}},
    Accepted{"do ClockwiseApplyAsDefault", cmd::Do{"ClockwiseApplyAsDefault"}}, Accepted{"bar", cmd::Bar{}},
    Accepted{"prefs", cmd::Prefs{}}, Accepted{"prefs set end=5 arc=0", cmd::PrefsSet{0, std::nullopt, std::nullopt, 5}},
    Accepted{"prefs set clockwise=-1 start=2147483647", cmd::PrefsSet{std::nullopt, -1, 2147483647, std::nullopt}},
    Accepted{"undo", cmd::Undo{}}, Accepted{"redo", cmd::Redo{}}, Accepted{"immediate off", cmd::Immediate{false}},
    Accepted{"immediate on", cmd::Immediate{true}}, Accepted{"policy", cmd::Policy{}},
    Accepted{"watch on", cmd::Watch{true}}, Accepted{"watch off", cmd::Watch{false}},
    Accepted{"event SelectionChange", cmd::Event{"SelectionChange"}},
    Accepted{"event CloseDocument", cmd::Event{"CloseDocument"}}, Accepted{"render out.svg", cmd::Render{"out.svg"}},
    Accepted{"render \"my picture.svg\"", cmd::Render{"my picture.svg"}}, Accepted{"reload", cmd::Reload{}},
    Accepted{"help", cmd::Help{}}, Accepted{"quit", cmd::Quit{}}, Accepted{"exit", cmd::Quit{}}};

TEST(ParseLine, GivesTheCommand) {
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE(c.line);
    const std::variant<Command, ParseError> parsed = ParseLine(c.line);
    // Has to be fatal: std::get below throws when the variant holds the other type. The message
    // after it is evaluated only when the check fails, which is when a ParseError is there to
    // read.
    ASSERT_TRUE(std::holds_alternative<Command>(parsed)) << std::get<ParseError>(parsed).message;
    // Compared ahead of the values so that a failure prints two numbers showing that the wrong
    // kind of command came back; the next check prints no more than true or false.
    EXPECT_EQ(std::get<Command>(parsed).index(), c.command.index());
    EXPECT_TRUE(std::get<Command>(parsed) == c.command);
  }
}

struct Refused {
  // A view with its own length, because one case holds a NUL byte in the middle. Its 16 characters
  // are given explicitly; taken as a C string the line would end after the letter a.
  std::string_view line;
  const char* says;  // a part of the message
};

// Several cases sit on the edge of a range. An angle must fit 32 bits once in millionths, so 3000
// degrees, or 3000000000, is over the limit of 2147483647, and 99999999999 is too large for a
// whole-number property. The words inf and nan are refused although common number parsers read
// them. Command and property names are case-sensitive, so NEW and startingangle are unknown. The
// type written matters too: 1.0 is no whole number and a quoted "45" is no number. Where a message
// quotes the input, the case pins the quotation as well.
const Refused kRefused[] = {
    Refused{"frobnicate", "unknown command 'frobnicate'"}, Refused{"NEW", "unknown command 'NEW'"},
    Refused{"\"new\"", "a command is a word"}, Refused{"new 2", "new takes no arguments"},
    Refused{"nodes all", "nodes takes no arguments"}, Refused{"add", "usage: add"},
    Refused{"add circle", "cannot add 'circle'"}, Refused{"add arc 0", "usage: add"},
    Refused{"add arc x 90", "the start angle must be a number, not 'x'"},
    Refused{"add pie 0 nan", "the end angle must be a number"}, Refused{"add arc 0 inf", "the end angle"},
    Refused{"add arc 3000 0", "angle 3000 is out of range"}, Refused{"add ellipse 0 90", "usage: add"},
    Refused{"add rect at 1", "usage: add"}, Refused{"add rect size 1 2", "usage: add"},
    Refused{"add rect at 1 y", "Y must be a number"}, Refused{"add rect at 1 2 size 3", "usage: add"},
    Refused{"add rect at 1 2 size 0 5", "a size must be greater than 0"},
    Refused{"add rect at 1 2 size 5 -1", "a size must be greater than 0"},
    Refused{"add rect at 1 2 size 5 5 extra", "usage: add"}, Refused{"select", "usage: select"},
    Refused{"select 1 1", "node 1 is given twice"}, Refused{"select 0", "node numbers start at 1"},
    Refused{"select 1 x", "a node number must be a whole number, not 'x'"},
    Refused{"select 1.5", "a node number must be a whole number"}, Refused{"select all 2", "stands alone"},
    Refused{"tool", "usage: tool"}, Refused{"tool hammer", "usage: tool"},
    Refused{"host friendly maybe", "usage: host friendly on|off"},
    Refused{"host friendly auto", "usage: host friendly on|off"}, Refused{"host valid yes", "usage: host valid"},
    Refused{"host selection-type two", "a selection type must be auto or a whole number"},
    Refused{"host colour red", "usage: host"}, Refused{"host valid", "usage: host"}, Refused{"get", "usage: get NAME"},
    Refused{"get startingangle", "unknown property 'startingangle'"}, Refused{"get Foo", "unknown property 'Foo'"},
    Refused{"set Foo 1", "unknown property 'Foo'"}, Refused{"set StartingAngle", "usage: set NAME VALUE"},
    Refused{"set StartingAngle 1 2", "usage: set"},
    Refused{"set StartingAngle 4x", "StartingAngle takes a number, not '4x'"},
    Refused{"set StartingAngle inf", "StartingAngle takes a number"},
    Refused{"set StartingAngle nan", "StartingAngle takes a number"},
    Refused{"set StartingAngle \"45\"", "StartingAngle takes a number"},
    Refused{"set ClockwiseChecked 1.0", "ClockwiseChecked takes a whole number, not '1.0'"},
    Refused{"set ClockwiseChecked 99999999999", "ClockwiseChecked takes a whole number"},
    Refused{"set ActiveEllipseType Circle", "ActiveEllipseType is EllipseType, ArcType or PieType"},
    Refused{"set ActiveEllipseType \"ArcType", "unterminated string"},
    Refused{"set ActiveEllipseType \"a\\nb\"", "may be escaped"},
    Refused{"set ActiveEllipseType \"a\"b", "a string must be followed by a blank"},
    Refused{"set ActiveEllipseType Arc\"Type\"", "a quote inside a word"}, Refused{"do", "usage: do NAME"},
    Refused{"do StartingAngle", "unknown bound command 'StartingAngle'"}, Refused{"prefs get", "usage: prefs"},
    Refused{"prefs set", "usage: prefs"}, Refused{"prefs set arc", "expected FIELD=VALUE, not 'arc'"},
    Refused{"prefs set colour=1", "unknown preference 'colour'"},
    Refused{"prefs set arc=1 arc=0", "preference arc is given twice"},
    Refused{"prefs set start=1.5", "preference start takes a whole number, not '1.5'"},
    Refused{"prefs set end=", "preference end takes a whole number"}, Refused{"immediate", "usage: immediate on|off"},
    Refused{"immediate yes", "usage: immediate on|off"}, Refused{"watch \"on\"", "usage: watch on|off"},
    Refused{"event", "usage: event SelectionChange|NewDocument|CloseDocument"}, Refused{"event \"\"", "usage: event"},
    // Only what a host raises: another name would reach no handler.
    Refused{"event NoSuchEvent", "nothing subscribes to the event 'NoSuchEvent' (a host raises"},
    Refused{"event \"Two words\"", "nothing subscribes to the event 'Two words'"},
    Refused{"render", "usage: render FILE.svg"}, Refused{"render a.svg b.svg", "usage: render"},
    Refused{std::string_view("render \"a\0b.svg\"", 16), "cannot hold a NUL byte"},
    Refused{"set ActiveEllipseType \"\"", "EllipseType, ArcType or PieType (quoted or not), not \"\""},
    Refused{"set ActiveEllipseType \"Pie\"", "not \"Pie\""},
    Refused{"set ActiveEllipseType \"pietype\"", "not \"pietype\""}, Refused{"add tool 0 90", "usage: add"},
    Refused{"prefs reset now", "usage: prefs"}, Refused{"apply now", "apply takes no arguments"},
    Refused{"help me", "no command 'me'"}, Refused{"help \"\"", "no command ''"},
    Refused{"help add set", "usage: help"},
    // What the user typed comes back with its control characters escaped.
    Refused{"\x1b[31mred", "unknown command '\\x1b[31mred'"},
    Refused{"get \x07\xC2\x9B\xff", "unknown property '\\x07\\xc2\\x9b\\xff'"}};

TEST(ParseLine, RefusesSayingWhy) {
  for (const Refused& c : kRefused) {
    SCOPED_TRACE(c.line);
    const std::variant<Command, ParseError> parsed = ParseLine(c.line);
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed)) << EscapeControls(c.line);
    // A fragment is enough to match, so wording around it may change freely, while the reason and
    // any name it quotes may not.
    EXPECT_NE(std::get<ParseError>(parsed).message.find(c.says), std::string::npos)
        << "gave: " << std::get<ParseError>(parsed).message;
  }
}

// A slip gets the nearest name; a word nothing like any gets no guess.
TEST(ParseLine, SuggestsTheNameMeant) {
  // The slips cover a letter too many (sett, sellect), two letters swapped (udno), one left out
  // (StartngAngle, clokwise), three left out (EndAngle for EndingAngle) and a difference in case
  // alone (Nodes, arctype). Between them they go through each list a name is looked up in:
  // commands, properties, bound commands, events, ellipse kinds, preferences and help topics.
  const struct {
    std::string_view line;
    const char* says;
  } cases[] = {
      {"sett StartingAngle 4", "unknown command 'sett'; did you mean 'set'? (help lists them)"},
      {"udno", "unknown command 'udno'; did you mean 'undo'?"},
      {"Nodes", "unknown command 'Nodes'; did you mean 'nodes'?"},
      {"get StartngAngle", "unknown property 'StartngAngle'; did you mean 'StartingAngle'? (bar lists them)"},
      {"get startingangle", "did you mean 'StartingAngle'?"},
      {"set EndAngle 3", "unknown property 'EndAngle'; did you mean 'EndingAngle'?"},
      {"do ClockwiseApplyAsDefalt",
       "unknown bound command 'ClockwiseApplyAsDefalt'; did you mean 'ClockwiseApplyAsDefault'?"},
      {"event selectionchange", "nothing subscribes to the event 'selectionchange'; did you mean 'SelectionChange'?"},
      {"set ActiveEllipseType arctype", "not \"arctype\"; did you mean 'ArcType'?"},
      {"prefs set clokwise=1", "unknown preference 'clokwise'; did you mean 'clockwise'?"},
      {"help sellect", "no command 'sellect'; did you mean 'select'?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::variant<Command, ParseError> parsed = ParseLine(c.line);
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed));
    EXPECT_NE(std::get<ParseError>(parsed).message.find(c.says), std::string::npos)
        << "gave: " << std::get<ParseError>(parsed).message;
  }
  // One word each for the command, property and event lists. A suggestion here would mean that the
  // limit on how different a name may be has become too loose.
  for (std::string_view far : {"frobnicate", "get Colour", "event NoSuchEvent"}) {
    const std::variant<Command, ParseError> parsed = ParseLine(far);
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed)) << far;
    EXPECT_EQ(std::get<ParseError>(parsed).message.find("did you mean"), std::string::npos)
        << far << " gave: " << std::get<ParseError>(parsed).message;
  }
}

// Ties the completion lists to the parser: a command or property added on one side alone shows up
// here as an unknown word, a wrong count or a missing help entry. The fixed counts must be raised
// together with the tables.
TEST(CompletionWords, FollowTheCommand) {
  const std::vector<std::string_view> commands = CommandWords();
  // Checked because the other lists need not be sorted: the words after "set" below come in an
  // order of their own.
  EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end()));
  // Every word offered first must parse as a command of its own (or want arguments), never be unknown.
  for (std::string_view word : commands) {
    const std::variant<Command, ParseError> parsed = ParseLine(word);
    // A word that wants arguments, such as "get", gives a usage error when it stands alone, and
    // that is fine. Only the unknown-command message shows that a word is offered which the parser
    // does not have.
    if (const ParseError* error = std::get_if<ParseError>(&parsed)) {
      EXPECT_EQ(error->message.find("unknown command"), std::string::npos) << word;
    }
  }
  // get reads all fourteen; set offers only what it can write.
  EXPECT_EQ(WordsAfter("get").size(), 14U);
  const std::vector<std::string_view> afterSet = WordsAfter("set");
  // Order counts in this comparison. Six of the fourteen properties can be written; a read-only
  // one offered here would lead the user to a line that is then refused.
  EXPECT_EQ(afterSet,
            (std::vector<std::string_view>{"ActiveEllipseType", "ClockwiseChecked", "StartingAngle", "EndingAngle",
                                           "MinStartingEndingAngle", "MaxStartingEndingAngle"}));
  EXPECT_EQ(WordsAfter("do").size(), 3U);
  // A command that takes no arguments offers no words after it.
  EXPECT_TRUE(WordsAfter("nodes").empty());
  // The three kinds are offered as they must be typed, and each one parses.
  const std::vector<std::string_view> kinds = ValuesOf("ActiveEllipseType");
  // Fatal, and needed ahead of the loop: an empty list would let the loop below pass without
  // having parsed anything.
  ASSERT_EQ(kinds.size(), 3U);
  for (std::string_view kind : kinds) {
    EXPECT_TRUE(std::holds_alternative<Command>(ParseLine("set ActiveEllipseType " + std::string(kind)))) << kind;
  }
  // Every command has a help entry, and `help COMMAND` gives that command's lines only.
  for (std::string_view word : commands) {
    // The text for one command has to begin with that command's own name, which an empty text or
    // another command's entry would not.
    const std::string text = HelpText(word);
    EXPECT_TRUE(text.starts_with(word)) << word;
  }
  // Without an argument the help covers the commands together, and it must name the three kinds as
  // they are typed.
  EXPECT_NE(HelpText().find("EllipseType|ArcType|PieType"), std::string::npos);
}

// A selection of many nodes parses in one pass: the check for numbers given twice does not
// compare each number with every other.
TEST(ParseLine, ASelectionOfManyNodesKeepsItsOrder) {
  // The numbers run downwards from 200000 to 1, so a parser that sorted them to find duplicates
  // and kept the sorted list would be caught by the checks on the first and last number. Comparing
  // every pair would take about 200000 * 199999 / 2, or 20 billion, comparisons, which would show
  // as a test that hardly ends.
  std::string line = "select";
  constexpr int kNodes = 200000;
  for (int n = kNodes; n >= 1; --n) {
    line += " " + std::to_string(n);
  }
  const std::variant<Command, ParseError> parsed = ParseLine(line);
  ASSERT_TRUE(std::holds_alternative<Command>(parsed));
  // Refers into the variant held by "parsed", which therefore has to stay alive and unchanged to
  // the end of the test.
  const auto& select = std::get<cmd::Select>(std::get<Command>(parsed));
  ASSERT_EQ(select.numbers.size(), static_cast<std::size_t>(kNodes));
  EXPECT_EQ(select.numbers.front(), kNodes);
  EXPECT_EQ(select.numbers.back(), 1);
  // 17 is already in the list, nearly 200000 places earlier, so the quick check must still find a
  // duplicate however far apart the two stand.
  EXPECT_TRUE(std::holds_alternative<ParseError>(ParseLine(line + " 17")));
}

}  // namespace
}  // namespace shell
