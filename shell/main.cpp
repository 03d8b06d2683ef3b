// SPDX-License-Identifier: Apache-2.0
// ellipse-shell: a host program that loads the ellipse tool's module and drives its property bar.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <variant>

#include <CLI/CLI.hpp>

#include "Command.h"
#include "LineReader.h"
#include "OutputFile.h"
#include "PrefsStore.h"
#include "Session.h"
#include "serve/Server.h"

namespace {

// Exit statuses, as --help and the README give them.
constexpr int kExitOk = 0;
constexpr int kExitLineFailed = 1;
constexpr int kExitCannotRun = 2;

constexpr const char* kStatuses =
    "Exit status: 0 every command ran; 1 a command of a script failed (at the interactive prompt a\n"
    "failed line is answered there and does not count); 2 a usage error, the module or the\n"
    "preferences file could not be used, or the script could not be read or the output not written.";

// What the command line asked for.
struct Arguments {
  std::string script;
  std::string modulePath = shell::ModuleHost::DefaultModulePath().string();
  std::string prefsPath;
  bool echo = false;
  bool json = false;
  bool stopOnError = false;
  bool serve = false;
  int port = shell::serve::kAnyPort;
  std::size_t undoBudget = shell::kDefaultUndoBudget;
  /// Print the command language's table, as `help` lists it, and leave: for the manual page.
  bool printCommands = false;
  /// At a prompt on a terminal, rather than running a script.
  bool interactive = false;

  [[nodiscard]] bool FromStdin() const { return script.empty() || script == "-"; }
};

// The arguments, or the status to leave with at once (a usage error, --help, --version).
std::variant<Arguments, int> ParseArguments(int argc, char** argv) {
  CLI::App app{"Loads the ellipse tool's module into a stand-in host and edits ellipses through its property bar.",
               "ellipse-shell"};
  Arguments args;
  app.add_option("script", args.script, "Commands to run, one a line; - or none: standard input");
  app.add_option("--module", args.modulePath, "The module to load")->capture_default_str();
  app.add_option("--prefs", args.prefsPath,
                 "The preferences file (default: $XDG_CONFIG_HOME or ~/.config, then ellipse-shell/prefs.json); "
                 "none: keep them in memory only, reading and writing no file");
  app.add_option("--undo-budget", args.undoBudget,
                 "The memory each document's undo history may hold, in bytes or with a unit (KiB, MiB, GiB); the "
                 "oldest steps go first, with a note; 0: no bound (default: 512 MiB)")
      ->option_text("SIZE")
      ->check(CLI::Validator(
          [](const std::string& size) { return size.starts_with('-') ? "a size cannot be negative" : std::string(); },
          ""))
      ->transform(CLI::AsSizeValue(false));
  app.add_flag("--echo", args.echo, "Print each line read before what it prints");
  app.add_flag("--json", args.json, "Print one JSON object a line, on standard output and standard error");
  app.add_flag("-e,--exit-on-error", args.stopOnError, "Stop a script at its first failed command, as sh -e does");
  app.set_version_flag("--version", "ellipse-shell " ETC_SHELL_VERSION);
  // Hidden (no group): what the manual page's section on commands is made from.
  app.add_flag("--help-commands", args.printCommands, "Print the commands, as help lists them")->group("");
  app.footer(kStatuses);
  CLI::Option* serveFlag = app.add_flag(
      "--serve", args.serve,
      "After the script, serve the property bar as a page on 127.0.0.1, running lines from standard input");
  // The range and the need are said in the description: CLI11 would print them as
  // "INT:INT in [0 - 65535] Needs: --serve" beside the name.
  app.add_option("--port", args.port, "The port to serve on, 0 to 65535 (0: a free one, printed); needs --serve")
      ->option_text("PORT")
      ->check(CLI::Range(shell::serve::kAnyPort, shell::serve::kMaxPort))
      ->needs(serveFlag);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? kExitOk : kExitCannotRun;
  }
  if (args.printCommands) {
    std::cout << shell::HelpText();
    return std::cout.flush() ? kExitOk : kExitCannotRun;
  }
  args.interactive = !args.serve && args.FromStdin() && ::isatty(STDIN_FILENO) != 0;
  return args;
}

// Where the preferences live, and what the user must be told about it before anything runs.
struct PrefsChoice {
  std::optional<std::filesystem::path> path;
  bool warnOwn = false;
  std::string warning;
};

// A script run on the user's own file changes the defaults of every ellipse they draw next.
bool IsOwnPrefs(const Arguments& args, const std::filesystem::path& path) {
  const std::optional<std::filesystem::path> own =
      shell::DefaultPrefsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  std::error_code ec;
  return own && (args.prefsPath.empty() || std::filesystem::equivalent(path, *own, ec) ||
                 std::filesystem::absolute(path, ec).lexically_normal() ==
                     std::filesystem::absolute(*own, ec).lexically_normal());
}

PrefsChoice ChoosePrefs(const Arguments& args) {
  PrefsChoice choice;
  if (args.prefsPath == "none") {
    return choice;
  }
  if (!args.prefsPath.empty()) {
    choice.path = args.prefsPath;
  } else {
    choice.path = shell::DefaultPrefsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (!choice.path) {
      choice.warning = shell::NoDefaultPrefsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")) +
                       "; no --prefs was given: the preferences will not be saved";
      return choice;
    }
    // The shell's own folder in the user's configuration folder is made as the XDG rules allow;
    // a folder named with --prefs must be there already.
    std::error_code ec;
    std::filesystem::create_directories(choice.path->parent_path(), ec);
    if (ec) {
      choice.warning = "cannot make " + choice.path->parent_path().string() + ": " + ec.message() +
                       "; the preferences will not be saved";
      choice.path.reset();
      return choice;
    }
  }
  choice.warnOwn = !args.interactive && IsOwnPrefs(args, *choice.path);
  return choice;
}

// The prompt's history file, where the rules for the files the shell writes allow it (another
// user's link in a shared folder, a FIFO or a folder in its place is no history), else none.
std::optional<std::filesystem::path> HistoryFile(shell::Session& session) {
  std::optional<std::filesystem::path> path =
      shell::DefaultHistoryPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  if (!path) {
    return std::nullopt;
  }
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  const shell::WriteTarget where = shell::ResolveWriteTarget(*path, "the history is kept only in a regular file");
  const std::string& problem = where.refusal.empty() ? where.leftAlone : where.refusal;
  if (!problem.empty()) {
    session.Report("warning", problem + "; the history of this session will not be kept");
    return std::nullopt;
  }
  return where.target;
}

// The reader of the lines to run, or nothing when the script cannot be opened (said on the session).
std::unique_ptr<shell::LineReader> OpenReader(const Arguments& args, shell::Session& session) {
  if (args.interactive) {
    return shell::LineReader::Interactive("ellipse> ", HistoryFile(session));
  }
  if (args.FromStdin()) {
    return shell::LineReader::FromDescriptor(STDIN_FILENO, "<stdin>");
  }
  const int fd = ::open(args.script.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    session.Report("error", "cannot open " + args.script + ": " + std::strerror(errno));
    return nullptr;
  }
  return shell::LineReader::FromDescriptor(fd, args.script);
}

// Whether standard output took what the shell wrote to it so far: asked after every line.
bool OutputFailed() { return !std::cout; }

// Why standard output could not take it.
std::string OutputFailure() {
  return std::string("cannot write to standard output: ") + std::strerror(errno != 0 ? errno : EIO);
}

// Runs the lines of the script or the prompt; false when the output could not be written.
bool RunLines(const Arguments& args, shell::Session& session, shell::LineReader& reader) {
  int lineNumber = 0;
  bool stopped = false;
  // Serving reads standard input itself, while it serves.
  while (!session.Finished() && !stopped && (!args.serve || !args.FromStdin())) {
    const std::optional<std::string_view> line = reader.Next();
    if (!line) {
      break;
    }
    const bool ran = session.RunLine(*line, ++lineNumber);
    stopped = !ran && args.stopOnError && !args.interactive;
    // Output waits in its buffers while more lines are at hand, and goes out before the reader
    // waits for input: a flush a line cost a write a line.
    if (!reader.HasLine()) {
      session.FlushOutput();
    }
    if (OutputFailed()) {
      session.Report("error", OutputFailure());
      return false;
    }
  }
  return true;
}

// The status the run ends with, once the lines (and the serving) are over.
int Finish(const Arguments& args, shell::Session& session, shell::LineReader& reader) {
  if (session.Fatal()) {
    return kExitCannotRun;
  }
  if (std::optional<std::string> failure = reader.Failure()) {
    session.Report("error", *failure);
    session.Stop();
    return kExitCannotRun;
  }
  const bool left = session.Stop();
  session.FlushOutput();
  if (OutputFailed()) {
    session.Report("error", OutputFailure());
    return kExitCannotRun;
  }
  // At a prompt a mistyped line has been answered already; it does not make the session fail.
  const bool failed = !args.interactive && session.AnyLineFailed();
  return !left || failed ? kExitLineFailed : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed output pipe and a file-size limit fail the write that meets them instead of ending
  // the shell, which then says so, removes its temporary file and leaves with its status.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::variant<Arguments, int> parsed = ParseArguments(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) {
    return *status;
  }
  const Arguments& args = std::get<Arguments>(parsed);
  PrefsChoice prefs = ChoosePrefs(args);
  shell::SessionOptions options;
  options.modulePath = args.modulePath;
  options.echo = args.echo;
  options.json = args.json;
  options.undoBudget = args.undoBudget;
  options.sourceName = args.interactive ? "" : args.FromStdin() ? "<stdin>" : args.script;
  options.prefsPath = prefs.path;
  options.warnOwnPrefs = prefs.warnOwn;
  shell::Session session(std::move(options), std::cout, std::cerr);
  if (!prefs.warning.empty()) {
    session.Report("warning", prefs.warning);
  }
  std::unique_ptr<shell::LineReader> reader = OpenReader(args, session);
  if (!reader || !session.Start()) {
    return kExitCannotRun;
  }
  if (args.interactive && !args.json) {
    std::cout << "ellipse-shell: the module is loaded; help lists the commands.\n";
  }
  if (!RunLines(args, session, *reader)) {
    return kExitCannotRun;
  }
  if (args.serve && !session.Finished()) {
    shell::serve::ServeOptions serveOptions;
    serveOptions.port = args.port;
    if (!shell::serve::Serve(session, serveOptions)) {
      return kExitCannotRun;
    }
  }
  return Finish(args, session, *reader);
}
