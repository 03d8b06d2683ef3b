// SPDX-License-Identifier: Apache-2.0
// Raw sockets to the served page.
#include "RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <regex>
#include <thread>
#include "ShellRun.h"

namespace test_support {

// Sends hand-written bytes to a server on the loopback address and splits what comes back into
// status, headers and body. A connection appends what it receives to one buffer that is not
// cleared between reads, so a later wait still sees earlier bytes. The first Exchange goes the
// whole way: it connects, sends one request that asks the server to close, reads until the close
// and parses the result. A failed connect or send ends there as an answer with status 0. The port
// and token for the second Exchange are taken from the line the shell prints.
std::string HttpAnswer::Header(const std::string& lowerName) const {
  const auto found = headers.find(lowerName);
  return found == headers.end() ? std::string() : found->second;
}

Connection::Connection(int port) {
  // SOCK_CLOEXEC keeps a program executed later from inheriting the socket and holding the
  // connection open.
  m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (m_Fd >= 0 && ::connect(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(m_Fd);
    m_Fd = -1;
  }
}

Connection::Connection(Connection&& other) noexcept : m_Fd(other.m_Fd), m_Received(std::move(other.m_Received)) {
  // The moved-from object must give up the descriptor, or its destructor would close the socket
  // under the new owner.
  other.m_Fd = -1;
}

Connection::~Connection() {
  if (m_Fd >= 0) {
    ::close(m_Fd);
  }
}

// One send may take only part of the bytes, so the loop goes on from where the last one stopped.
// Empty input sends nothing and returns whether the socket is open.
bool Connection::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (m_Fd >= 0 && done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would by default end the test process.
    const ssize_t n = ::send(m_Fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return m_Fd >= 0;
}

int Connection::ReceiveBefore(std::chrono::steady_clock::time_point giveUp) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
  if (m_Fd < 0 || left.count() <= 0) {
    return -1;
  }
  pollfd fd{m_Fd, POLLIN, 0};
  if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
    // Running out of time in poll still gives 1; the caller's next call then finds no time left
    // and returns -1.
    return 1;
  }
  char buffer[65536];
  const ssize_t n = ::recv(m_Fd, buffer, sizeof buffer, 0);
  if (n <= 0) {
    return 0;
  }
  m_Received.append(buffer, static_cast<std::size_t>(n));
  return 1;
}

std::string Connection::ReadUntilClosed(std::chrono::milliseconds timeout, bool* closed) {
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  int got = 1;
  while (got > 0) {
    got = ReceiveBefore(giveUp);
  }
  if (closed != nullptr) {
    *closed = got == 0;
  }
  return m_Received;
}

bool Connection::ReadUntil(const std::string& text, std::chrono::milliseconds timeout) {
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  while (m_Received.find(text) == std::string::npos) {
    if (ReceiveBefore(giveUp) <= 0) {
      return false;
    }
  }
  return true;
}

bool Connection::PeerClosed() {
  while (m_Fd >= 0) {
    char buffer[4096];
    const ssize_t n = ::recv(m_Fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      m_Received.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // Zero bytes is an orderly close. The three excluded errors mean only that nothing is there
    // yet; another one, such as a reset, counts as closed.
    return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }
  return true;
}

HttpAnswer ParseAnswer(const std::string& raw) {
  HttpAnswer answer;
  const std::size_t headEnd = raw.find("\r\n\r\n");
  // Without the status line or the blank line after the headers the answer stays at status 0.
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) {
    return answer;
  }
  // "HTTP/1.1 " has 9 characters, so the status digits start at index 9.
  answer.status = std::atoi(raw.c_str() + 9);
  std::size_t line = raw.find("\r\n") + 2;
  while (line < headEnd) {
    const std::size_t end = raw.find("\r\n", line);
    const std::string header = raw.substr(line, end - line);
    const std::size_t colon = header.find(':');
    if (colon != std::string::npos) {
      std::string name = header.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      const std::size_t value = header.find_first_not_of(' ', colon + 1);
      answer.headers.emplace(name, value == std::string::npos ? "" : header.substr(value));
    }
    line = end + 2;
  }
  std::string body = raw.substr(headEnd + 4);
  if (answer.Header("transfer-encoding") == "chunked") {
    std::string joined;
    std::size_t at = 0;
    while (at < body.size()) {
      const std::size_t sizeEnd = body.find("\r\n", at);
      if (sizeEnd == std::string::npos) {
        break;
      }
      const std::size_t size = std::stoul(body.substr(at, sizeEnd - at), nullptr, 16);
      if (size == 0) {
        break;
      }
      joined += body.substr(sizeEnd + 2, size);
      // Skips the size line, the data and the data's own line end. For "4\r\nWiki\r\n0\r\n\r\n"
      // the size line ends at 1, so the next size is read at 1 + 2 + 4 + 2 = 9, the "0" that ends
      // the loop.
      at = sizeEnd + 2 + size + 2;
    }
    body = joined;
  }
  answer.body = body;
  return answer;
}

HttpAnswer Exchange(int port, const std::string& method, const std::string& target, const std::string& headers,
                    const std::string& body, std::chrono::milliseconds timeout) {
  Connection connection(port);
  std::string request = method + " " + target + " HTTP/1.1\r\n";
  std::string lower = headers;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.find("host:") == std::string::npos) {
    request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  }
  // The caller's headers must end with their own line end, since the next header is appended
  // directly. Asking for a close is what lets ReadUntilClosed finish before its timeout.
  request += headers + "Connection: close\r\n";
  if (!body.empty() && lower.find("content-length:") == std::string::npos &&
      lower.find("transfer-encoding:") == std::string::npos) {
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n" + body;
  if (!connection.Send(request)) {
    return {};
  }
  return ParseAnswer(connection.ReadUntilClosed(timeout));
}

HttpAnswer Exchange(const Served& served, const std::string& method, const std::string& target,
                    const std::string& headers, const std::string& body, std::chrono::milliseconds timeout) {
  return Exchange(served.port, method, target, served.Authorization() + headers, body, timeout);
}

std::optional<Served> ServedAt(const std::string& out) {
  // The final newline is part of the pattern, so a line that has only partly arrived does not
  // match.
  static const std::regex kAddress(R"(serving on http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})\n)");
  std::smatch match;
  if (!std::regex_search(out, match, kAddress)) {
    return std::nullopt;
  }
  return Served{std::stoi(match[1]), match[2]};
}

std::optional<Served> WaitForServed(ShellProcess& shell) {
  if (!shell.WaitForOut("serving on http://")) {
    return std::nullopt;
  }
  // The rest of the line may come in another read.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (std::optional<Served> served = ServedAt(shell.Out())) {
      return served;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

}  // namespace test_support
