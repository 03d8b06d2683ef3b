// SPDX-License-Identifier: Apache-2.0
// The served page's event stream by itself: numbering, the backlog's bounds, the reset a page
// gets when it fell behind, and the waits that a publish or a stop ends.
#include "EventHub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace shell::serve {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The events of stream texts, each "data:" line parsed.
std::vector<json> Parsed(const std::vector<std::shared_ptr<const std::string>>& texts) {
  std::vector<json> events;
  for (const auto& text : texts) {
    const std::size_t data = text->find("data: ");
    EXPECT_NE(data, std::string::npos) << *text;
    EXPECT_TRUE(text->ends_with("\n\n")) << *text;
    events.push_back(json::parse(text->substr(data + 6)));
  }
  return events;
}

TEST(EventHub, APageGetsWhatCameAfterWhatItSaw) {
  EventHub hub(7);
  EXPECT_EQ(hub.Last(), 0u);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(hub.Publish(json{{"what", i}}), static_cast<std::uint64_t>(i));
  }
  std::uint64_t seen = 1;
  const auto texts = hub.Next(&seen, 0ms);
  EXPECT_EQ(seen, 3u);
  ASSERT_EQ(texts.size(), 2u);
  // The browser reconnects with the id it last saw, so every event names its number.
  EXPECT_TRUE(texts[0]->starts_with("id: 2\n")) << *texts[0];
  const std::vector<json> events = Parsed(texts);
  EXPECT_EQ(events[0], (json{{"what", 2}, {"seq", 2}, {"epoch", 7}}));
  EXPECT_EQ(events[1]["seq"], 3);
  // Nothing new: nothing, and the page's place stays.
  EXPECT_TRUE(hub.Next(&seen, 0ms).empty());
  EXPECT_EQ(seen, 3u);
}

// A page behind what the hub keeps, by count or by size, reads the scene again: it is told once,
// with the revision to read from, never given a stream with a hole in it.
TEST(EventHub, APageBehindTheBacklogIsToldToStartAgain) {
  struct Case {
    const char* what;
    EventBudget budget;
    std::size_t eventBytes;
    std::uint64_t seen;
    bool reset;
  };
  const Case cases[] = {
      {"within the count", {.events = 4, .bytes = 1 << 20}, 10, 8, false},
      {"past the count", {.events = 4, .bytes = 1 << 20}, 10, 5, true},
      {"the oldest kept is next", {.events = 4, .bytes = 1 << 20}, 10, 6, false},
      {"past the bytes", {.events = 100, .bytes = 3000}, 1000, 6, true},
      {"the newest alone is kept, however large", {.events = 100, .bytes = 10}, 1000, 9, false},
      {"a page from before the first event", {.events = 4, .bytes = 1 << 20}, 10, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventHub hub(3, c.budget);
    for (int i = 0; i < 10; ++i) {
      hub.Publish(json{{"pad", std::string(c.eventBytes, 'x')}});
    }
    std::uint64_t seen = c.seen;
    const std::vector<json> events = Parsed(hub.Next(&seen, 0ms));
    EXPECT_EQ(seen, 10u);
    if (c.reset) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0], (json{{"seq", 10}, {"epoch", 3}, {"reset", true}}));
    } else {
      ASSERT_EQ(events.size(), 10 - c.seen);
      EXPECT_EQ(events.front()["seq"], c.seen + 1);
      EXPECT_EQ(events.back()["seq"], 10);
    }
  }
}

TEST(EventHub, TextThatIsNotUtf8IsSentReplaced) {
  EventHub hub(1);
  hub.Publish(json{{"what", "caf\xE9"}});
  std::uint64_t seen = 0;
  const std::vector<json> events = Parsed(hub.Next(&seen, 0ms));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["what"], "caf\xEF\xBF\xBD");
}

// A waiting page is woken by the next event or by a stop, long before its wait is over: the
// hour-long waits fail the test by its own timeout rather than by a measured time.
TEST(EventHub, APublishOrAStopEndsAWait) {
  EventHub hub(1);
  std::uint64_t seen = 0;
  std::thread publisher([&hub] { hub.Publish(json{{"what", "late"}}); });
  std::vector<std::shared_ptr<const std::string>> texts;
  while (texts.empty()) {
    texts = hub.Next(&seen, std::chrono::hours(1));
  }
  publisher.join();
  EXPECT_EQ(Parsed(texts)[0]["what"], "late");

  EXPECT_FALSE(hub.Stopped());
  std::thread stopper([&hub] { hub.Stop(); });
  EXPECT_TRUE(hub.Next(&seen, std::chrono::hours(1)).empty());
  stopper.join();
  EXPECT_TRUE(hub.Stopped());
  // After a stop nothing waits, and what was published is still handed out.
  EXPECT_TRUE(hub.Next(&seen, std::chrono::hours(1)).empty());
  hub.Publish(json::object());
  EXPECT_EQ(hub.Next(&seen, std::chrono::hours(1)).size(), 1u);
}

}  // namespace
}  // namespace shell::serve
