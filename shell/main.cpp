// SPDX-License-Identifier: Apache-2.0
// ellipse-shell: a host program that loads the ellipse tool's module and drives its property bar.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <CLI/CLI.hpp>

#include "LineReader.h"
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

// Why standard output cannot take what the shell wrote to it so far, or nothing.
std::optional<std::string> OutputFailure() {
  if (std::cout) {
    return std::nullopt;
  }
  return std::string("cannot write to standard output: ") + std::strerror(errno != 0 ? errno : EIO);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Loads the ellipse tool's module into a stand-in host and edits ellipses through its property bar.",
               "ellipse-shell"};
  std::string script;
  std::string modulePath = shell::ModuleHost::DefaultModulePath().string();
  std::string prefsPath;
  bool echo = false;
  bool json = false;
  bool stopOnError = false;
  bool serve = false;
  int port = shell::serve::kAnyPort;
  app.add_option("script", script, "Commands to run, one a line; - or none: standard input");
  app.add_option("--module", modulePath, "The module to load")->capture_default_str();
  app.add_option("--prefs", prefsPath,
                 "The preferences file (default: $XDG_CONFIG_HOME or ~/.config, then ellipse-shell/prefs.json); "
                 "none: keep them in memory only, reading and writing no file");
  app.add_flag("--echo", echo, "Print each line read before what it prints");
  app.add_flag("--json", json, "Print one JSON object a line, on standard output and standard error");
  app.add_flag("-e,--exit-on-error", stopOnError, "Stop a script at its first failed command, as sh -e does");
  app.set_version_flag("--version", "ellipse-shell " ETC_SHELL_VERSION);
  app.footer(kStatuses);
  CLI::Option* serveFlag = app.add_flag(
      "--serve", serve,
      "After the script, serve the property bar as a page on 127.0.0.1, running lines from standard input");
  // The range and the need are said in the description: CLI11 would print them as
  // "INT:INT in [0 - 65535] Needs: --serve" beside the name.
  app.add_option("--port", port, "The port to serve on, 0 to 65535 (0: a free one, printed); needs --serve")
      ->option_text("PORT")
      ->check(CLI::Range(shell::serve::kAnyPort, shell::serve::kMaxPort))
      ->needs(serveFlag);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? kExitOk : kExitCannotRun;
  }

  shell::SessionOptions options;
  options.modulePath = modulePath;
  options.echo = echo;
  options.json = json;
  const bool fromStdin = script.empty() || script == "-";
  const bool interactive = !serve && fromStdin && ::isatty(STDIN_FILENO) != 0;
  if (!interactive) {
    options.sourceName = fromStdin ? "<stdin>" : script;
  }
  bool prefsInMemory = prefsPath == "none";
  std::string folderProblem;
  if (!prefsPath.empty() && !prefsInMemory) {
    options.prefsPath = prefsPath;
  } else if (!prefsInMemory) {
    options.prefsPath = shell::DefaultPrefsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (options.prefsPath) {
      // The shell's own folder in the user's configuration folder is made as the XDG rules allow;
      // a folder named with --prefs must be there already.
      std::error_code ec;
      std::filesystem::create_directories(options.prefsPath->parent_path(), ec);
      if (ec) {
        folderProblem = "cannot make " + options.prefsPath->parent_path().string() + ": " + ec.message() +
                        "; the preferences will not be saved";
        options.prefsPath.reset();
      }
    } else {
      prefsInMemory = true;
    }
  }

  // A script run on the user's own file changes the defaults of every ellipse they draw next.
  if (!interactive && options.prefsPath) {
    const std::optional<std::filesystem::path> own =
        shell::DefaultPrefsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    std::error_code ec;
    options.warnOwnPrefs = own && (prefsPath.empty() || std::filesystem::equivalent(*options.prefsPath, *own, ec) ||
                                   std::filesystem::absolute(*options.prefsPath, ec).lexically_normal() ==
                                       std::filesystem::absolute(*own, ec).lexically_normal());
  }
  shell::Session session(std::move(options), std::cout, std::cerr);
  if (!folderProblem.empty()) {
    session.Report("warning", folderProblem);
  } else if (prefsPath.empty() && prefsInMemory) {
    session.Report("warning",
                   "neither XDG_CONFIG_HOME nor HOME is set and no --prefs was given; the preferences will not "
                   "be saved");
  }

  std::unique_ptr<shell::LineReader> reader;
  if (interactive) {
    reader = shell::LineReader::Interactive(
        "ellipse> ", shell::DefaultHistoryPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
  } else if (fromStdin) {
    reader = shell::LineReader::FromDescriptor(STDIN_FILENO, "<stdin>");
  } else {
    const int fd = ::open(script.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      session.Report("error", "cannot open " + script + ": " + std::strerror(errno));
      return kExitCannotRun;
    }
    reader = shell::LineReader::FromDescriptor(fd, script);
  }

  if (!session.Start()) {
    return kExitCannotRun;
  }
  if (interactive && !json) {
    std::cout << "ellipse-shell: the module is loaded; help lists the commands.\n";
  }
  int lineNumber = 0;
  bool stopped = false;
  // Serving reads standard input itself, while it serves.
  while (!session.Finished() && !stopped && (!serve || !fromStdin)) {
    std::optional<std::string> line = reader->Next();
    if (!line) {
      break;
    }
    const bool ran = session.RunLine(*line, ++lineNumber);
    stopped = !ran && stopOnError && !interactive;
    // Output waits in its buffers while more lines are at hand, and goes out before the reader
    // waits for input: a flush a line cost a write a line.
    if (!reader->HasLine()) {
      session.FlushOutput();
    }
    if (std::optional<std::string> failure = OutputFailure()) {
      session.Report("error", *failure);
      return kExitCannotRun;
    }
  }
  if (serve && !session.Finished()) {
    shell::serve::ServeOptions serveOptions;
    serveOptions.port = port;
    if (!shell::serve::Serve(session, serveOptions)) {
      return kExitCannotRun;
    }
  }
  if (session.Fatal()) {
    return kExitCannotRun;
  }
  if (std::optional<std::string> failure = reader->Failure()) {
    session.Report("error", *failure);
    session.Stop();
    return kExitCannotRun;
  }
  const bool left = session.Stop();
  session.FlushOutput();
  if (std::optional<std::string> failure = OutputFailure()) {
    session.Report("error", *failure);
    return kExitCannotRun;
  }
  // At a prompt a mistyped line has been answered already; it does not make the session fail.
  const bool failed = !interactive && session.AnyLineFailed();
  return !left || failed ? kExitLineFailed : kExitOk;
}
