// SPDX-License-Identifier: Apache-2.0
// The server's connections: how long a client may take to send a request, how many event streams
// and waiting connections it may hold, and how every connection ends within a second of a stop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

#include <httplib.h>

namespace shell::serve {

struct ConnectionLimits {
  /// From a request's first byte to the end of its headers: a client that sends a header line
  /// every few seconds is cut off here rather than holding a worker for ever.
  std::chrono::milliseconds headerTime{5000};
  /// The headers' time while connections wait for a worker: a client that sends its headers
  /// slowly gives its worker up to one that is waiting.
  std::chrono::milliseconds crowdedHeaderTime{100};
  /// A request's line and headers together, in bytes and in lines; past either it is answered 431.
  std::size_t headerBytes = 32 * 1024;
  std::size_t headerLines = 100;
  /// One line of them, below the library's own limit (8192), so that a longer one is told why.
  std::size_t headerLineBytes = 8000;
  /// From a request's first byte to the end of its body.
  std::chrono::milliseconds requestTime{10000};
  /// How long a kept-alive connection waits for its next request.
  std::chrono::milliseconds idleTime{2000};
  /// How long one read or write may make no progress at all.
  std::chrono::milliseconds stallTime{5000};
  /// Open event streams (one a tab); the next one is refused with 503.
  std::size_t eventStreams = 32;
  /// Workers for everything but the event streams.
  std::size_t requestWorkers = 64;
  /// Connections accepted while every worker is busy; beyond them a connection is refused at once.
  std::size_t waiting = 256;
  /// How long an accepted connection may wait for a worker before it is refused, with why.
  std::chrono::milliseconds waitingTime{1000};

  /// Every stream and as many requests besides can be served at once.
  [[nodiscard]] std::size_t Workers() const { return eventStreams + requestWorkers; }
};

/// An httplib server whose connections keep to `ConnectionLimits`: a request that is late is
/// answered 408 and closed, one whose headers are too large 431, a connection beyond the waiting
/// room or that waited too long for a worker is answered 503 and closed, and `Shutdown` ends
/// every connection within a fraction of a second.
class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(const ConnectionLimits& limits);

  [[nodiscard]] const ConnectionLimits& Limits() const { return m_Limits; }

  /// A place for one more event stream, held as long as the returned token lives; nothing when
  /// all are taken.
  std::shared_ptr<void> TryOpenEventStream();

  /// Called from the pre-routing handler: the request's headers are in, and only its body is
  /// still to come, within the request time.
  static void HeadersRead();

  /// Once bound: lets the kernel queue as many connections as the waiting room holds, where the
  /// library asks for five, so that a burst of tabs or clients is not made to retry for seconds.
  void WidenBacklog();

  /// Ends every connection, then stops listening: the library is asked once, however often this
  /// is called. Safe from any thread, once the server runs.
  void Shutdown();

  [[nodiscard]] bool Stopping() const { return m_bStopping.load(); }
  /// Whether connections are waiting for a worker now.
  [[nodiscard]] bool Crowded() const { return m_nWaiting.load() > 0; }

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits m_Limits;
  std::atomic<bool> m_bStopping{false};
  std::atomic<std::size_t> m_nStreams{0};
  /// Connections accepted and not yet given a worker, kept by the worker pool.
  std::atomic<std::size_t> m_nWaiting{0};
};

}  // namespace shell::serve
