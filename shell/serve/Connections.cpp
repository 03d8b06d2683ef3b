// SPDX-License-Identifier: Apache-2.0
// Connections with deadlines: httplib's request handling on a stream of our own, whose reads end
// at the request's deadline and whose waits end at a stop, and a worker pool with a waiting room.
#include "Connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace shell::serve {
namespace {

using Clock = std::chrono::steady_clock;

// The longest a blocked read or write waits before it looks whether the server is stopping.
constexpr auto kSlice = std::chrono::milliseconds(100);

// Why the connection this thread is given is refused: set on the thread that refuses the
// connections for which no worker or waiting place was left, or that waited too long for one.
enum class Refusal { kNone, kNoRoom, kWaitedTooLong };
thread_local Refusal t_Refusal = Refusal::kNone;

std::string Response(int status, const char* reason, const std::string& error) {
  const std::string body = R"({"error":")" + error + "\"}";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
         "Connection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sends what fits at once and closes; whatever the client sent is read first, so that closing
// with unread data does not reset the connection before the client sees the answer.
void AnswerAndClose(socket_t sock, const std::string& text) {
  [[maybe_unused]] const ssize_t sent = ::send(sock, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(sock, SHUT_WR);
  char sink[4096];
  while (::recv(sock, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
  ::close(sock);
}

std::string Address(const sockaddr_storage& address, int* port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    *port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    *port = ntohs(v6.sin6_port);
  }
  return text;
}

// One connection's socket as httplib reads and writes it, with the current request's deadline.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(socket_t sock, const GuardedServer& server) : m_Sock(sock), m_Server(server) {}

  /// Waits for the next request's first byte, at most the idle time; false when none came. While
  /// connections wait for a worker, a kept-alive one with no request gives its worker up at once.
  bool WaitForRequest(bool first) {
    if (m_Begin < m_End) {
      return true;
    }
    const auto giveUp = Clock::now() + m_Server.Limits().idleTime;
    while (!m_Server.Stopping()) {
      const bool yield = !first && m_Server.Crowded();
      const auto left = giveUp - Clock::now();
      if (left <= Clock::duration::zero()) {
        return false;
      }
      const int ready = Poll(POLLIN, yield ? Clock::duration::zero() : std::min<Clock::duration>(left, kSlice));
      if (ready != 0) {
        return ready > 0;
      }
      if (yield) {
        return false;
      }
    }
    return false;
  }

  void StartRequest() {
    m_Started = Clock::now();
    m_Deadline = m_Started + m_Server.Limits().headerTime;
    m_bHeadersIn = false;
    m_bAnswered = false;
    m_nHeaderBytes = 0;
    m_nHeaderLines = 0;
    m_nLineBytes = 0;
  }

  void HeadersRead() {
    m_Deadline = m_Started + m_Server.Limits().requestTime;
    m_bHeadersIn = true;
  }

  /// Whether the connection was given its last answer (408, 431) by the stream itself.
  [[nodiscard]] bool Answered() const { return m_bLate; }

  bool is_readable() const override { return m_Begin < m_End || Poll(POLLIN, {}) > 0; }

  bool is_writable() const override {
    const auto giveUp = Clock::now() + m_Server.Limits().stallTime;
    while (!m_Server.Stopping() && Clock::now() < giveUp) {
      const int ready = Poll(POLLOUT, kSlice);
      if (ready != 0) {
        return ready > 0;
      }
    }
    return false;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (m_Begin == m_End) {
      const ssize_t got = Fill();
      if (got <= 0) {
        return got;
      }
    }
    const std::size_t n = std::min(size, m_End - m_Begin);
    std::memcpy(ptr, m_Buffer + m_Begin, n);
    m_Begin += n;
    // The library keeps every header line it reads: what a request may send before its headers
    // end is bounded here.
    if (!m_bHeadersIn && !CountHeaderBytes(ptr, n)) {
      TooLarge();
      return -1;
    }
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (m_bLate) {
      return -1;
    }
    m_bAnswered = true;
    const auto giveUp = Clock::now() + m_Server.Limits().stallTime;
    while (!m_Server.Stopping() && Clock::now() < giveUp) {
      const int ready = Poll(POLLOUT, kSlice);
      if (ready < 0) {
        return -1;
      }
      if (ready == 0) {
        continue;
      }
      const ssize_t sent = ::send(m_Sock, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent >= 0) {
        return sent;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return -1;
      }
    }
    return -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    port = 0;
    ip = ::getpeername(m_Sock, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? Address(address, &port) : "";
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    port = 0;
    ip = ::getsockname(m_Sock, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? Address(address, &port) : "";
  }

  socket_t socket() const override { return m_Sock; }

 private:
  // >0 ready, 0 not within `wait`, <0 the connection failed or was closed.
  int Poll(short events, Clock::duration wait) const {
    pollfd fd{m_Sock, events, 0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
    const int ready = ::poll(&fd, 1, static_cast<int>(std::max<long long>(ms, 0)));
    if (ready < 0) {
      return errno == EINTR ? 0 : -1;
    }
    if (ready > 0 && (fd.revents & (POLLERR | POLLNVAL)) != 0) {
      return -1;
    }
    return ready;
  }

  ssize_t Fill() {
    auto stalled = Clock::now() + m_Server.Limits().stallTime;
    while (!m_Server.Stopping()) {
      const auto now = Clock::now();
      if (m_Deadline && now >= *m_Deadline) {
        Late(m_bHeadersIn ? m_Server.Limits().requestTime : m_Server.Limits().headerTime, false);
        return -1;
      }
      if (!m_bHeadersIn && m_Server.Crowded() && now >= m_Started + m_Server.Limits().crowdedHeaderTime) {
        Late(m_Server.Limits().crowdedHeaderTime, true);
        return -1;
      }
      if (now >= stalled) {
        return -1;
      }
      auto wait = std::min<Clock::duration>(kSlice, stalled - now);
      if (m_Deadline) {
        wait = std::min<Clock::duration>(wait, *m_Deadline - now);
      }
      const int ready = Poll(POLLIN, wait);
      if (ready < 0) {
        return -1;
      }
      if (ready == 0) {
        continue;
      }
      const ssize_t got = ::recv(m_Sock, m_Buffer, sizeof m_Buffer, MSG_DONTWAIT);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        continue;
      }
      if (got <= 0) {
        return got;
      }
      m_Begin = 0;
      m_End = static_cast<std::size_t>(got);
      return got;
    }
    return -1;
  }

  // Whether the request's line and headers are still within their limits with `n` more bytes.
  bool CountHeaderBytes(const char* bytes, std::size_t n) {
    const ConnectionLimits& limits = m_Server.Limits();
    m_nHeaderBytes += n;
    for (const char* c = bytes; c != bytes + n; ++c) {
      ++m_nLineBytes;
      if (*c == '\n') {
        ++m_nHeaderLines;
        m_nLineBytes = 0;
      }
      if (m_nLineBytes > limits.headerLineBytes) {
        return false;
      }
    }
    return m_nHeaderBytes <= limits.headerBytes && m_nHeaderLines <= limits.headerLines;
  }

  // A request that did not arrive in time is told so, once, before the connection closes.
  void Late(std::chrono::milliseconds limit, bool crowded) {
    FinalAnswer(Response(408, "Request Timeout",
                         std::string("refused: a request must send ") +
                             (m_bHeadersIn ? "the whole request" : "its headers") + " within " +
                             std::to_string(limit.count()) + " ms" +
                             (crowded ? " while other connections wait for a worker" : "")));
  }

  void TooLarge() {
    FinalAnswer(Response(431, "Request Header Fields Too Large",
                         "refused: a request's line and headers are at most " +
                             std::to_string(m_Server.Limits().headerBytes) + " bytes in " +
                             std::to_string(m_Server.Limits().headerLines) + " lines of at most " +
                             std::to_string(m_Server.Limits().headerLineBytes) + " bytes"));
  }

  // After this the connection only closes: what httplib makes of the request it could not read
  // is no answer for the client.
  void FinalAnswer(const std::string& text) {
    if (m_bAnswered) {
      return;
    }
    m_bAnswered = true;
    m_bLate = true;
    [[maybe_unused]] const ssize_t sent = ::send(m_Sock, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }

  socket_t m_Sock;
  const GuardedServer& m_Server;
  char m_Buffer[4096]{};
  std::size_t m_Begin = 0;
  std::size_t m_End = 0;
  Clock::time_point m_Started{};
  std::optional<Clock::time_point> m_Deadline;
  bool m_bHeadersIn = false;
  bool m_bAnswered = false;
  bool m_bLate = false;
  std::size_t m_nHeaderBytes = 0;
  std::size_t m_nHeaderLines = 0;
  std::size_t m_nLineBytes = 0;
};

thread_local DeadlineStream* t_Current = nullptr;

// A fixed set of workers with a bounded waiting room; what finds no room, or waits in it longer
// than it may, goes to one more thread that only refuses.
class WorkerPool final : public httplib::TaskQueue {
 public:
  WorkerPool(const ConnectionLimits& limits, std::atomic<std::size_t>& waiting)
      : m_nRoom(limits.waiting), m_WaitingTime(limits.waitingTime), m_nWaiting(waiting) {
    for (std::size_t i = 0; i < limits.Workers(); ++i) {
      m_Threads.emplace_back([this] { Work(); });
    }
    m_Threads.emplace_back([this] { Refuse(); });
  }

  void enqueue(std::function<void()> fn) override {
    bool refused = false;
    {
      std::lock_guard lock(m_Mutex);
      if (m_Jobs.size() < m_nRoom) {
        m_Jobs.push_back({std::move(fn), Clock::now(), Refusal::kNone});
        m_nWaiting = m_Jobs.size();
      } else {
        m_Refusals.push_back({std::move(fn), Clock::now(), Refusal::kNoRoom});
        refused = true;
      }
    }
    // One thread takes it: waking every worker for each connection would only have the rest
    // find the queue empty again.
    (refused ? m_RefusalReady : m_JobReady).notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(m_Mutex);
      m_bShutdown = true;
    }
    m_JobReady.notify_all();
    m_RefusalReady.notify_all();
    for (std::thread& thread : m_Threads) {
      thread.join();
    }
  }

 private:
  struct Job {
    std::function<void()> run;
    Clock::time_point queued;
    Refusal refusal;
  };

  void Work() {
    while (true) {
      Job job;
      {
        std::unique_lock lock(m_Mutex);
        m_JobReady.wait(lock, [&] { return m_bShutdown || !m_Jobs.empty(); });
        if (m_Jobs.empty()) {
          return;
        }
        job = std::move(m_Jobs.front());
        m_Jobs.pop_front();
        m_nWaiting = m_Jobs.size();
      }
      job.run();
    }
  }

  // Refuses what found no room at once, and what waited past the waiting time as soon as it has:
  // a client is told why within about that time rather than left waiting for a worker.
  void Refuse() {
    while (true) {
      Job job;
      {
        std::unique_lock lock(m_Mutex);
        m_RefusalReady.wait_for(lock, kSlice, [&] { return m_bShutdown || !m_Refusals.empty(); });
        const auto late = Clock::now() - m_WaitingTime;
        while (!m_Jobs.empty() && m_Jobs.front().queued <= late) {
          m_Refusals.push_back(std::move(m_Jobs.front()));
          m_Refusals.back().refusal = Refusal::kWaitedTooLong;
          m_Jobs.pop_front();
        }
        m_nWaiting = m_Jobs.size();
        if (m_Refusals.empty()) {
          if (m_bShutdown) {
            return;
          }
          continue;
        }
        job = std::move(m_Refusals.front());
        m_Refusals.pop_front();
      }
      t_Refusal = job.refusal;
      job.run();
      t_Refusal = Refusal::kNone;
    }
  }

  const std::size_t m_nRoom;
  const std::chrono::milliseconds m_WaitingTime;
  std::atomic<std::size_t>& m_nWaiting;
  std::mutex m_Mutex;
  // A job waits, for the workers; a refusal, for the refusing thread.
  std::condition_variable m_JobReady;
  std::condition_variable m_RefusalReady;
  std::deque<Job> m_Jobs;
  std::deque<Job> m_Refusals;
  bool m_bShutdown = false;
  std::vector<std::thread> m_Threads;
};

}  // namespace

GuardedServer::GuardedServer(const ConnectionLimits& limits) : m_Limits(limits) {
  new_task_queue = [this] { return new WorkerPool(m_Limits, m_nWaiting); };
  // Only for the Keep-Alive header it writes; the wait itself is ours.
  set_keep_alive_timeout(
      std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(m_Limits.idleTime).count()));
}

std::shared_ptr<void> GuardedServer::TryOpenEventStream() {
  std::size_t open = m_nStreams.load();
  do {
    if (open >= m_Limits.eventStreams) {
      return nullptr;
    }
  } while (!m_nStreams.compare_exchange_weak(open, open + 1));
  return std::shared_ptr<void>(static_cast<void*>(this), [this](void*) { --m_nStreams; });
}

void GuardedServer::HeadersRead() {
  if (t_Current != nullptr) {
    t_Current->HeadersRead();
  }
}

void GuardedServer::WidenBacklog() {
  if (svr_sock_ != INVALID_SOCKET) {
    ::listen(svr_sock_, static_cast<int>(std::min<std::size_t>(m_Limits.waiting, SOMAXCONN)));
  }
}

void GuardedServer::Shutdown() {
  if (!m_bStopping.exchange(true)) {
    stop();
  }
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  if (t_Refusal != Refusal::kNone || m_bStopping) {
    std::string why;
    if (m_bStopping) {
      why = "refused: the server is stopping";
    } else if (t_Refusal == Refusal::kNoRoom) {
      why = "refused: the server has " + std::to_string(m_Limits.Workers()) + " connections busy and " +
            std::to_string(m_Limits.waiting) + " waiting; try again";
    } else {
      why = "refused: no worker was free within " + std::to_string(m_Limits.waitingTime.count()) +
            " ms (connections that send their requests slowly hold them); try again";
    }
    AnswerAndClose(sock, Response(503, "Service Unavailable", why));
    return false;
  }
  DeadlineStream stream(sock, *this);
  t_Current = &stream;
  bool ok = false;
  for (std::size_t left = keep_alive_max_count_; left > 0 && !m_bStopping && svr_sock_ != INVALID_SOCKET; --left) {
    if (!stream.WaitForRequest(left == keep_alive_max_count_)) {
      break;
    }
    stream.StartRequest();
    bool closed = false;
    ok = process_request(stream, left == 1, closed, nullptr);
    if (!ok || closed || stream.Answered()) {
      break;
    }
  }
  t_Current = nullptr;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace shell::serve
