// SPDX-License-Identifier: Apache-2.0
// One run of the shell: the loaded module, the preferences file and the lines a user types.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include <VgxCore/Records.h>
#include <hostsim/Application.h>

#include "Command.h"
#include "Output.h"
#include "session/DocumentView.h"
#include "session/ModuleHost.h"

namespace shell {

/// The undo history's default budget: room for a few edits of every ellipse of a drawing of a
/// million, and for hundreds of edits of thousands, well within a machine's memory.
inline constexpr std::size_t kDefaultUndoBudget = std::size_t{512} << 20;

struct SessionOptions {
  std::filesystem::path modulePath;
  /// Where the preferences persist; nothing keeps them in memory only (`--prefs none`).
  std::optional<std::filesystem::path> prefsPath;
  /// Print every line read (commands after "> ") before what it prints.
  bool echo = false;
  /// The name of the script, for messages as "NAME:LINE: error: MESSAGE"; without one they read
  /// "error: line N: MESSAGE".
  std::string sourceName;
  /// One JSON object a line on both streams instead of text.
  bool json = false;
  /// The bytes each document's undo history may hold (`--undo-budget`); the oldest steps go
  /// first, with a note. 0 keeps every step.
  std::size_t undoBudget = kDefaultUndoBudget;
  /// `prefsPath` is the user's own preferences file, which a script (the tour, say) would change:
  /// its first change is preceded by a warning that says so.
  bool warnOwnPrefs = false;
};

/// Runs command lines against the module. Results go to `out`, errors to `err`; a failed line
/// changes nothing.
class Session {
 public:
  Session(SessionOptions options, std::ostream& out, std::ostream& err);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  /// Loads the preferences and the module; on failure reports why on `err` and returns false.
  bool Start();

  /// Runs one line, numbered `lineNumber` for error messages, which name `source` when it is
  /// given (standard input read while serving), else the script. False when the line failed.
  bool RunLine(std::string_view line, int lineNumber, std::optional<std::string_view> source = std::nullopt);

  /// Why the last preferences save failed, once, for a front end whose own operation caused it
  /// (a page's request) and that answers it there rather than after the next line.
  std::optional<std::string> TakeSaveError();

  /// Takes into memory what another writer's changes, merged in when this session saved, made of
  /// the preferences, so that the next save does not undo them: once each operation of a front
  /// end is over (a line, a page's request), before the bar re-reads.
  void TakeInMergedPrefs();

  /// The active document's number (0 for none) and how many undo steps the budget had dropped of
  /// it, taken before an operation of a front end (a line, a page's request) so that
  /// NoteDroppedSteps can say what the operation dropped.
  struct UndoMark {
    int document = 0;
    std::size_t dropped = 0;
  };
  [[nodiscard]] UndoMark MarkUndo() const;
  /// Says so when the undo budget dropped steps of the document `mark` names since the mark, the
  /// first time for each document, naming `line` (0: the page's request, no line).
  void NoteDroppedSteps(const UndoMark& mark, int line);

  /// Unloads the module; false when it could not leave cleanly (reported on `err`).
  bool Stop();

  /// True once a line asked to leave (`quit`), or the module could not be loaded again.
  [[nodiscard]] bool Finished() const { return m_bFinished; }
  /// True when the module could not be loaded again and the shell must stop (`reload`).
  [[nodiscard]] bool Fatal() const { return m_bFatal; }
  [[nodiscard]] bool AnyLineFailed() const { return m_bAnyFailed; }

  /// A message of the shell's own ("error", "warning", "note") in the session's form; `line` 0
  /// names no line.
  void Report(std::string_view severity, const std::string& message, int line = 0);

  /// Writes out the results held so far and flushes the stream they go to: before anyone waits
  /// for them.
  void FlushOutput() { m_Output.Flush(); }

  /// The document view the commands read and edit through, for a front end that drives this
  /// same session (`--serve`).
  [[nodiscard]] DocumentView& View() { return m_View; }

 private:
  struct Runner;
  /// Runs one command (Commands.cpp); why it failed, or nothing.
  std::optional<std::string> RunCommand(const Command& command);
  /// The note that the undo budget dropped `dropped` steps of `document`, the first time only.
  void ReportDroppedSteps(int document, std::size_t dropped, int line);
  void SavePrefsChange(const ELLIPSEPREFS& after);
  SessionOptions m_Options;
  /// The one application, which lives as long as the program: looked up once, not at each line.
  hostsim::Application& m_App;
  Output m_Output;
  ModuleHost m_Host;
  /// After the host it reads: destroyed first, while the bar it observes may still be there.
  DocumentView m_View{m_Host};
  bool m_bWatch = false;
  bool m_bFinished = false;
  bool m_bFatal = false;
  bool m_bAnyFailed = false;
  /// Why the last preferences write failed, reported after the command that caused it.
  std::optional<std::string> m_SaveError;
  /// The preferences as this session last saved or loaded them: a change is what differs.
  ELLIPSEPREFS m_SavedPrefs{};
  /// What another shell's changes, merged in on a save, make of the preferences; taken in once
  /// the command is over.
  std::optional<ELLIPSEPREFS> m_MergedPrefs;
  bool m_bTakingMerged = false;
  bool m_bWarnedOwnPrefs = false;
  /// The documents whose dropped undo steps were said.
  std::set<int> m_NotedBudget;
  /// The line being run, for notes.
  int m_nLine = 0;
  /// Where the line being run came from, when not the script.
  std::optional<std::string> m_LineSource;
};

}  // namespace shell
