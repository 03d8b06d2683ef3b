// SPDX-License-Identifier: Apache-2.0
// The served page's event stream: every change, numbered with the revision it makes, kept for the
// pages that follow it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell::serve {

/// JSON text for the page, always UTF-8: a byte that is not (a line piped in, a name in a query)
/// becomes U+FFFD rather than an exception in the middle of a request or of the input's thread.
std::string PageText(const nlohmann::json& value);

/// How much of the stream a hub keeps for pages that fall behind.
struct EventBudget {
  std::size_t events = 256;
  /// Large changes (an edit of many nodes) are kept by size: past the budget, a page that missed
  /// them is better served by the scene than by a backlog. The newest event is always kept.
  std::size_t bytes = 64 * 1024 * 1024;
};

/// What happened, for every open page: an ordered stream of changes, each numbered with the
/// revision it makes, that each page follows from the last one it saw. A page that fell behind
/// what the hub keeps is told to read the whole scene again. Safe from any thread.
class EventHub {
 public:
  /// `epoch` tells a page that reconnects to another run of the server from one whose revisions it knew.
  explicit EventHub(std::uint32_t epoch, EventBudget budget = {});

  /// Numbers `event` ("seq", with "epoch"), keeps it as stream text and wakes the waiting pages;
  /// its number.
  std::uint64_t Publish(nlohmann::json event);
  /// The number of the last event published; 0 before the first.
  std::uint64_t Last();

  /// The events after `*seen` as stream text, waiting up to `timeout` for one; advances `*seen`
  /// to the last. One "reset" event instead when some of them are no longer kept. Nothing after
  /// the timeout, or at once after `Stop`.
  std::vector<std::shared_ptr<const std::string>> Next(std::uint64_t* seen, std::chrono::milliseconds timeout);

  /// Wakes every waiting `Next`; later ones no longer wait.
  void Stop();
  bool Stopped();

  [[nodiscard]] std::uint32_t Epoch() const { return m_nEpoch; }

 private:
  struct Entry {
    std::uint64_t seq;
    std::shared_ptr<const std::string> text;
  };
  const std::uint32_t m_nEpoch;
  const EventBudget m_Budget;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::deque<Entry> m_Events;
  std::size_t m_nKeptBytes = 0;
  std::uint64_t m_Last = 0;
  bool m_Stopped = false;
};

}  // namespace shell::serve
