// SPDX-License-Identifier: Apache-2.0
// The shell's commands: each parsed command carried out through the document view, its result printed.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <BaseToolCore/ToolDataSource.h>
#include <hostsim/Application.h>
#include <hostsim/Events.h>

#include "Describe.h"
#include "OutputFile.h"
#include "PrefsStore.h"
#include "Properties.h"
#include "Session.h"
#include "SvgRender.h"
#include "ToolStates.h"
#include "Units.h"

namespace shell {
namespace {

using Error = std::optional<std::string>;
using Json = nlohmann::ordered_json;

// How close two doubles must be for a difference to count as none but rounding.
constexpr double kWholeTurnsTolerance = 1e-9;

// Reduces a view's refusal to its message. An outcome that holds nothing means success and stays
// nothing; the refusal's kind is dropped here, so a caller that cares about it must look first, as
// UndoOrRedo does.
Error MessageOf(Outcome outcome) {
  if (!outcome) {
    return std::nullopt;
  }
  return std::move(outcome->message);
}

// Ignores case on the path's side only, which works because the suffix is already lower case:
// "a.SVG" and ".svg" both pass, "svg" does not.
bool EndsWithSvg(const std::string& path) {
  constexpr std::string_view kSuffix = ".svg";
  // Without this check the subtraction below would wrap round for a shorter path, and substr would
  // throw.
  if (path.size() < kSuffix.size()) {
    return false;
  }
  const std::string_view tail = std::string_view(path).substr(path.size() - kSuffix.size());
  // The cast matters for non-ASCII paths: tolower is undefined for a negative char.
  return std::equal(tail.begin(), tail.end(), kSuffix.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

/// Runs one parsed command; each overload returns why it failed, or nothing.
struct Session::Runner {
  // The runner itself holds no state. Its operators are const, yet they can change the session,
  // since constness stops at the reference.
  Session& session;

  hostsim::Application& App() const { return session.m_App; }
  DocumentView& View() const { return session.m_View; }
  Output& Print() const { return session.m_Output; }

  void PrintLine(const Described& line) const { Print().Result(line.text, line.object); }

  Error operator()(const cmd::Nothing&) const { return std::nullopt; }

  Error operator()(const cmd::New&) const {
    const int number = View().ApplyNew();
    Print().Numbered("document", number);
    return std::nullopt;
  }

  Error operator()(const cmd::Close&) const { return MessageOf(View().ApplyClose()); }

  Error operator()(const cmd::Add& add) const {
    int number = 0;
    // An outcome that holds something is a refusal, so the number is printed only once the node
    // has been added.
    if (Outcome refused = View().ApplyAdd(add.kind, add.start, add.end, add.at, &number)) {
      return MessageOf(std::move(refused));
    }
    Print().Numbered("node", number);
    return std::nullopt;
  }

  Error operator()(const cmd::Nodes&) const {
    std::vector<NodeRecord> nodes;
    // The records are collected before the first line is printed, so a refusal leaves no partial
    // list in the output.
    if (Outcome refused = View().Nodes(&nodes)) {
      return MessageOf(std::move(refused));
    }
    for (const NodeRecord& node : nodes) {
      PrintLine(DescribeNode(node));
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Select& select) const {
    switch (select.mode) {
      case cmd::Select::Mode::kAll:
        return MessageOf(View().ApplySelectAll());
      case cmd::Select::Mode::kNone:
        return MessageOf(View().ApplySelect({}));
      case cmd::Select::Mode::kList:
        break;
    }
    return MessageOf(View().ApplySelect(select.numbers));
  }

  // Each case writes both verdicts, so nothing remains from an earlier `tool` command. Pick and
  // other store the same default id and differ only in pickState.
  Error operator()(const cmd::Tool& tool) const {
    hostsim::Verdicts& verdicts = App().Overrides();
    switch (tool.state) {
      case ToolState::kPick:
        verdicts.pickState = true;
        verdicts.activeState = TvoUtils::Guid{};
        break;
      case ToolState::kFollowing:
        verdicts.pickState = false;
        verdicts.activeState = TvoUtils::Guid{kSelectionFollowingStateId};
        break;
      case ToolState::kOther:
        verdicts.pickState = false;
        verdicts.activeState = TvoUtils::Guid{};
        break;
    }
    return std::nullopt;
  }

  Error operator()(const cmd::HostFriendly& host) const {
    App().Overrides().friendly = host.on;
    return std::nullopt;
  }

  Error operator()(const cmd::HostValid& host) const {
    // The optional is copied whole: an empty one replaces an earlier verdict instead of leaving it
    // in force.
    App().Overrides().validSelection = host.value;
    return std::nullopt;
  }

  Error operator()(const cmd::HostSelectionType& host) const {
    App().Overrides().selectionType = host.value;
    return std::nullopt;
  }

  // The result is an error, so a true test means the read failed. Callers rely on this when they
  // write `if (Read(...))`.
  Error Read(std::string_view name, hostsim::Value* value) const { return MessageOf(View().Read(name, value)); }

  Error Show(std::string_view name) const {
    hostsim::Value value;
    if (Error error = Read(name, &value)) {
      return error;
    }
    PrintLine(DescribeValue(name, value));
    return std::nullopt;
  }

  Error operator()(const cmd::Get& get) const { return Show(get.name); }

  // The note for an angle the entry limits clamped, in the user's words: the range, then what the
  // value became. Empty when the angle was within the limits.
  std::string ClampNote(const cmd::Set& set, const hostsim::Value& back) const {
    // Only doubles are recognised, so the caller must have widened a whole number before calling.
    const double* written = std::get_if<double>(&set.value);
    const double* read = std::get_if<double>(&back);
    if ((set.name != prop::kStartingAngle && set.name != prop::kEndingAngle) || written == nullptr || read == nullptr) {
      return "";
    }
    hostsim::Value low;
    hostsim::Value high;
    // The limits are asked of the data source, not assumed here. If either cannot be read there is
    // no clamp note, and the caller falls back on its general wording.
    if (Read(prop::kMinStartingEndingAngle, &low) || Read(prop::kMaxStartingEndingAngle, &high)) {
      return "";
    }
    const double* min = std::get_if<double>(&low);
    const double* max = std::get_if<double>(&high);
    // Both limits are themselves allowed, so an angle equal to one was not clamped.
    if (min == nullptr || max == nullptr || (*written >= *min && *written <= *max)) {
      return "";
    }
    // The limit crossed is what the clamp must have produced; a different value read back then
    // needs the second half of the sentence. If the maximum were 360, writing 400 and reading 0
    // would give "400 became 360", then the turn to 0.
    const double limit = *written < *min ? *min : *max;
    // A clamped angle may then be turned into one turn by the objects, 360 becoming 0.
    return set.name + " takes " + FormatDouble(*min) + " to " + FormatDouble(*max) +
           " degrees: " + FormatDouble(*written) + " became " + FormatDouble(limit) +
           (*read == limit ? "" : ", which the objects keep within one turn as " + FormatDouble(*read));
  }

  // Why a value read back after a write differs from the one written, when the shell can tell:
  // the steps the value went through, as far as they explain what was read.
  std::string Why(const cmd::Set& set, const hostsim::Value& back) const {
    // Decided before the checks below because this property is no angle. The caller asks only when
    // the value read differs from the one written, so here the difference is already known.
    if (set.name == prop::kClockwiseChecked) {
      return "an object has no direction, so the tool exchanged its two angles instead";
    }
    const double* written = std::get_if<double>(&set.value);
    const double* read = std::get_if<double>(&back);
    if ((set.name != prop::kStartingAngle && set.name != prop::kEndingAngle) || written == nullptr || read == nullptr) {
      return "";
    }
    // Rounding to the nearest millionth moves an angle by at most half a millionth: 10.0000004
    // read back as 10 is off by 0.0000004 and is explained here.
    if (std::fabs(*read - *written) <= 0.5 / kMillionthsPerDegree) {
      return "rounded to a millionth of a degree";
    }
    // From here `value` follows what the written angle should have become after each step, and
    // `why` collects the reasons for the steps that changed it.
    double value = *written;
    std::string why;
    // A signed 32-bit count of millionths reaches about 2147.48 degrees either way, so 3000 is
    // replaced by the upper bound. The sign survives the replacement, which lets the wording below
    // test it again.
    if (value > kMostHeldDegrees || value < kLeastHeldDegrees) {
      value = value > 0 ? kMostHeldDegrees : kLeastHeldDegrees;
      why = std::string("an angle is held in 32-bit millionths of a degree, ") +
            (value > 0 ? "at most " : "at least ") + FormatDouble(value);
    } else if (const double rounded = std::round(value * kMillionthsPerDegree) / kMillionthsPerDegree;
               rounded != value) {
      value = rounded;
      why = "rounded to a millionth of a degree, " + FormatDouble(rounded);
    }
    // The steps so far account for the value read, so no turn needs to be mentioned.
    if (std::fabs(*read - value) <= kWholeTurnsTolerance) {
      return why;
    }
    // What is left over must be a whole number of turns to be explained. Writing 400 and reading
    // 40 gives -360 / 360 = -1, which is whole; reading 45 gives about -0.986, so only the reasons
    // already found are returned.
    const double turns = (*read - value) / kDegreesPerTurn;
    if (std::fabs(turns - std::round(turns)) >= kWholeTurnsTolerance) {
      return why;
    }
    // Both reasons can apply: 400.0000004 is first rounded to 400 and then, read as 40, found one
    // turn lower.
    return why.empty() ? "objects keep their angles within one turn"
                       : why + ", which the objects keep within one turn as " + FormatDouble(*read);
  }

  // Writes the value, then compares what the property reads afterwards. A difference is reported
  // as a note and the command still succeeds; an error from reading back does not undo the write.
  Error operator()(const cmd::Set& set) const {
    // An angle can change the kind too (equal angles make a whole ellipse); the bar shows the
    // kind anyway, so reading it first changes nothing.
    const bool angle = set.name == prop::kStartingAngle || set.name == prop::kEndingAngle;
    hostsim::Value kindBefore;
    // The kind must be read before the write, or there would be nothing to compare with. A failed
    // read is not an error of the command: the value is reset, and the later comparison requires a
    // text.
    if (angle && Read(prop::kActiveEllipseType, &kindBefore)) {
      kindBefore = hostsim::Value{};
    }
    if (Outcome refused = View().ApplySet(set.name, set.value)) {
      return MessageOf(std::move(refused));
    }
    // The data source clamps and turns values without a word; reading back tells the user.
    hostsim::Value back;
    if (Error error = Read(set.name, &back)) {
      return error;
    }
    hostsim::Value written = set.value;
    // Variants holding different types are unequal even for the same number, so a written int 45
    // and a double 45 read back would earn a false note without this.
    if (const int* i = std::get_if<int>(&written); i != nullptr && std::holds_alternative<double>(back)) {
      written = static_cast<double>(*i);
    }
    if (back != written) {
      cmd::Set asWritten{set.name, written};
      // The clamp note is tried first because it names the range and the result itself. Only when
      // it is empty does the general note follow, with a reason from Why if there is one.
      if (const std::string clamp = ClampNote(asWritten, back); !clamp.empty()) {
        session.Report("note", clamp, session.m_nLine);
      } else {
        const std::string why = Why(asWritten, back);
        session.Report("note",
                       set.name + " reads " + FormatValue(back) + ", not " + FormatValue(written) +
                           (why.empty() ? "" : ": " + why),
                       session.m_nLine);
      }
    }
    hostsim::Value kindAfter;
    // A failed second read merely skips this note, since the write itself has succeeded.
    if (angle && std::holds_alternative<CString>(kindBefore) && !Read(prop::kActiveEllipseType, &kindAfter) &&
        kindAfter != kindBefore) {
      session.Report(
          "note",
          "ActiveEllipseType reads " + FormatValue(kindAfter) + ", not " + FormatValue(kindBefore) + " as before",
          session.m_nLine);
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Do& command) const { return MessageOf(View().ApplyInvoke(command.name)); }

  Error operator()(const cmd::Bar&) const {
    // Stops at the first property that cannot be read; the lines already printed for earlier ones
    // stay.
    for (const PropertySpec& spec : kProperties) {
      if (Error error = Show(spec.name)) {
        return error;
      }
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Prefs&) const {
    PrintLine(DescribeDefaults(View().Defaults()));
    return std::nullopt;
  }

  Error operator()(const cmd::PrefsSet& set) const {
    // The values given, checked as a preferences file's are when it is loaded: the bar could not
    // show a flag other than 0 or 1 or an angle beyond a turn.
    ELLIPSEPREFS given = hostsim::Application::DefaultEllipsePrefs();
    // Fields not given keep their default for the check, so a stored value never decides whether
    // this command is accepted.
    given.bArc = set.arc.value_or(given.bArc);
    given.bClockwise = set.clockwise.value_or(given.bClockwise);
    given.nStartingAngle = set.start.value_or(given.nStartingAngle);
    given.nEndingAngle = set.end.value_or(given.nEndingAngle);
    if (const std::vector<std::string> wrong = OutOfRange(given); !wrong.empty()) {
      std::string message;
      for (std::size_t i = 0; i < wrong.size(); ++i) {
        message += (i == 0 ? "" : "; ") + wrong[i];
      }
      return message + (wrong.size() == 1 ? ", which the bar cannot show" : ": the bar cannot show these") +
             "; nothing was changed";
    }
    // The second pass starts from the stored preferences, so fields not given keep their current
    // values. Everything is stored in one call after the check, so a refused command changes
    // nothing.
    WPrefsApp& preferences = App().Preferences();
    ELLIPSEPREFS prefs = preferences.GetEllipsePrefs();
    prefs.bArc = set.arc.value_or(prefs.bArc);
    prefs.bClockwise = set.clockwise.value_or(prefs.bClockwise);
    prefs.nStartingAngle = set.start.value_or(prefs.nStartingAngle);
    prefs.nEndingAngle = set.end.value_or(prefs.nEndingAngle);
    preferences.SetEllipsePrefs(prefs);
    return std::nullopt;
  }

  Error operator()(const cmd::PrefsReset&) const {
    App().Preferences().SetEllipsePrefs(hostsim::Application::DefaultEllipsePrefs());
    return std::nullopt;
  }

  // An empty stack is an answer, not a failure, at the shell.
  Error UndoOrRedo(Outcome outcome) const {
    if (outcome && outcome->kind == Refusal::Kind::kNothingToDo) {
      Print().Result(outcome->message, Json{{"message", outcome->message}});
      return std::nullopt;
    }
    // Success and every other kind of refusal pass through unchanged.
    return MessageOf(std::move(outcome));
  }

  Error operator()(const cmd::Undo&) const { return UndoOrRedo(View().ApplyUndo()); }

  Error operator()(const cmd::Redo&) const { return UndoOrRedo(View().ApplyRedo()); }

  Error operator()(const cmd::Immediate& immediate) const {
    // The cast gives null both when there is no source and when it is of another type, so one test
    // covers both.
    auto* source = dynamic_cast<WBaseDataSource*>(session.m_Host.Source());
    if (source == nullptr) {
      return std::string("the data source is not a tool data source");
    }
    source->SetImmediateMode(immediate.on ? 1 : 0);
    return std::nullopt;
  }

  Error operator()(const cmd::Apply&) const { return session.m_Host.ApplyChanges(); }

  Error operator()(const cmd::Policy&) const {
    PrintLine(DescribePolicy(View().Policy()));
    return std::nullopt;
  }

  Error operator()(const cmd::Watch& watch) const {
    session.m_bWatch = watch.on;
    return std::nullopt;
  }

  Error operator()(const cmd::Event& event) const {
    hostsim::RaiseAppEvent(Widen(event.name));
    return std::nullopt;
  }

  Error operator()(const cmd::Render& render) const {
    RenderScene scene;
    // The scene is gathered and drawn in full before the file is written, so a refusal or a failed
    // drawing never touches the path.
    if (Outcome refused = View().Scene(&scene)) {
      return MessageOf(std::move(refused));
    }
    const std::optional<std::string> svg = RenderSvg(scene);
    if (!svg) {
      return "cannot draw document " + std::to_string(scene.documentNumber) +
             ": its nodes lie too far apart for the picture's coordinates";
    }
    if (Error problem = WriteOutputFile(render.path, *svg)) {
      return problem;
    }
    // Another name, such as picture.png, would have a viewer read the text as something it is not.
    if (!EndsWithSvg(render.path)) {
      session.Report("note", render.path + " holds an SVG picture, though its name does not end in .svg",
                     session.m_nLine);
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Reload&) const {
    // Values written with immediate mode off live only in the data source the unload destroys:
    // they are applied first, as `apply` would, and the mode carries over to the new one.
    auto* source = dynamic_cast<WBaseDataSource*>(session.m_Host.Source());
    // Must be worked out before the unload, after which `source` may no longer be used.
    const bool deferred = source != nullptr && source->m_bImmediateMode == 0;
    if (deferred) {
      const std::optional<DocumentRecord> before = View().ActiveDocument();
      const ELLIPSEPREFS defaultsBefore = View().Defaults().prefs;
      // Returning here leaves the current module loaded, so the pending values are not lost.
      if (Error applyProblem = session.m_Host.ApplyChanges()) {
        return "reload refused: the values written with immediate mode off cannot be applied: " + *applyProblem;
      }
      View().Flush();
      const std::optional<DocumentRecord> after = View().ActiveDocument();
      const ELLIPSEPREFS defaultsAfter = View().Defaults().prefs;
      // Either a different undo state in the document or different defaults count as a change;
      // without a document both before and after, only the defaults decide.
      const bool changed = (before && after && before->undo != after->undo) ||
                           std::memcmp(&defaultsBefore, &defaultsAfter, sizeof defaultsBefore) != 0;
      if (changed) {
        session.Report("note", "applied the values written with immediate mode off before reloading", session.m_nLine);
      }
    }
    // A problem while unloading is kept rather than returned at once, so loading is still tried.
    // It is returned at the end if the load succeeds.
    Error problem = session.m_Host.Unload();
    if (Error loadProblem = session.m_Host.Load(session.m_Options.modulePath)) {
      // Without a loaded tool the session cannot go on, so a failed load ends it and marks it
      // fatal.
      session.m_bFatal = true;
      session.m_bFinished = true;
      return loadProblem;
    }
    // The source is fetched again because the old pointer died with the unload. Only the off mode
    // needs restoring here.
    if (auto* fresh = dynamic_cast<WBaseDataSource*>(session.m_Host.Source()); deferred && fresh != nullptr) {
      fresh->SetImmediateMode(0);
    }
    // Attached before the event below is raised, so the watch is in place when the new tool hears
    // of the selection.
    View().Watch().Attach();
    // A host tells a newly loaded tool what is selected, as it does on every selection change.
    if (App().ActiveDocument() != nullptr) {
      hostsim::RaiseAppEvent(CString(L"SelectionChange"));
    }
    return problem;
  }

  Error operator()(const cmd::Help& help) const {
    const std::vector<HelpEntry> entries = HelpEntries();
    for (const HelpEntry& entry : entries) {
      // An empty topic matches every entry; a named one may match several, so the loop does not
      // stop at the first.
      if (!help.topic.empty() && entry.command != help.topic) {
        continue;
      }
      if (Print().IsJson()) {
        Print().Result("", Json{{"command", entry.command}, {"usage", entry.usage}, {"text", entry.text}});
      }
    }
    // Plain text is written in one piece from HelpText, while JSON has already been given one
    // object per entry in the loop.
    if (!Print().IsJson()) {
      Print().Out() << (help.topic.empty() ? HelpText() : HelpText(help.topic));
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Quit&) const {
    // Leaves m_bFatal alone, which sets an ordinary quit apart from a failed reload.
    session.m_bFinished = true;
    return std::nullopt;
  }
};

// The visit picks the overload by the command's type, so a new type added to Command does not
// compile until Runner can accept it.
std::optional<std::string> Session::RunCommand(const Command& command) { return std::visit(Runner{*this}, command); }

}  // namespace shell
