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

  /// Every stream and as many requests besides can be served at once.
  [[nodiscard]] std::size_t Workers() const { return eventStreams + requestWorkers; }
};

/// An httplib server whose connections keep to `ConnectionLimits`: a request that is late is
/// answered 408 and closed, a connection beyond the waiting room is answered 503 and closed, and
/// `Shutdown` ends every connection within a fraction of a second.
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

  /// Ends every connection, then stops listening. Safe from any thread.
  void Shutdown();

  [[nodiscard]] bool Stopping() const { return m_bStopping.load(); }

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits m_Limits;
  std::atomic<bool> m_bStopping{false};
  std::atomic<std::size_t> m_nStreams{0};
};

}  // namespace shell::serve
