// SPDX-License-Identifier: Apache-2.0
// The served page under a storm: 50 threads of the page's requests, 200 event streams, 40
// clients that hold a connection by sending a header line a second and 120 that keep theirs alive
// sending each request's headers a line every half second, while one normal client reads the
// state ten times a second. Its latencies and the counts are printed; afterwards the
// shell's own view of the document must be the page's. ETC_STORM_SECONDS sets the length
// (default 10; the figures of the reliability page come from 60 under the sanitizers).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "RawHttp.h"
#include "ShellRun.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test_support::Connection;
using test_support::Exchange;
using test_support::HttpAnswer;
using Clock = std::chrono::steady_clock;

int StormSeconds() {
  const char* text = std::getenv("ETC_STORM_SECONDS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 10;
}

struct Tally {
  std::mutex mutex;
  std::vector<double> normalMs;
  std::atomic<long> requests{0};
  std::atomic<long> busy{0};      // 503 from the waiting room
  std::atomic<long> failures{0};  // no answer, or a status no request here should get
  std::atomic<long> streamsOpened{0};
  std::atomic<long> streamsRefused{0};
  std::atomic<long> slowCut{0};
  std::atomic<long> keptAliveCut{0};  // slow keep-alive connections cut before their fifth request
  long normalRefused = 0;             // the normal client's reads refused with 503 and why
};

TEST(ServeStorm, ThePageStaysAnsweredAndTheDocumentWhole) {
  test_support::TempFolder dir("reliability-storm");
  const std::filesystem::path script = dir.Path() / "start.ell";
  test_support::WriteFile(script, "new\nadd arc 0 90\nadd arc 30 200\nadd pie 10 100\nadd rect\n");
  test_support::ShellProcess shell({ETC_SHELL_PATH, "--json", "--serve", "--port", "0", "--prefs",
                                    (dir.Path() / "prefs.json").string(), script.string()});
  const std::optional<test_support::Served> served = test_support::WaitForServed(shell);
  ASSERT_TRUE(served) << shell.Out() << shell.Err();
  const int port = served->port;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n" + served->Authorization();

  // The same client alone first, for comparison.
  std::vector<double> quiet;
  for (int i = 0; i < 20; ++i) {
    const auto started = Clock::now();
    ASSERT_EQ(Exchange(*served, "GET", "/api/state").status, 200);
    quiet.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  std::sort(quiet.begin(), quiet.end());
  std::cout << "normal client alone: median " << quiet[quiet.size() / 2] << " ms\n";

  const auto end = Clock::now() + std::chrono::seconds(StormSeconds());
  Tally tally;
  std::atomic<int> nodes{4};
  std::vector<std::thread> threads;
  for (int t = 0; t < 50; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t + 1));
      while (Clock::now() < end) {
        const int pick = static_cast<int>(random() % 10);
        HttpAnswer answer;
        const auto post = [&](const char* action, const json& body) {
          return Exchange(*served, "POST", std::string("/api/") + action, "Content-Type: application/json\r\n",
                          body.dump());
        };
        if (pick < 5) {
          answer = Exchange(*served, "GET", "/api/state");
        } else if (pick < 7) {
          answer =
              post("select", json{{"nodes", {1 + static_cast<int>(random() % static_cast<unsigned>(nodes.load()))}}});
        } else if (pick < 8) {
          answer = post("set", json{{"name", "StartingAngle"}, {"value", static_cast<int>(random() % 360)}});
        } else if (pick < 9 && nodes.load() < 150) {
          answer = post("add", json{{"kind", "arc"}});
          if (answer.status == 200) {
            ++nodes;
          }
        } else {
          answer = post(random() % 2 == 0 ? "undo" : "redo", json::object());
        }
        ++tally.requests;
        if (answer.status == 503) {
          ++tally.busy;
        } else if (answer.status != 200 && answer.status != 400 && answer.status != 409) {
          ++tally.failures;
        }
      }
    });
  }
  // 200 event streams: each read by one thread, and opened again whenever it was refused or ended.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      std::vector<std::unique_ptr<Connection>> streams(50);
      while (Clock::now() < end) {
        for (std::unique_ptr<Connection>& stream : streams) {
          if (!stream || !stream->Open()) {
            stream = std::make_unique<Connection>(port);
            stream->Send("GET /api/events HTTP/1.1\r\n" + host + "\r\n");
            if (stream->ReadUntil("\r\n\r\n", 2s) && stream->Received().find(" 200 ") != std::string::npos) {
              ++tally.streamsOpened;
            } else {
              ++tally.streamsRefused;
              stream.reset();
            }
          }
        }
        std::this_thread::sleep_for(500ms);
      }
    });
  }
  // 40 clients that send a header line a second, connecting again once cut off.
  threads.emplace_back([&] {
    std::vector<std::unique_ptr<Connection>> slow(40);
    for (int line = 0; Clock::now() < end; ++line) {
      for (std::unique_ptr<Connection>& connection : slow) {
        if (!connection || connection->PeerClosed() ||
            !connection->Send("X-Slow-" + std::to_string(line) + ": 1\r\n")) {
          if (connection) {
            ++tally.slowCut;
          }
          connection = std::make_unique<Connection>(port);
          connection->Send("GET /api/state HTTP/1.1\r\n" + host);
        }
      }
      std::this_thread::sleep_for(1s);
    }
  });
  // 120 clients that keep their connections alive and send each request's headers a line every
  // half second, six lines a request, five requests a connection, then connect again.
  threads.emplace_back([&] {
    struct Slow {
      std::unique_ptr<Connection> connection;
      int line = 0;
      int requests = 0;
    };
    std::vector<Slow> slow(120);
    while (Clock::now() < end) {
      for (Slow& client : slow) {
        if (!client.connection || client.requests == 5 || client.connection->PeerClosed()) {
          tally.keptAliveCut += client.connection && client.requests < 5 ? 1 : 0;
          client = Slow{std::make_unique<Connection>(port)};
        }
        std::string next = client.line == 0 ? "GET /api/state HTTP/1.1\r\n" + host : "X-Drip: 1\r\n";
        if (++client.line == 6) {
          next += "\r\n";
          client.line = 0;
          ++client.requests;
        }
        client.connection->Send(next);
      }
      std::this_thread::sleep_for(500ms);
    }
  });
  // The normal client: answered, or refused at once with why when no worker came free in time.
  threads.emplace_back([&] {
    while (Clock::now() < end) {
      const auto started = Clock::now();
      const HttpAnswer answer = Exchange(*served, "GET", "/api/state", "", "", 30s);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      std::lock_guard lock(tally.mutex);
      const bool refused =
          answer.status == 503 && answer.body.find("refused: no worker was free within") != std::string::npos;
      tally.normalRefused += refused ? 1 : 0;
      tally.normalMs.push_back(answer.status == 200 || refused ? ms : -1);
      std::this_thread::sleep_for(100ms);
    }
  });
  for (std::thread& thread : threads) {
    thread.join();
  }

  std::vector<double> ms = tally.normalMs;
  const long unanswered = std::count(ms.begin(), ms.end(), -1.0);
  std::sort(ms.begin(), ms.end());
  ASSERT_FALSE(ms.empty());
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  std::cout << "storm of " << StormSeconds() << " s: " << tally.requests << " requests from 50 threads, " << tally.busy
            << " answered busy (503), " << tally.failures << " failed; event streams " << tally.streamsOpened
            << " opened, " << tally.streamsRefused << " refused; slow clients cut " << tally.slowCut
            << " times, slow keep-alive connections cut " << tally.keptAliveCut << " times\n"
            << "normal client: " << ms.size() << " reads, " << tally.normalRefused << " refused with why, "
            << unanswered << " unanswered, median " << at(0.5) << " ms, 90th percentile " << at(0.9) << " ms, 99th "
            << at(0.99) << " ms, longest " << ms.back() << " ms\n";
  EXPECT_EQ(unanswered, 0);
  EXPECT_EQ(tally.failures, 0);
  EXPECT_GT(tally.streamsOpened, 0);

  // The shell's own view of the document, asked on standard input, is the page's.
  const HttpAnswer state = Exchange(*served, "GET", "/api/state");
  ASSERT_EQ(state.status, 200);
  const json page = json::parse(state.body)["document"];
  const std::size_t before = shell.Out().size();
  ASSERT_TRUE(shell.Send("nodes\nquit\n"));
  const test_support::ShellRun run = shell.Wait(120s);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
  std::istringstream lines(run.out.substr(before));
  json shellNodes = json::array();
  for (std::string line; std::getline(lines, line);) {
    const json object = json::parse(line, nullptr, false);
    if (object.is_object() && object.contains("kind")) {
      shellNodes.push_back(object);
    }
  }
  ASSERT_EQ(shellNodes.size(), page["nodes"].size());
  for (std::size_t i = 0; i < shellNodes.size(); ++i) {
    SCOPED_TRACE(i);
    const json& mine = shellNodes[i];
    const json& theirs = page["nodes"][i];
    EXPECT_EQ(mine["node"], theirs["number"]);
    EXPECT_EQ(mine["kind"], theirs["kind"]);
    if (mine.contains("object")) {
      EXPECT_EQ(mine["object"]["start"], theirs["start"]);
      EXPECT_EQ(mine["object"]["end"], theirs["end"]);
    }
  }
  std::cout << "afterwards: " << shellNodes.size() << " nodes, the same in the shell and on the page\n";
}

}  // namespace
