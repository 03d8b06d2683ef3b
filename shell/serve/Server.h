// SPDX-License-Identifier: Apache-2.0
// `ellipse-shell --serve`: the property bar and the drawing as a page in the browser, on loopback.
#pragma once

#include <string_view>

namespace shell {
class Session;
}

namespace shell::serve {

/// The port that asks the system for a free one.
inline constexpr int kAnyPort = 0;
/// The highest TCP port.
inline constexpr int kMaxPort = 65535;

struct ServeOptions {
  int port = kAnyPort;
  /// Run the lines arriving on standard input while serving, as the shell would.
  bool readInput = true;
};

/// Serves the page for `session` on 127.0.0.1 until SIGINT, SIGTERM, SIGHUP or a `quit` from
/// standard input, printing "serving on http://127.0.0.1:PORT/?token=SECRET" once it listens: the
/// API and the event stream answer only requests that carry the secret of this start. False, with
/// the reason on standard error, when it could not listen.
bool Serve(Session& session, const ServeOptions& options);

/// Whether a request's Host header names this server (127.0.0.1 or localhost on `port`), so that
/// a name rebound to loopback by a foreign site is refused.
bool IsOwnHost(std::string_view host, int port);
/// Whether a request's Origin is this server's own page; a foreign site's requests carry theirs.
bool IsOwnOrigin(std::string_view origin, int port);

}  // namespace shell::serve
