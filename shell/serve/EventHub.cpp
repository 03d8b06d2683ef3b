// SPDX-License-Identifier: Apache-2.0
// The event stream's backlog: numbered changes kept by count and size, waited for by each page.
#include "EventHub.h"

#include <utility>

namespace shell::serve {

using nlohmann::json;

// Carries changes from the threads that make them to the streams that wait for them. Publish
// numbers an event, renders its text once and appends it to a deque trimmed from the front, all
// under one mutex. Next hands out shared pointers to those texts, so streams share one copy and a
// trimmed text lives on while a stream is still writing it. The hub keeps no list of readers: each
// caller holds its own position.
std::string PageText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

EventHub::EventHub(std::uint32_t epoch, EventBudget budget) : m_nEpoch(epoch), m_Budget(budget) {}

std::uint64_t EventHub::Publish(json event) {
  std::lock_guard lock(m_Mutex);
  const std::uint64_t seq = ++m_Last;
  event["seq"] = seq;
  event["epoch"] = m_nEpoch;
  auto text = std::make_shared<const std::string>("id: " + std::to_string(seq) + "\ndata: " + PageText(event) + "\n\n");
  m_nKeptBytes += text->size();
  m_Events.push_back({seq, std::move(text)});
  // The size rule spares a lone event, but the count rule does not: a count budget of 0 empties
  // the deque.
  while (m_Events.size() > m_Budget.events || (m_Events.size() > 1 && m_nKeptBytes > m_Budget.bytes)) {
    m_nKeptBytes -= m_Events.front().text->size();
    m_Events.pop_front();
  }
  m_Changed.notify_all();
  return seq;
}

std::uint64_t EventHub::Last() {
  std::lock_guard lock(m_Mutex);
  return m_Last;
}

std::vector<std::shared_ptr<const std::string>> EventHub::Next(std::uint64_t* seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_Mutex);
  m_Changed.wait_for(lock, timeout, [&] { return m_Stopped || m_Last > *seen; });
  std::vector<std::shared_ptr<const std::string>> texts;
  if (m_Last <= *seen) {
    return texts;
  }
  // With events 5 to 9 kept, a reader at 4 gets all five; one at 3 has missed event 4 and gets the
  // reset.
  if (m_Events.empty() || m_Events.front().seq > *seen + 1) {
    texts.push_back(std::make_shared<const std::string>(
        "data: " + PageText(json{{"seq", m_Last}, {"epoch", m_nEpoch}, {"reset", true}}) + "\n\n"));
  } else {
    for (const Entry& entry : m_Events) {
      if (entry.seq > *seen) {
        texts.push_back(entry.text);
      }
    }
  }
  *seen = m_Last;
  return texts;
}

void EventHub::Stop() {
  std::lock_guard lock(m_Mutex);
  m_Stopped = true;
  m_Changed.notify_all();
}

bool EventHub::Stopped() {
  std::lock_guard lock(m_Mutex);
  return m_Stopped;
}

}  // namespace shell::serve
