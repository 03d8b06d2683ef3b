// ellipse-shell: a host program that loads the ellipse tool's module and drives its property bar.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "LineReader.h"
#include "PrefsStore.h"
#include "Session.h"
#include "serve/Server.h"

namespace {

// Exit statuses: every line ran; some line failed; the shell could not run at all.
constexpr int kExitOk = 0;
constexpr int kExitLineFailed = 1;
constexpr int kExitCannotRun = 2;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Loads the ellipse tool's module into a stand-in host and edits ellipses through its property bar.",
               "ellipse-shell"};
  std::string script;
  std::string modulePath = shell::ModuleHost::DefaultModulePath().string();
  std::string prefsPath;
  bool echo = false;
  bool serve = false;
  int port = 0;
  app.add_option("script", script, "Commands to run, one a line (default: standard input)");
  app.add_option("--module", modulePath, "The module to load")->capture_default_str();
  app.add_option("--prefs", prefsPath,
                 "The preferences file (default: $XDG_CONFIG_HOME or ~/.config, then ellipse-shell/prefs.json)");
  app.add_flag("--echo", echo, "Print each line read before what it prints");
  CLI::Option* serveFlag = app.add_flag(
      "--serve", serve, "After the script, serve the property bar as a page on 127.0.0.1, running lines from standard input");
  app.add_option("--port", port, "The port to serve on (0: a free one, printed)")
      ->check(CLI::Range(0, 65535))
      ->needs(serveFlag);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? kExitOk : kExitCannotRun;
  }

  std::ifstream file;
  if (!script.empty()) {
    file.open(script);
    if (!file) {
      std::cerr << "error: cannot open " << script << "\n";
      return kExitCannotRun;
    }
  }

  shell::SessionOptions options;
  options.modulePath = modulePath;
  options.echo = echo;
  if (!prefsPath.empty()) {
    options.prefsPath = prefsPath;
  } else {
    options.prefsPath = shell::DefaultPrefsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  }

  const bool interactive = !serve && script.empty() && ::isatty(STDIN_FILENO) != 0;
  std::unique_ptr<shell::LineReader> reader = interactive      ? shell::LineReader::Interactive("ellipse> ")
                                              : script.empty() ? shell::LineReader::FromStream(std::cin)
                                                               : shell::LineReader::FromStream(file);

  shell::Session session(std::move(options), std::cout, std::cerr);
  if (!session.Start()) {
    return kExitCannotRun;
  }
  if (interactive) {
    std::cout << "ellipse-shell: the module is loaded; help lists the commands.\n";
  }
  int lineNumber = 0;
  // Serving reads standard input itself, while it serves.
  while (!session.Finished() && (!serve || !script.empty())) {
    std::optional<std::string> line = reader->Next();
    if (!line) {
      break;
    }
    session.RunLine(*line, ++lineNumber);
    std::cout.flush();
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
  const bool stopped = session.Stop();
  return !stopped || session.AnyLineFailed() ? kExitLineFailed : kExitOk;
}
