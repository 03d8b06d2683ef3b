// SPDX-License-Identifier: Apache-2.0
// A client for the served page over raw sockets, so that a test can send what no well-behaved
// client would: headers a line at a time, two lengths, bytes that are not UTF-8, and no reading.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace test_support {

struct HttpAnswer {
  int status = 0;                                   // 0: no answer
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  [[nodiscard]] std::string Header(const std::string& lowerName) const;
};

/// An open TCP connection to 127.0.0.1:port; closed on destruction.
class Connection {
 public:
  explicit Connection(int port);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& other) noexcept;
  ~Connection();

  [[nodiscard]] bool Open() const { return m_Fd >= 0; }
  bool Send(const std::string& bytes);
  /// What arrives until the peer closes or `timeout` passes; `*closed` tells which.
  std::string ReadUntilClosed(std::chrono::milliseconds timeout, bool* closed = nullptr);
  /// Reads until `text` has arrived (true) or `timeout` passes or the peer closes (false).
  bool ReadUntil(const std::string& text, std::chrono::milliseconds timeout);
  [[nodiscard]] const std::string& Received() const { return m_Received; }
  /// Whether the peer has closed its end, reading without waiting what came before.
  bool PeerClosed();

 private:
  /// Waits until `giveUp` for bytes: 1 when some came or none yet, 0 when the peer closed, -1 when
  /// the time is up.
  int ReceiveBefore(std::chrono::steady_clock::time_point giveUp);
  int m_Fd = -1;
  std::string m_Received;
};

/// A served shell as its address says: its port, and the secret that its API asks of a request.
struct Served {
  int port = 0;
  std::string token;
  /// The header that carries the secret, with its line end.
  [[nodiscard]] std::string Authorization() const { return "Authorization: Bearer " + token + "\r\n"; }
};

/// The served shell whose address `out` printed ("serving on http://127.0.0.1:PORT/?token=T").
std::optional<Served> ServedAt(const std::string& out);

/// The request line, headers (Host added unless `headers` has one) and body, sent at once with
/// "Connection: close" and the body's length unless `headers` give a length or an encoding; the
/// answer read to the end.
HttpAnswer Exchange(int port, const std::string& method, const std::string& target, const std::string& headers = "",
                    const std::string& body = "", std::chrono::milliseconds timeout = std::chrono::seconds(30));

class ShellProcess;
/// Waits for `shell` to print its address; nothing when it did not within a minute or so.
std::optional<Served> WaitForServed(ShellProcess& shell);

/// As above, with the served shell's secret.
HttpAnswer Exchange(const Served& served, const std::string& method, const std::string& target,
                    const std::string& headers = "", const std::string& body = "",
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));

/// Splits a whole HTTP/1.1 answer; a chunked body is joined.
HttpAnswer ParseAnswer(const std::string& raw);

}  // namespace test_support
