// SPDX-License-Identifier: Apache-2.0
// A session's life: loading the preferences and the module, running a line, saving what changed.
#include "Session.h"

#include <hostsim/Application.h>

#include "PrefsStore.h"

namespace shell {
namespace {

// A size in the largest binary unit that keeps it whole: "512 MiB", "1536 KiB", "100 bytes".
std::string FormatBytes(std::size_t bytes) {
  constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  while (unit + 1 < std::size(kUnits) && bytes >= 1024 && bytes % 1024 == 0) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + " " + kUnits[unit];
}

bool SamePrefs(const ELLIPSEPREFS& a, const ELLIPSEPREFS& b) {
  return a.bArc == b.bArc && a.bClockwise == b.bClockwise && a.nStartingAngle == b.nStartingAngle &&
         a.nEndingAngle == b.nEndingAngle;
}

}  // namespace

Session::Session(SessionOptions options, std::ostream& out, std::ostream& err)
    : m_Options(std::move(options)), m_App(hostsim::Application::Instance()), m_Output(out, err, m_Options.json) {
  m_View.Watch().Listen([this](const std::string& name) {
    if (m_bWatch) {
      m_Output.Result("notify " + name, nlohmann::ordered_json{{"notify", name}});
    }
  });
}

Session::~Session() {
  m_Host.Unload();
  m_App.SetPreferencesObserver(nullptr);
}

void Session::Report(std::string_view severity, const std::string& message, int line) {
  m_Output.Message(severity, line > 0 ? m_LineSource.value_or(m_Options.sourceName) : std::string(), line, message);
}

std::optional<std::string> Session::TakeSaveError() {
  std::optional<std::string> error = std::move(m_SaveError);
  m_SaveError.reset();
  return error;
}

bool Session::Start() {
  m_App.SetUndoBudget(m_Options.undoBudget);
  if (m_Options.prefsPath) {
    const std::filesystem::path& path = *m_Options.prefsPath;
    const PrefsLoad load = LoadPrefs(path, hostsim::Application::DefaultEllipsePrefs());
    switch (load.origin) {
      case PrefsLoad::Origin::kRefused:
        Report("error", load.message);
        return false;
      case PrefsLoad::Origin::kUnreadable:
        // Saving now would put the defaults over values the user can no longer see.
        Report("warning", load.message);
        break;
      case PrefsLoad::Origin::kCorrupt:
        Report("warning", load.message);
        [[fallthrough]];
      case PrefsLoad::Origin::kFile:
      case PrefsLoad::Origin::kMissing:
        for (const std::string& warning : load.warnings) {
          Report("warning", path.string() + ": " + warning);
        }
        break;
    }
    m_SavedPrefs = load.prefs;
    m_App.Preferences().SetEllipsePrefs(load.prefs);
    if (load.origin != PrefsLoad::Origin::kUnreadable) {
      m_App.SetPreferencesObserver([this](const ELLIPSEPREFS& prefs) { SavePrefsChange(prefs); });
    }
  }
  if (std::optional<std::string> problem = m_Host.Load(m_Options.modulePath)) {
    Report("error", problem.value());
    return false;
  }
  m_View.Watch().Attach();
  return true;
}

void Session::SavePrefsChange(const ELLIPSEPREFS& after) {
  // One operation may change the preferences more than once; once a save of it has failed (a lock
  // waited out), the next would only wait again. What was saved last stays the base either way.
  if (m_bTakingMerged || m_SaveError) {
    return;
  }
  if (m_Options.warnOwnPrefs && !m_bWarnedOwnPrefs) {
    m_bWarnedOwnPrefs = true;
    Report("warning",
           "this writes your own preferences, " + m_Options.prefsPath->string() +
               ", the defaults of your new ellipses; --prefs none keeps a script's in memory",
           m_nLine);
  }
  const PrefsUpdate update = UpdatePrefs(*m_Options.prefsPath, m_SavedPrefs, after);
  if (!update.written) {
    // What was saved last stays the base, so that the next save carries this change too.
    m_SaveError = "cannot save the preferences: " + update.error;
    return;
  }
  if (SamePrefs(*update.written, after)) {
    m_SavedPrefs = *update.written;
    m_MergedPrefs.reset();
    return;
  }
  // Until the merge is taken in, this session's changes are what differs from its own state at
  // this save: a second save of the same operation must not count another writer's fields,
  // which memory does not hold yet, as changes of this session's.
  m_SavedPrefs = after;
  m_MergedPrefs = update.written;
}

void Session::TakeInMergedPrefs() {
  // Another shell's changes, merged in when this one saved, become this session's too.
  if (m_MergedPrefs) {
    m_bTakingMerged = true;
    m_App.Preferences().SetEllipsePrefs(*m_MergedPrefs);
    m_bTakingMerged = false;
    m_SavedPrefs = *m_MergedPrefs;
    m_MergedPrefs.reset();
  }
}

Session::UndoMark Session::MarkUndo() const {
  const hostsim::Document* doc = m_App.ActiveDocument();
  return doc != nullptr ? UndoMark{doc->Number(), doc->DroppedUndoSteps()} : UndoMark{};
}

void Session::NoteDroppedSteps(const UndoMark& mark, int line) {
  // The command may have closed the document, or opened another. A long session drops a step at
  // every edit once the budget is reached: the first time is said, for each document.
  const UndoMark now = MarkUndo();
  if (now.document == 0 || now.document != mark.document || now.dropped <= mark.dropped) {
    return;
  }
  ReportDroppedSteps(now.document, now.dropped - mark.dropped, line);
}

void Session::ReportDroppedSteps(int document, std::size_t dropped, int line) {
  if (!m_NotedBudget.insert(document).second) {
    return;
  }
  Report("note",
         "the undo history of document " + std::to_string(document) + " keeps " + FormatBytes(m_Options.undoBudget) +
             " at most (--undo-budget): its " +
             (dropped == 1 ? std::string("oldest step was") : std::to_string(dropped) + " oldest steps were") +
             " dropped, and older ones go the same way from now on",
         line);
}

bool Session::Stop() {
  if (std::optional<std::string> problem = m_Host.Unload()) {
    Report("error", problem.value());
    return false;
  }
  return true;
}

bool Session::RunLine(std::string_view line, int lineNumber, std::optional<std::string_view> source) {
  m_nLine = lineNumber;
  m_LineSource = source ? std::optional<std::string>(*source) : std::nullopt;
  if (m_Options.echo) {
    m_Output.Echo(line);
  }
  std::variant<Command, ParseError> parsed = ParseLine(line);
  std::optional<std::string> error;
  if (const ParseError* parseError = std::get_if<ParseError>(&parsed)) {
    error = parseError->message;
  } else {
    const UndoMark mark = MarkUndo();
    error = RunCommand(std::get<Command>(parsed));
    NoteDroppedSteps(mark, m_nLine);
    TakeInMergedPrefs();
    m_View.Flush();
  }
  if (!error && m_SaveError) {
    error = std::move(m_SaveError);
  }
  m_SaveError.reset();
  if (error) {
    Report("error", *error, lineNumber);
    m_bAnyFailed = true;
    m_LineSource.reset();
    return false;
  }
  m_LineSource.reset();
  return true;
}

}  // namespace shell
