// SPDX-License-Identifier: Apache-2.0
// The HTTP server of `--serve`: the page's assets, its JSON requests, the live event stream, signals.
#include "Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "Api.h"
#include "Connections.h"
#include "EventHub.h"
#include "LineReader.h"
#include "Session.h"
#include "Text.h"
#include "WebAssets.h"

namespace shell::serve {
namespace {

using nlohmann::json;

constexpr const char* kLoopback = "127.0.0.1";

// Why the port cannot be listened on, asked of the system by binding it as the server does: the
// server's own failure says no more than that it failed.
std::string WhyNotListening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return std::strerror(errno);
  }
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, kLoopback, &address.sin_addr);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  ::close(fd);
  if (bound == 0) {
    return "the system refused it";
  }
  if (error == EADDRINUSE) {
    return "port " + std::to_string(port) + " is in use by another program (--port 0 picks a free one)";
  }
  if (error == EACCES) {
    return "port " + std::to_string(port) + " needs privileges this user lacks (choose one above 1023)";
  }
  return std::strerror(error);
}
// How often an idle event stream is probed, so that a closed tab frees its worker soon.
constexpr auto kProbeInterval = std::chrono::seconds(1);
constexpr std::size_t kMaxBody = 64 * 1024;
// More ranges than a reader of a file asks for at once are ignored.
constexpr std::size_t kMaxRanges = 4;

bool IsUtf8(const std::string& text) { return Narrow(Widen(text)) == text; }

// The media type alone, without parameters, in lower case: "application/json; charset=utf-8"
// is JSON, "application/jsonx" is not.
std::string MediaType(const std::string& contentType) {
  std::string type = contentType.substr(0, contentType.find(';'));
  const std::size_t first = type.find_first_not_of(" \t");
  const std::size_t last = type.find_last_not_of(" \t");
  type = first == std::string::npos ? std::string() : type.substr(first, last - first + 1);
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The secret of one start, 128 bits from the system's random source as 32 hexadecimal digits;
// nothing when the system gave none.
std::optional<std::string> MakeSecret() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// Whether `given` is `secret`, in a time that does not depend on where they first differ. Their
// length is no secret: every secret has 32 digits.
bool SameSecret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) {
    return false;
  }
  unsigned char differ = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
  }
  return differ == 0;
}

// The cookie that carries the secret, named after the port: cookies do not tell ports apart, and a
// second shell on another port must not overwrite the first one's.
std::string CookieName(int port) { return "ellipse-shell-" + std::to_string(port); }

// Whether a request carries this start's secret, in its cookie or as "Authorization: Bearer".
bool HasSecret(const httplib::Request& request, int port, const std::string& secret) {
  constexpr std::string_view kBearer = "Bearer ";
  const std::string authorization = request.get_header_value("Authorization");
  bool found =
      authorization.starts_with(kBearer) && SameSecret(std::string_view(authorization).substr(kBearer.size()), secret);
  const std::string name = CookieName(port) + "=";
  for (std::size_t i = 0; i < request.get_header_value_count("Cookie"); ++i) {
    const std::string cookies = request.get_header_value("Cookie", i);
    for (std::size_t from = 0; from < cookies.size();) {
      const std::size_t end = std::min(cookies.find(';', from), cookies.size());
      std::string_view cookie = std::string_view(cookies).substr(from, end - from);
      cookie.remove_prefix(std::min(cookie.find_first_not_of(' '), cookie.size()));
      if (cookie.starts_with(name) && SameSecret(cookie.substr(name.size()), secret)) {
        found = true;
      }
      from = end + 1;
    }
  }
  return found;
}

// The page is served on loopback only, where sending a scene as it is takes less time than
// compressing it at any level (measured in docs/benchmarks.md); the library compresses every
// response whose type is exactly "application/json", so the charset keeps it out.
constexpr const char* kJsonType = "application/json; charset=utf-8";

void SendJson(httplib::Response& response, const Reply& reply) {
  response.status = reply.status;
  response.set_content(PageText(reply.body), kJsonType);
}

void Refuse(httplib::Response& response, int status, const std::string& why) {
  SendJson(response, Reply{status, json{{"error", why}}});
}

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t from = 0;
  while (from <= list.size() && !list.empty()) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    names.push_back(list.substr(from, comma - from));
    from = comma + 1;
  }
  return names;
}

// Lines typed or piped to the shell while it serves, each run like a script's. A pipe wakes the
// reader when the server stops, so that it can be joined rather than left blocked in read.
class InputReader {
 public:
  InputReader() {
    if (::pipe(m_Wake) != 0) {
      m_Wake[0] = m_Wake[1] = -1;
    }
  }
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;
  ~InputReader() {
    for (int fd : m_Wake) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  /// Calls `line` for each line until end of input or `Wake`; why reading stopped short, if it did.
  template <typename OnLine>
  std::optional<std::string> Run(OnLine line) {
    // The same reader as a script's, so that one line limit holds for every input.
    const std::unique_ptr<LineReader> reader = LineReader::FromDescriptor(STDIN_FILENO, "<stdin>", m_Wake[0]);
    while (const std::optional<std::string_view> next = reader->Next()) {
      if (!line(*next)) {
        return std::nullopt;
      }
    }
    return reader->Failure();
  }

  void Wake() {
    if (m_Wake[1] >= 0) {
      const char byte = 0;
      [[maybe_unused]] const ssize_t ignored = ::write(m_Wake[1], &byte, 1);
    }
  }

 private:
  int m_Wake[2] = {-1, -1};
};

}  // namespace

bool IsOwnHost(std::string_view host, int port) {
  const std::string lower = Lower(host);
  const std::string suffix = ":" + std::to_string(port);
  return lower == kLoopback + suffix || lower == "localhost" + suffix;
}

bool IsOwnOrigin(std::string_view origin, int port) {
  const std::string lower = Lower(origin);
  return lower.starts_with("http://") && IsOwnHost(std::string_view(lower).substr(7), port);
}

namespace {

// Signals are taken by one thread with sigwait, never by a handler in the middle of the module:
// they are blocked before any thread starts, so every thread inherits the mask. The mask blocked.
sigset_t BlockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A closed terminal or session is a stop like the others, not an end in the middle of a save.
  sigaddset(&stopSignals, SIGHUP);
  sigaddset(&stopSignals, SIGUSR1);  // our own: input asked to quit, or the listener ended
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A closed page's socket must not end the process; reading the terminal from the background
  // must end the input rather than stop the server.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGTTIN, SIG_IGN);
  return stopSignals;
}

// What every route shares while the server runs.
struct Served {
  explicit Served(Session& session) : session(session), api(session) {}

  Session& session;
  // One mutex serialises every use of the session, its module and the stand-in host, which are
  // single-threaded: each request's worker and the input reader hold it for the whole operation.
  std::mutex sessionMutex;
  Api api;
  EventHub hub{std::random_device{}()};
  GuardedServer server{ConnectionLimits{}};
  int port = 0;
  /// Of this start: every request of the API and the event stream carries it.
  std::string secret;
};

void SetTransport(GuardedServer& server) {
  // Answers of every kind, errors of the library's own too, are neither sniffed nor cached.
  server.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});
  server.set_payload_max_length(kMaxBody);
  // A change is often one small write on the event stream; without this the kernel holds it back
  // waiting for the page's acknowledgement of the last one, up to 40 ms and more on loopback.
  server.set_tcp_nodelay(true);
  // The library's default shares the port (SO_REUSEPORT) with any other server of the same user,
  // which would split the page's requests between two shells; a port in use must be an error.
  server.set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

// Why a request is refused before any route sees it, if it is.
std::optional<std::pair<int, std::string>> Guard(const httplib::Request& request, int port, const std::string& secret) {
  if (!IsOwnHost(request.get_header_value("Host"), port)) {
    return std::pair{403, "refused: the Host header does not name this server"};
  }
  if (request.has_header("Origin") && !IsOwnOrigin(request.get_header_value("Origin"), port)) {
    return std::pair{403, "refused: a request from another origin"};
  }
  // Two lengths that differ are how a request is smuggled past a proxy; there is no right one.
  for (std::size_t i = 1; i < request.get_header_value_count("Content-Length"); ++i) {
    if (request.get_header_value("Content-Length", i) != request.get_header_value("Content-Length", 0)) {
      return std::pair{400, "refused: Content-Length is given twice, with different values"};
    }
  }
  if (request.method == "POST" && MediaType(request.get_header_value("Content-Type")) != "application/json") {
    return std::pair{415, "a request's body is JSON (Content-Type: application/json)"};
  }
  for (const auto& [name, value] : request.params) {
    if (!IsUtf8(name) || !IsUtf8(value)) {
      return std::pair{400, "the query is not UTF-8"};
    }
  }
  // Any local user or process can reach the port; only who was shown the address can use the API.
  if (request.path.starts_with("/api/") && !HasSecret(request, port, secret)) {
    return std::pair{403,
                     "refused: the request does not carry this server's secret; open the address that "
                     "ellipse-shell printed"};
  }
  return std::nullopt;
}

// The size of the page's file at `path`, if it is one.
std::optional<std::size_t> AssetSize(const std::string& path) {
  const auto* end = kWebAssets + kWebAssetCount;
  const auto* found = std::find_if(kWebAssets, end, [&path](const WebAsset& asset) { return path == asset.path; });
  return found != end ? std::optional<std::size_t>(found->size) : std::nullopt;
}

// Whether the library may cut the answer of `size` bytes into `ranges`: a few that do not
// overlap. Each range would be a copy of its bytes, so that one request of many overlapping
// ranges would be answered with many times the file.
bool FewRangesApart(const httplib::Ranges& ranges, std::size_t size) {
  if (ranges.size() > kMaxRanges) {
    return false;
  }
  const auto last = static_cast<ssize_t>(size) - 1;
  std::vector<std::pair<ssize_t, ssize_t>> spans;
  for (const auto& [first, final] : ranges) {
    // (first, -1) runs to the end, (-1, n) is the last n bytes.
    spans.emplace_back(first < 0 ? std::max<ssize_t>(0, last + 1 - final) : first,
                       first < 0 || final < 0 ? last : std::min(final, last));
  }
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first <= spans[i - 1].second) {
      return false;
    }
  }
  return true;
}

void AddRequestGuards(GuardedServer& server, const int& port, const std::string& secret) {
  server.set_pre_routing_handler([&port, &secret](const httplib::Request& request, httplib::Response& response) {
    GuardedServer::HeadersRead();
    if (const auto refusal = Guard(request, port, secret)) {
      Refuse(response, refusal->first, refusal->second);
      return httplib::Server::HandlerResponse::Handled;
    }
    // Ranges are served of the page's files only, a few apart; any other Range is ignored, as a
    // server may, and the whole answer sent once. The library applies the ranges it parsed to
    // whatever a route answers, so they are dropped here, from the worker's own request object
    // that the library hands over as const.
    const std::optional<std::size_t> size = AssetSize(request.path);
    if (!request.ranges.empty() && (!size || !FewRangesApart(request.ranges, *size))) {
      const_cast<httplib::Request&>(request).ranges.clear();
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
    std::string why = "internal error";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      why += std::string(": ") + e.what();
    } catch (...) {
    }
    Refuse(response, 500, why);
  });
}

// The printed address carries the secret; the page trades it for a cookie that scripts cannot
// read and that no other site's request carries, and is sent on to the address without it, so
// that it stays out of the history and of what the page shows. Whether it was answered so.
bool TradeSecret(const httplib::Request& request, httplib::Response& response, int port, const std::string& secret) {
  if (!request.has_param("token")) {
    return false;
  }
  if (!SameSecret(request.get_param_value("token"), secret)) {
    Refuse(response, 403, "refused: the address carries another secret than this server's");
    return true;
  }
  response.set_header("Set-Cookie", CookieName(port) + "=" + secret + "; HttpOnly; SameSite=Strict; Path=/");
  // The page's one other parameter, the flag that loads its test hooks, goes on with it.
  response.set_redirect(request.has_param("test") ? "/?test" : "/", 303);
  return true;
}

void AddAssetRoutes(GuardedServer& server, const int& port, const std::string& secret) {
  for (std::size_t i = 0; i < kWebAssetCount; ++i) {
    const WebAsset& asset = kWebAssets[i];
    std::string pattern;
    for (const char c : std::string_view(asset.path)) {
      pattern += c == '.' ? std::string("\\.") : std::string(1, c);
    }
    server.Get(pattern, [&asset, &port, &secret](const httplib::Request& request, httplib::Response& response) {
      if (TradeSecret(request, response, port, secret)) {
        return;
      }
      response.set_header("Content-Security-Policy",
                          "default-src 'self'; img-src 'self' data:; style-src 'self'; frame-ancestors 'none'");
      response.set_content(reinterpret_cast<const char*>(asset.data), asset.size, asset.type);
    });
  }
}

void AddReadRoutes(Served& served) {
  served.server.Get("/api/state", [&served](const httplib::Request& request, httplib::Response& response) {
    std::optional<std::vector<std::string>> names;
    if (request.has_param("names")) {
      names = SplitNames(request.get_param_value("names"));
    }
    std::lock_guard lock(served.sessionMutex);
    Reply reply = served.api.State(names);
    // The events a page must follow start after the state it read.
    if (reply.status == 200) {
      reply.body["seq"] = served.hub.Last();
    }
    SendJson(response, reply);
  });

  served.server.Get("/api/scene", [&served](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(served.sessionMutex);
    Reply reply = served.api.Scene();
    if (reply.status == 200) {
      reply.body["seq"] = served.hub.Last();
      reply.body["epoch"] = served.hub.Epoch();
    }
    SendJson(response, reply);
  });
}

// The request's body into `*body`, as it comes, whatever its framing: a chunked body is held to
// the same limit as one with a length, where the library would read it whole. False when it did
// not come whole; `*body` is then longer than kMaxBody if that is why.
bool ReadBody(const httplib::ContentReader& content, std::string* body) {
  return content([body](const char* data, std::size_t length) {
    if (body->size() + length > kMaxBody) {
      body->resize(kMaxBody + 1);
      return false;
    }
    body->append(data, length);
    return true;
  });
}

void AddWriteRoute(Served& served) {
  served.server.Post(R"(/api/(\w+))", [&served](const httplib::Request& request, httplib::Response& response,
                                                const httplib::ContentReader& content) {
    std::string body;
    if (!ReadBody(content, &body)) {
      // The rest of the body is not read: the connection only closes. The library says so itself
      // when the client asked.
      if (request.get_header_value("Connection") != "close") {
        response.set_header("Connection", "close");
      }
      if (body.size() > kMaxBody) {
        Refuse(response, 413, "refused: a request's body is at most " + std::to_string(kMaxBody) + " bytes");
      }
      return;
    }
    const std::string action = request.matches[1];
    std::lock_guard lock(served.sessionMutex);
    Reply reply = served.api.Post(action, body);
    json event = served.api.TakeChange(false);
    std::string what = action;
    if (body.size() < 256) {
      what += " " + body;
    }
    event["source"] = "page";
    event["what"] = what;
    reply.body["notified"] = event["names"];
    const json& doc = event["document"];
    // A refused request may still have changed something on its way (a write the module took in
    // part); one that changed nothing is not worth a revision.
    const bool changed =
        !event["names"].empty() || (doc.is_object() && (doc.contains("full") || doc.contains("nodes") ||
                                                        doc.contains("places") || doc.contains("selection")));
    if (reply.status == 200 || changed) {
      reply.body["seq"] = served.hub.Publish(std::move(event));
    }
    SendJson(response, reply);
  });
}

// The revision a page's stream starts after: the one it names, else the last; why not, if it
// names none that can be read.
std::optional<std::string> StreamStart(const httplib::Request& request, EventHub& hub, std::uint64_t* seen) {
  *seen = hub.Last();
  // The browser reconnects by itself with the last revision it had as Last-Event-ID, which is
  // newer than the `after` of the address it first opened.
  const std::string after = request.has_header("Last-Event-ID") ? request.get_header_value("Last-Event-ID")
                            : request.has_param("after")        ? request.get_param_value("after")
                                                                : std::string();
  if (!after.empty()) {
    try {
      *seen = std::min<std::uint64_t>(std::stoull(after), *seen);
    } catch (const std::exception&) {
      return "after takes an event number";
    }
  }
  return std::nullopt;
}

void AddEventRoute(Served& served) {
  served.server.Get("/api/events", [&served](const httplib::Request& request, httplib::Response& response) {
    EventHub& hub = served.hub;
    // Each stream holds a worker for as long as its tab is open; past the limit, a tab is told.
    std::shared_ptr<void> place = served.server.TryOpenEventStream();
    if (!place) {
      response.set_header("Retry-After", "5");
      Refuse(response, 503,
             "refused: " + std::to_string(served.server.Limits().eventStreams) +
                 " event streams are open already; close another tab of this page");
      return;
    }
    auto seen = std::make_shared<std::uint64_t>(0);
    if (const std::optional<std::string> why = StreamStart(request, hub, seen.get())) {
      Refuse(response, 400, *why);
      return;
    }
    response.set_chunked_content_provider(
        "text/event-stream", [&hub, seen, place](std::size_t, httplib::DataSink& sink) {
          if (hub.Stopped()) {
            sink.done();
            return true;
          }
          const std::vector<std::shared_ptr<const std::string>> texts = hub.Next(seen.get(), kProbeInterval);
          if (texts.empty()) {
            return sink.write(":\n\n", 3);
          }
          for (const std::shared_ptr<const std::string>& text : texts) {
            if (!sink.write(text->data(), text->size())) {
              return false;
            }
          }
          return true;
        });
  });
}

// Binds loopback, the port into `*port`; false, with the reason on standard error, when it cannot.
bool Bind(GuardedServer& server, const ServeOptions& options, int* port) {
  *port = options.port == kAnyPort ? server.bind_to_any_port(kLoopback)
                                   : (server.bind_to_port(kLoopback, options.port) ? options.port : -1);
  if (*port <= 0) {
    std::cerr << std::string("error: cannot listen on ") + kLoopback + ":" + std::to_string(options.port) + ": " +
                     WhyNotListening(options.port) + "\n";
    return false;
  }
  server.WidenBacklog();
  return true;
}

// Standard input's lines, each run as the shell would and published as the shell's change.
std::thread StartInputReader(Served& served, InputReader& input, pthread_t mainThread) {
  return std::thread([&served, &input, mainThread] {
    const std::optional<std::string> failure = input.Run([&](std::string_view line) {
      std::lock_guard lock(served.sessionMutex);
      const std::optional<int> document = served.api.RunLine(line);
      // A line may change what no notification covers (a reload makes a new bar): pages get
      // every value of the bar after one. The page labels the line with the document it acted
      // on, which need not be the one it shows.
      json event = served.api.TakeChange(true);
      event["source"] = "shell";
      event["what"] = line;
      event["actedOn"] = document ? json(*document) : json(nullptr);
      served.hub.Publish(std::move(event));
      if (served.session.Finished()) {
        ::pthread_kill(mainThread, SIGUSR1);
        return false;
      }
      return true;
    });
    if (failure) {
      // The page goes on; only standard input is over.
      std::lock_guard lock(served.sessionMutex);
      served.session.Report("error", *failure + "; no more lines are read from it");
    }
  });
}

void WaitForStop(const sigset_t& stopSignals) {
  int received = 0;
  sigwait(&stopSignals, &received);
  if (received != SIGUSR1) {
    const char* why = received == SIGINT ? "interrupted" : received == SIGHUP ? "hung up" : "terminated";
    std::cerr << "ellipse-shell: " << why << ", stopping\n";
  }
}

}  // namespace

bool Serve(Session& session, const ServeOptions& options) {
  const sigset_t stopSignals = BlockStopSignals();
  Served served(session);
  if (std::optional<std::string> secret = MakeSecret()) {
    served.secret = std::move(*secret);
  } else {
    std::cerr << "error: cannot make the page's secret: " << std::strerror(errno) << "\n";
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    return false;
  }
  GuardedServer& server = served.server;
  SetTransport(server);
  AddRequestGuards(server, served.port, served.secret);
  AddAssetRoutes(server, served.port, served.secret);
  AddReadRoutes(served);
  AddWriteRoute(served);
  AddEventRoute(served);
  if (!Bind(server, options, &served.port)) {
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    return false;
  }
  // The one place the secret is written: the address for the user to open.
  std::cout << "serving on http://" << kLoopback << ":" << served.port << "/?token=" << served.secret << std::endl;

  const pthread_t mainThread = ::pthread_self();
  std::atomic<bool> listenerDone{false};
  std::thread listener([&] {
    server.listen_after_bind();
    listenerDone = true;
    ::pthread_kill(mainThread, SIGUSR1);
  });
  InputReader input;
  std::thread reader;
  if (options.readInput) {
    reader = StartInputReader(served, input, mainThread);
  }

  WaitForStop(stopSignals);
  served.hub.Stop();
  // The library's stop ends only a server that runs, and must be asked once: the listener may not
  // have started when the signal came.
  while (!server.is_running() && !listenerDone) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!listenerDone) {
    server.Shutdown();
  }
  listener.join();
  input.Wake();
  if (reader.joinable()) {
    reader.join();
  }
  // The signals stay blocked: a second Ctrl-C must not cut short the unloading and saving that
  // follow, and our own SIGUSR1 may still be pending.
  return true;
}

}  // namespace shell::serve
