// SPDX-License-Identifier: Apache-2.0
// `ellipse-shell --serve` against clients that hold connections open, send slowly or never read,
// against requests with doubled or odd headers, and against standard input that is not UTF-8 or
// has no end of line: the page stays answered and a stop ends it promptly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "RawHttp.h"
#include "ShellRun.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test_support::Connection;
using test_support::Exchange;
using test_support::HttpAnswer;

// The server's own limits, as the page's users meet them.
constexpr int kEventStreams = 32;
constexpr auto kHeaderTime = 5s;

class Served : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path script = m_Dir.Path() / "start.ell";
    test_support::WriteFile(script, "new\nadd arc 0 90\nadd arc 30 200\nadd pie 10 100\n");
    m_Shell = std::make_unique<test_support::ShellProcess>(std::vector<std::string>{
        ETC_SHELL_PATH, "--serve", "--port", "0", "--prefs", (m_Dir.Path() / "prefs.json").string(), script.string()});
    const std::optional<test_support::Served> served = test_support::WaitForServed(*m_Shell);
    ASSERT_TRUE(served) << m_Shell->Out() << m_Shell->Err();
    m_Served = *served;
    m_Port = m_Served.port;
  }

  void TearDown() override {
    if (m_Shell) {
      m_Shell->Signal(SIGTERM);
      const test_support::ShellRun run = m_Shell->Wait(30s);
      EXPECT_EQ(run.status, 0) << run.err;
    }
  }

  HttpAnswer Post(const std::string& action, const json& body, const std::string& type = "application/json") {
    return Exchange(m_Served, "POST", "/api/" + action, "Content-Type: " + type + "\r\n", body.dump());
  }

  // An event stream whose request is sent and whose answer is never read.
  Connection OpenStream() {
    Connection stream(m_Port);
    stream.Send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_Port) + "\r\n" +
                m_Served.Authorization() + "\r\n");
    return stream;
  }

  test_support::TempFolder m_Dir{"reliability-serve"};
  std::unique_ptr<test_support::ShellProcess> m_Shell;
  test_support::Served m_Served;
  int m_Port = 0;
};

// Clients that send a header line every second, and more event streams than the server keeps,
// none of them reading: the page's own requests are answered at once all the while, the streams
// past the limit are told why, and the slow senders are cut off at the header time.
TEST_F(Served, HeldConnectionsLeaveThePageAnswered) {
  std::vector<Connection> slow;
  for (int i = 0; i < 40; ++i) {
    slow.emplace_back(m_Port);
    ASSERT_TRUE(slow.back().Send("GET /api/state HTTP/1.1\r\n"));
  }
  std::vector<Connection> streams;
  for (int i = 0; i < kEventStreams; ++i) {
    streams.push_back(OpenStream());
  }
  // Every stream has its place once its answer starts.
  for (Connection& stream : streams) {
    ASSERT_TRUE(stream.ReadUntil("text/event-stream", 10s)) << stream.Received();
  }
  std::atomic<bool> dripping{true};
  std::thread drip([&] {
    for (int line = 0; dripping; ++line) {
      for (Connection& connection : slow) {
        connection.Send("X-Drip-" + std::to_string(line) + ": 1\r\n");
      }
      std::this_thread::sleep_for(1s);
    }
  });
  for (int i = 0; i < 8; ++i) {
    Connection refused = OpenStream();
    refused.ReadUntil("tab of this page\"}", 10s);
    const HttpAnswer answer = test_support::ParseAnswer(refused.Received());
    EXPECT_EQ(answer.status, 503) << refused.Received();
    EXPECT_NE(answer.body.find("32 event streams are open already; close another tab"), std::string::npos);
  }
  for (int i = 0; i < 20; ++i) {
    const HttpAnswer state = Exchange(m_Served, "GET", "/api/state", "", "", 5s);
    ASSERT_EQ(state.status, 200) << "request " << i << " while the connections are held";
  }
  // The slow senders are answered 408 and closed, not served for ever.
  const auto started = std::chrono::steady_clock::now();
  for (Connection& connection : slow) {
    bool closed = false;
    const std::string got = connection.ReadUntilClosed(kHeaderTime + 10s, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(test_support::ParseAnswer(got).status, 408) << got;
    // Within the header time, or within the shorter one of a moment when other connections
    // waited for a worker: which of the two depends on the machine's load, the 408 does not.
    EXPECT_NE(got.find("refused: a request must send its headers within "), std::string::npos) << got;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, kHeaderTime + 5s);
  dripping = false;
  drip.join();
  // A stream's place is given back when its client goes.
  streams.pop_back();
  bool placed = false;
  for (int attempt = 0; attempt < 50 && !placed; ++attempt) {
    Connection again = OpenStream();
    placed = again.ReadUntil("text/event-stream", 5s);
    if (placed) {
      streams.push_back(std::move(again));
    } else {
      std::this_thread::sleep_for(100ms);
    }
  }
  EXPECT_TRUE(placed);
}

// A client that stops in the middle of its headers is told 408 once and let go: the request that
// never came whole is not answered a second time.
TEST_F(Served, AStalledRequestIsAnsweredOnceAndClosed) {
  Connection stalled(m_Port);
  ASSERT_TRUE(stalled.Send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_Port) + "\r\n"));
  bool closed = false;
  const std::string got = stalled.ReadUntilClosed(kHeaderTime + 10s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(test_support::ParseAnswer(got).status, 408) << got;
  std::size_t answers = 0;
  for (std::size_t at = got.find("HTTP/1.1 "); at != std::string::npos; at = got.find("HTTP/1.1 ", at + 1)) {
    ++answers;
  }
  EXPECT_EQ(answers, 1u) << got;
}

// More connections than the workers and the waiting room hold, each stopped after its request
// line: those beyond the workers are answered with why and closed well within the header time,
// rather than queued without bound (408 once their headers are late while others wait, 503 when
// they found no room or waited too long for a worker). The last, which hold the workers while no
// one waits, give one up as soon as the page asks.
TEST_F(Served, BeyondTheWaitingRoomAConnectionIsRefusedAtOnce) {
  constexpr int kWorkers = 96;
  constexpr int kHeld = kWorkers + 256 + 48;
  const auto started = std::chrono::steady_clock::now();
  std::vector<Connection> held;
  for (int i = 0; i < kHeld; ++i) {
    held.emplace_back(m_Port);
    held.back().Send("GET /api/state HTTP/1.1\r\n");
  }
  const auto closedCount = [&held] {
    return std::count_if(held.begin(), held.end(), [](Connection& connection) { return connection.PeerClosed(); });
  };
  while (closedCount() < kHeld - kWorkers && std::chrono::steady_clock::now() - started < kHeaderTime + 5s) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, kHeaderTime) << "held to the header time";
  EXPECT_GE(closedCount(), kHeld - kWorkers);
  EXPECT_EQ(Exchange(m_Served, "GET", "/api/state", "", "", 15s).status, 200);
  std::map<std::string, int> answers;
  for (Connection& connection : held) {
    bool closed = false;
    const HttpAnswer answer = test_support::ParseAnswer(connection.ReadUntilClosed(kHeaderTime + 10s, &closed));
    EXPECT_TRUE(closed);
    const auto says = [&answer](int status, const char* text) {
      return answer.status == status && answer.body.find(text) != std::string::npos;
    };
    const char* kind = says(408, "within 100 ms while other connections wait for a worker") ? "late while others wait"
                       : says(408, "its headers within 5000 ms")                            ? "late"
                       : says(503, "connections busy and 256 waiting")                      ? "no room"
                       : says(503, "no worker was free within 1000 ms")                     ? "waited too long"
                                                                                            : nullptr;
    EXPECT_NE(kind, nullptr) << answer.status << " " << answer.body;
    ++answers[kind != nullptr ? kind : "other"];
  }
  EXPECT_LE(answers["no room"], 48);
  EXPECT_LE(answers["late"], kWorkers);
}

// A stop ends the server while streams and slow senders hold connections and one client keeps
// sending: no wait for them to finish.
TEST_F(Served, AStopEndsEveryConnectionPromptly) {
  // The client that keeps sending comes first, so that it has a worker of its own.
  std::atomic<bool> sending{true};
  Connection chatty(m_Port);
  chatty.Send("POST /api/new HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_Port) + "\r\n" +
              m_Served.Authorization() + "Content-Type: application/json\r\nContent-Length: 60000\r\n\r\n");
  std::vector<Connection> held;
  for (int i = 0; i < 20; ++i) {
    held.push_back(OpenStream());
  }
  for (int i = 0; i < 20; ++i) {
    held.emplace_back(m_Port);
    held.back().Send("GET /api/state HTTP/1.1\r\n");
  }
  std::thread talk([&] {
    for (int i = 0; sending && chatty.Send(" "); ++i) {
      if (i % 20 == 0) {
        for (std::size_t slow = 20; slow < held.size(); ++slow) {
          held[slow].Send("X-Drip: " + std::to_string(i) + "\r\n");
        }
      }
      std::this_thread::sleep_for(50ms);
    }
  });
  std::this_thread::sleep_for(500ms);
  m_Shell->Signal(SIGTERM);
  const test_support::ShellRun run = m_Shell->Wait(60s);
  sending = false;
  talk.join();
  m_Shell.reset();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("terminated, stopping"), std::string::npos) << run.err;
  // The stop itself takes a fraction of a second; the bound tells it from a stop that waits for the
  // held clients, which takes half a minute.
  EXPECT_LT(run.took, 5s) << run.took.count() << " ms";
}

// Headers every answer carries, lengths and types the server does not guess at, and a query that
// is not UTF-8.
TEST_F(Served, RequestsAreCheckedAndAnswersMarked) {
  const std::string port = std::to_string(m_Port);
  struct Case {
    const char* what;
    const char* method;
    std::string target;
    std::string headers;
    std::string body;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"the state", "GET", "/api/state", "", "", 200, ""},
      {"a page's write", "POST", "/api/undo", "Content-Type: application/json\r\n", "{}", 409, ""},
      {"a path that is not there", "GET", "/nothing-here", "", "", 404, ""},
      {"two lengths that differ", "POST", "/api/new",
       "Content-Type: application/json\r\nContent-Length: 2\r\nContent-Length: 12\r\n", "{}", 400,
       "Content-Length is given twice, with different values"},
      {"a type that only starts like JSON", "POST", "/api/new", "Content-Type: application/jsonx\r\n", "{}", 415,
       "Content-Type: application/json"},
      {"JSON with its character set", "POST", "/api/new", "Content-Type: Application/JSON; charset=utf-8\r\n", "{}",
       200, ""},
      {"a name in the query that is not UTF-8", "GET", "/api/state?names=caf%E9", "", "", 400,
       "the query is not UTF-8"},
      {"a query cut inside a character", "GET", "/api/state?names=%C3", "", "", 400, "the query is not UTF-8"},
      {"a query in UTF-8 naming no property", "GET", "/api/state?names=caf%C3%A9", "", "", 400, "no property caf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpAnswer answer = Exchange(m_Served, c.method, c.target, c.headers, c.body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(answer.headers.count("x-content-type-options"), 1u);
    EXPECT_EQ(answer.Header("x-content-type-options"), "nosniff");
    EXPECT_EQ(answer.headers.count("cache-control"), 1u);
    EXPECT_EQ(answer.Header("cache-control"), "no-store");
    EXPECT_NE(answer.body.find(c.says), std::string::npos) << answer.body;
  }
  // The refused writes changed nothing: the one document of the start and the one that was let in.
  const json state = json::parse(Exchange(m_Served, "GET", "/api/state").body);
  EXPECT_EQ(state["documents"], 2);
}

// A line on standard input that is not UTF-8 reaches the page's event stream as U+FFFD, and the
// server goes on.
TEST_F(Served, ALineThatIsNotUtf8IsPassedOnEscaped) {
  Connection stream = OpenStream();
  ASSERT_TRUE(stream.ReadUntil("text/event-stream", 10s));
  ASSERT_TRUE(m_Shell->Send("nodes # caf\xE9\n"));
  EXPECT_TRUE(stream.ReadUntil("nodes # caf\xEF\xBF\xBD", 10s)) << stream.Received();
  ASSERT_TRUE(m_Shell->Send("set StartingAngle 12\n"));
  EXPECT_TRUE(stream.ReadUntil("set StartingAngle 12", 10s)) << stream.Received();
  EXPECT_EQ(Exchange(m_Served, "GET", "/api/state").status, 200);
}

// Standard input with no end of line is refused at the line limit, as a script's is; the page
// is served on.
TEST_F(Served, AnEndlessLineOnStandardInputIsRefused) {
  // One byte past the limit: the shell reads it all before it refuses, so the write ends.
  ASSERT_TRUE(m_Shell->Send(std::string(16 * 1024 * 1024 + 1, 'x')));
  EXPECT_TRUE(m_Shell->WaitForErr("error: <stdin>: line 1 is longer than 16777216 bytes; no more lines are read", 30s))
      << m_Shell->Err();
  EXPECT_EQ(Exchange(m_Served, "GET", "/api/state").status, 200);
}

}  // namespace

namespace {

// Values the page may send that the shell would never accept: a body nested without end, names
// of any length, a kind that is none of the three. Each is refused with a message of a line.
TEST_F(Served, HostileValuesAreRefusedWithShortMessages) {
  struct Case {
    const char* what;
    const char* action;
    std::string body;
    int status;
    const char* says;
  };
  const std::string deep = R"({"nodes":[)" + std::string(20000, '[');
  const Case cases[] = {
      {"20,000 nested lists", "select", deep, 400, "the request is nested more than 16 levels deep"},
      {"a value nested in lists", "set", R"({"name":"StartingAngle","value":)" + std::string(100, '['), 400,
       "nested more"},
      {"a list for a node number", "select", R"({"nodes":[[1,[2,[3]]]]})", 400,
       "a node number is an integer, not an array"},
      {"an object for a node number", "select", R"({"nodes":[{"a":1}]})", 400, "not an object"},
      {"a long string for a node number", "select", R"({"nodes":[")" + std::string(5000, 'n') + R"("]})", 400,
       "not the string \"nnnn"},
      {"a long property name", "set", R"({"name":")" + std::string(5000, 'p') + R"(","value":1})", 400,
       "no property ppp"},
      {"a made-up kind", "set", R"({"name":"ActiveEllipseType","value":"Bogus"})", 400,
       R"(ActiveEllipseType is "EllipseType", "ArcType" or "PieType", not the string "Bogus")"},
      {"an empty kind", "set", R"({"name":"ActiveEllipseType","value":""})", 400, R"(not the string "")"},
      {"a kind in lower case", "set", R"({"name":"ActiveEllipseType","value":"arctype"})", 400, "not the string"},
      {"a kind with a NUL", "set", R"({"name":"ActiveEllipseType","value":"Arc\u0000Type"})", 400,
       R"(not the string "Arc\x00Type")"},
      {"a kind the shell takes", "set", R"({"name":"ActiveEllipseType","value":"PieType"})", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpAnswer answer =
        Exchange(m_Served, "POST", std::string("/api/") + c.action, "Content-Type: application/json\r\n", c.body);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    const json body = json::parse(answer.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << answer.body;
    EXPECT_NE(body.value("error", "").find(c.says), std::string::npos) << answer.body;
    EXPECT_LT(answer.body.size(), 400u);
  }
  // The refusals changed nothing; the one kind that was let in did.
  const json state = json::parse(Exchange(m_Served, "GET", "/api/state?names=ActiveEllipseType").body);
  EXPECT_EQ(state["bar"]["ActiveEllipseType"]["value"], "PieType");
}

// A save that fails because of the page's change is the page's failure, at once; standard input's
// lines are named <stdin> with their own numbers and are not blamed for it.
TEST_F(Served, FailuresAreAnsweredWhereTheyCameFrom) {
  test_support::FolderLock lock(m_Dir.Path(), /*asNobody=*/false);
  ASSERT_TRUE(lock.Held());
  ASSERT_EQ(Post("select", json{{"nodes", {1}}}).status, 200);
  ASSERT_EQ(Post("set", json{{"name", "StartingAngle"}, {"value", 123}}).status, 200);
  const HttpAnswer saved = Post("invoke", json{{"name", "StartingEndingAngleApplyAsDefault"}});
  lock.Release();
  EXPECT_EQ(saved.status, 500) << saved.body;
  EXPECT_NE(saved.body.find("cannot save the preferences: another process has held the lock"), std::string::npos)
      << saved.body;
  EXPECT_TRUE(m_Shell->WaitForErr("error: the page's invoke: cannot save the preferences")) << m_Shell->Err();
  ASSERT_TRUE(m_Shell->Send("nodes\nfrobnicate\nundo\nbogus 1\n"));
  EXPECT_TRUE(m_Shell->WaitForErr("<stdin>:4: error:")) << m_Shell->Err();
  const std::string err = m_Shell->Err();
  EXPECT_NE(err.find("<stdin>:2: error: "), std::string::npos) << err;
  EXPECT_EQ(err.find("<stdin>:1:"), std::string::npos) << err;
  EXPECT_EQ(err.find("start.ell:"), std::string::npos) << err;
  // The lines that failed count for the exit status; the page's failure was the page's.
  m_Shell->Signal(SIGTERM);
  EXPECT_EQ(m_Shell->Wait(30s).status, 1);
  m_Shell.reset();
}

}  // namespace

namespace {

// A value the page wrote with immediate mode off survives a reload from standard input: applied
// first, with a note, and the mode is still off afterwards.
TEST_F(Served, AReloadAppliesTheWritesWaitingFirst) {
  const auto nodeEnd = [this] {
    const json state = json::parse(Exchange(m_Served, "GET", "/api/state").body);
    return state["document"]["nodes"][0]["end"].get<double>();
  };
  // The nodes line comes out once the two before it have run.
  ASSERT_TRUE(m_Shell->Send("select 1\nimmediate off\nnodes\n"));
  ASSERT_TRUE(m_Shell->WaitForOut("1 arc start=0 end=90000000")) << m_Shell->Out();
  ASSERT_EQ(Post("set", json{{"name", "StartingAngle"}, {"value", 33}}).status, 200);
  EXPECT_EQ(nodeEnd(), 90.0);
  ASSERT_TRUE(m_Shell->Send("reload\n"));
  EXPECT_TRUE(
      m_Shell->WaitForErr("<stdin>:4: note: applied the values written with immediate mode off before reloading"))
      << m_Shell->Err();
  EXPECT_EQ(nodeEnd(), 327.0);
  // Still off: the next write waits again.
  ASSERT_EQ(Post("set", json{{"name", "StartingAngle"}, {"value", 50}}).status, 200);
  EXPECT_EQ(nodeEnd(), 327.0);
}

}  // namespace

namespace {

// Another shell changes one field of the preferences file while the page's shell serves it: each
// of the page's saves that follow keeps that field, whatever kind of request saved.
TEST(ServedPrefs, AnotherWritersFieldSurvivesThePagesSaves) {
  using Requests = std::vector<std::pair<std::string, json>>;
  const auto kind = [](int i) { return i % 2 == 0 ? "ArcType" : "PieType"; };
  struct Case {
    const char* what;
    bool selectFirst;                    // the object's values, applied as the defaults
    std::function<Requests(int)> saves;  // the i-th change of the page's, each one a save
    const char* othersChange;            // `prefs set` of the other shell
    const char* field;
    int othersValue;
  };
  const Case cases[] = {
      {"a default angle set", false,
       [](int i) {
         return Requests{{"set", {{"name", "StartingAngle"}, {"value", 10 * i}}}};
       },
       "clockwise=1", "clockwise", 1},
      {"the default direction set", false,
       [](int i) {
         return Requests{{"set", {{"name", "ClockwiseChecked"}, {"value", i % 2}}}};
       },
       "end=123000000", "end", 123000000},
      {"the default kind set", false,
       [&](int i) {
         return Requests{{"set", {{"name", "ActiveEllipseType"}, {"value", kind(i)}}}};
       },
       "end=123000000", "end", 123000000},
      {"an object's angles applied as the defaults", true,
       [](int i) {
         return Requests{{"set", {{"name", "StartingAngle"}, {"value", 10 * i}}},
                         {"invoke", {{"name", "StartingEndingAngleApplyAsDefault"}}}};
       },
       "clockwise=1", "clockwise", 1},
      {"an object's kind applied as the default", true,
       [&](int i) {
         return Requests{{"set", {{"name", "ActiveEllipseType"}, {"value", kind(i)}}},
                         {"invoke", {{"name", "EllipseTypeApplyAsDefault"}}}};
       },
       "end=123000000", "end", 123000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempFolder dir("reliability-serve-merge");
    const fs::path prefs = dir.Path() / "prefs.json";
    const fs::path script = dir.Path() / "start.ell";
    test_support::WriteFile(script, "new\nadd arc 0 90\n");
    test_support::ShellProcess shell({ETC_SHELL_PATH, "--serve", "--port", "0", "--prefs", prefs.string(), script});
    const std::optional<test_support::Served> served = test_support::WaitForServed(shell);
    ASSERT_TRUE(served) << shell.Out() << shell.Err();
    const auto post = [&served](const std::string& action, const json& body) {
      return Exchange(*served, "POST", "/api/" + action, "Content-Type: application/json\r\n", body.dump()).status;
    };
    if (c.selectFirst) {
      ASSERT_EQ(post("select", json{{"nodes", {1}}}), 200);
    }
    for (int i = 1; i <= 3; ++i) {
      const std::string before = fs::exists(prefs) ? test_support::ReadFile(prefs) : "";
      for (const auto& [action, body] : c.saves(i)) {
        ASSERT_EQ(post(action, body), 200) << action << " " << body;
      }
      const std::string saved = test_support::ReadFile(prefs);
      ASSERT_NE(saved, before) << "change " << i << " saved nothing";
      if (i == 1) {
        const test_support::ShellRun other = test_support::RunProgram(
            {ETC_SHELL_PATH, "--prefs", prefs.string(), "-"}, {.input = std::string("prefs set ") + c.othersChange});
        ASSERT_EQ(other.status, 0) << other.err;
      } else {
        EXPECT_EQ(json::parse(saved)[c.field], c.othersValue) << "after change " << i << ": " << saved;
      }
    }
    shell.Signal(SIGTERM);
    EXPECT_EQ(shell.Wait(30s).status, 0);
  }
}

}  // namespace

namespace {

// `body` as chunks of at most 4096 bytes, ended by the empty chunk.
std::string Chunked(const std::string& body) {
  std::string framed;
  for (std::size_t at = 0; at < body.size(); at += 4096) {
    const std::string piece = body.substr(at, 4096);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    framed += size + piece + "\r\n";
  }
  return framed + "0\r\n\r\n";
}

// A request to set a property, padded to exactly `bytes` bytes of JSON.
std::string SetBodyOf(std::size_t bytes) {
  const std::string head = R"({"name":"StartingAngle","value":5,"pad":")";
  return head + std::string(bytes - head.size() - 2, 'x') + "\"}";
}

// What a request may make the server hold is bounded whatever its framing: a body at its limit
// of 64 KiB, chunked or not; header lines by their bytes, their count and their length; ranges
// by their count and by overlapping, past which the whole file is sent once.
TEST_F(Served, WhatARequestMakesTheServerHoldIsBounded) {
  constexpr std::size_t kMaxBody = 64 * 1024;
  const std::string drawing = test_support::ReadFile(fs::path(ETC_SOURCE_DIR) / "shell/serve/web/drawing.js");
  const std::string json = "Content-Type: application/json\r\n";
  const std::string chunked = json + "Transfer-Encoding: chunked\r\n";
  const auto lines = [](int count, std::size_t bytes) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += "X-Line-" + std::to_string(i) + ": " + std::string(bytes, 'h') + "\r\n";
    }
    return text;
  };
  struct Case {
    const char* what;
    const char* method;
    const char* target;
    std::string headers;
    std::string body;
    int status;
    const char* says;
    std::size_t bodyBytes = 0;  // of the answer, when it is a file's
  };
  const Case cases[] = {
      {"a chunked body at the limit", "POST", "/api/set", chunked, Chunked(SetBodyOf(kMaxBody)), 200, "\"ok\":true"},
      {"a chunked body a byte past it", "POST", "/api/set", chunked, Chunked(SetBodyOf(kMaxBody + 1)), 413,
       "refused: a request's body is at most 65536 bytes"},
      {"a chunked body of a megabyte", "POST", "/api/set", chunked, Chunked(SetBodyOf(16 * kMaxBody)), 413,
       "at most 65536 bytes"},
      {"a body with its length, at the limit", "POST", "/api/set", json, SetBodyOf(kMaxBody), 200, "\"ok\":true"},
      {"a body with its length, a byte past it", "POST", "/api/set", json, SetBodyOf(kMaxBody + 1), 413, ""},
      // With its request line, Host, Authorization, Connection and the empty line that ends it.
      {"a request of 100 lines", "GET", "/api/state", lines(95, 10), "", 200, "\"bar\""},
      {"a request of 101 lines", "GET", "/api/state", lines(96, 10), "", 431, "in 100 lines"},
      {"40 KB of header lines", "GET", "/api/state", lines(5, 7900), "", 431, "at most 32768 bytes"},
      {"a header line of 8,001 bytes", "GET", "/api/state", lines(1, 7990), "", 431, "of at most 8000 bytes"},
      {"two ranges apart", "GET", "/drawing.js", "Range: bytes=0-9,20-29\r\n", "", 206, "multipart"},
      {"five ranges", "GET", "/drawing.js", "Range: bytes=0-1,3-4,6-7,9-10,12-13\r\n", "", 200, "", drawing.size()},
      {"two ranges that overlap", "GET", "/drawing.js", "Range: bytes=0-99,50-149\r\n", "", 200, "", drawing.size()},
      {"a range to the end and one inside it", "GET", "/drawing.js", "Range: bytes=100-,200-300\r\n", "", 200, "",
       drawing.size()},
      {"the last bytes and one inside them", "GET", "/drawing.js", "Range: bytes=-500,0-0,1-1\r\n", "", 206, ""},
      {"a range of a request's answer", "GET", "/api/state", "Range: bytes=0-9\r\n", "", 200, "\"bar\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpAnswer answer = Exchange(m_Served, c.method, c.target, c.headers, c.body);
    EXPECT_EQ(answer.status, c.status) << answer.body.substr(0, 300);
    if (c.status == 206) {
      EXPECT_NE(answer.Header("content-type").find("multipart/byteranges"), std::string::npos);
    } else {
      EXPECT_NE(answer.body.find(c.says), std::string::npos) << answer.body.substr(0, 300);
    }
    if (c.bodyBytes > 0) {
      EXPECT_TRUE(answer.body == drawing) << "an answer of " << answer.body.size() << " bytes";
    }
  }
}

}  // namespace

namespace {

// 120 clients that keep their connections alive and send each request's headers a line every
// half second, inside the header time, five requests a connection: more than the workers. A
// normal read is answered at once, or refused with why, never left to wait for the slow ones.
TEST_F(Served, SlowKeepAliveClientsLeaveANormalReadAnswered) {
  constexpr int kSlowClients = 120;
  constexpr int kLinesPerRequest = 6;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(m_Port) + "\r\n" + m_Served.Authorization();
  struct Slow {
    std::unique_ptr<Connection> connection;
    int line = 0;
    int requests = 0;
  };
  std::vector<Slow> slow(kSlowClients);
  std::atomic<bool> dripping{true};
  std::atomic<long> cut{0};
  std::thread drip([&] {
    while (dripping) {
      for (Slow& client : slow) {
        if (!client.connection || client.requests == 5 || client.connection->PeerClosed()) {
          cut += client.connection && client.requests < 5 ? 1 : 0;
          client = Slow{std::make_unique<Connection>(m_Port)};
        }
        std::string next = client.line == 0 ? "GET /api/state HTTP/1.1\r\n" + host : "X-Drip: 1\r\n";
        if (++client.line == kLinesPerRequest) {
          next += "\r\n";
          client.line = 0;
          ++client.requests;
        }
        client.connection->Send(next);
      }
      std::this_thread::sleep_for(500ms);
    }
  });
  // Long enough for the slow clients to hold every worker and fill the waiting room behind them.
  std::this_thread::sleep_for(3s);
  int answered = 0;
  int refused = 0;
  std::vector<long> tookMs;
  for (int i = 0; i < 20; ++i) {
    const auto started = std::chrono::steady_clock::now();
    const HttpAnswer state = Exchange(m_Served, "GET", "/api/state", "", "", 30s);
    tookMs.push_back(static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
    if (state.status == 200) {
      ++answered;
    } else {
      EXPECT_EQ(state.status, 503) << state.body;
      EXPECT_NE(state.body.find("refused: no worker was free within 1000 ms"), std::string::npos) << state.body;
      ++refused;
    }
    std::this_thread::sleep_for(200ms);
  }
  dripping = false;
  drip.join();
  std::sort(tookMs.begin(), tookMs.end());
  std::cout << "normal reads among " << kSlowClients << " slow keep-alive clients: " << answered << " answered, "
            << refused << " refused; median " << tookMs[tookMs.size() / 2] << " ms, longest " << tookMs.back()
            << " ms; slow connections cut " << cut << "\n";
  // Within the waiting time and a worker's turn; the bound only tells it from a wait behind the
  // slow clients, which took many seconds.
  EXPECT_LT(tookMs.back(), 3000);
}

}  // namespace

namespace {

// A signal that ends the shell while the page's requests save the preferences one after another:
// each stops it cleanly, with its word, the file whole and no temporary file beside it.
TEST(ServedSignals, AStopWhileSavingLeavesTheFileWholeAndNothingBeside) {
  struct Case {
    int signal;
    const char* says;
  };
  const Case cases[] = {
      {SIGHUP, "ellipse-shell: hung up, stopping"},
      {SIGTERM, "ellipse-shell: terminated, stopping"},
      {SIGINT, "ellipse-shell: interrupted, stopping"},
  };
  // A few runs each: the signal lands at a different point of a save each time.
  for (int run = 0; run < 4; ++run) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.says) + ", run " + std::to_string(run));
      test_support::TempFolder dir("reliability-serve-signal");
      const fs::path prefs = dir.Path() / "prefs.json";
      test_support::ShellProcess shell({ETC_SHELL_PATH, "--serve", "--port", "0", "--prefs", prefs.string()});
      const std::optional<test_support::Served> served = test_support::WaitForServed(shell);
      ASSERT_TRUE(served) << shell.Out() << shell.Err();
      std::atomic<int> saves{0};
      std::atomic<bool> saving{true};
      std::thread writer([&] {
        for (int angle = 1; saving; angle = angle % 359 + 1) {
          const json body{{"name", "StartingAngle"}, {"value", angle}};
          if (Exchange(*served, "POST", "/api/set", "Content-Type: application/json\r\n", body.dump(), 5s).status ==
              200) {
            ++saves;
          }
        }
      });
      while (saves < 5 + 3 * run) {
        std::this_thread::sleep_for(10ms);
      }
      shell.Signal(c.signal);
      const test_support::ShellRun ended = shell.Wait(30s);
      saving = false;
      writer.join();
      EXPECT_EQ(ended.status, 0) << ended.err;
      EXPECT_NE(ended.err.find(c.says), std::string::npos) << ended.err;
      for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.path().filename(), "prefs.json") << "left beside it";
      }
      EXPECT_TRUE(json::parse(test_support::ReadFile(prefs), nullptr, false).is_object());
    }
  }
}

}  // namespace

namespace {

// A stop that comes as soon as the address is printed, before the server may be listening: the
// shell still stops, every time.
TEST(ServedSignals, AStopAtOnceAfterStartingEnds) {
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    test_support::ShellProcess shell({ETC_SHELL_PATH, "--serve", "--port", "0", "--prefs", "none"});
    ASSERT_TRUE(shell.WaitForOut("serving on http://")) << shell.Err();
    shell.Signal(SIGTERM);
    const test_support::ShellRun ended = shell.Wait(30s);
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_NE(ended.err.find("terminated, stopping"), std::string::npos) << ended.err;
  }
}

}  // namespace

namespace {

// The statuses of `requests` sent as the user nobody (when this test runs as root; as this user
// else), from a child process that knows the port and nothing else.
std::vector<int> StatusesAsAnotherUser(int port, const std::vector<std::pair<std::string, std::string>>& requests,
                                       const std::string& headers) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (::geteuid() == 0 && (::setgid(test_support::kNobody) != 0 || ::setuid(test_support::kNobody) != 0)) {
      ::_exit(2);
    }
    for (const auto& [method, target] : requests) {
      const std::string type = method == "POST" ? "Content-Type: application/json\r\n" : "";
      const int status = Exchange(port, method, target, headers + type, method == "POST" ? "{}" : "", 10s).status;
      [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &status, sizeof status);
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::vector<int> statuses;
  int status = 0;
  while (::read(pipeEnds[0], &status, sizeof status) == sizeof status) {
    statuses.push_back(status);
  }
  ::close(pipeEnds[0]);
  int ended = 0;
  ::waitpid(child, &ended, 0);
  EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << ended;
  return statuses;
}

// Another user of the machine can reach the port but was never shown the address: every route of
// the API and the event stream refuses it, with no secret, a wrong one, or one of another length.
TEST_F(Served, AnotherUserIsRefusedOnEveryRoute) {
  std::vector<std::pair<std::string, std::string>> routes = {
      {"GET", "/api/state"}, {"GET", "/api/scene"}, {"GET", "/api/events"}, {"GET", "/api/nothing"}};
  for (const char* action : {"set", "invoke", "new", "close", "select", "add", "undo", "redo", "nothing"}) {
    routes.emplace_back("POST", std::string("/api/") + action);
  }
  const std::string wrong(32, 'a');
  const std::string cookie = "ellipse-shell-" + std::to_string(m_Port) + "=";
  struct Case {
    const char* what;
    std::string headers;
  };
  const Case cases[] = {
      {"no secret", ""},
      {"a wrong secret", "Authorization: Bearer " + wrong + "\r\n"},
      {"the secret cut short", "Authorization: Bearer " + m_Served.token.substr(0, 31) + "\r\n"},
      {"the secret and more", "Authorization: Bearer " + m_Served.token + "0\r\n"},
      {"a wrong cookie", "Cookie: " + cookie + wrong + "\r\n"},
      {"the secret in another port's cookie", "Cookie: ellipse-shell-1=" + m_Served.token + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> statuses = StatusesAsAnotherUser(m_Port, routes, c.headers);
    ASSERT_EQ(statuses.size(), routes.size());
    for (std::size_t i = 0; i < routes.size(); ++i) {
      EXPECT_EQ(statuses[i], 403) << routes[i].first << " " << routes[i].second;
    }
  }
  // A wrong secret in the address is refused too, and sets no cookie.
  const HttpAnswer traded = Exchange(m_Port, "GET", "/?token=" + wrong);
  EXPECT_EQ(traded.status, 403);
  EXPECT_EQ(traded.headers.count("set-cookie"), 0u);
  // None of it changed anything.
  EXPECT_EQ(json::parse(Exchange(m_Served, "GET", "/api/state").body)["documents"], 1);
}

// The address's secret becomes a cookie that scripts cannot read and other sites' requests do not
// carry, the address is left for one without it, and the cookie opens the API; the secret is
// written nowhere but in the address.
TEST_F(Served, TheAddressesSecretBecomesACookie) {
  Connection stream = OpenStream();
  ASSERT_TRUE(stream.ReadUntil("text/event-stream", 10s));
  const HttpAnswer traded = Exchange(m_Port, "GET", "/?token=" + m_Served.token);
  EXPECT_EQ(traded.status, 303);
  EXPECT_EQ(traded.Header("location"), "/");
  const std::string cookie = "ellipse-shell-" + std::to_string(m_Port) + "=" + m_Served.token;
  EXPECT_EQ(traded.Header("set-cookie"), cookie + "; HttpOnly; SameSite=Strict; Path=/");
  struct Case {
    const char* what;
    std::string headers;
  };
  const Case cases[] = {
      {"the cookie", "Cookie: " + cookie + "\r\n"},
      {"the cookie among others", "Cookie: a=1; " + cookie + "; b=2\r\n"},
      {"the secret in Authorization", m_Served.Authorization()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Exchange(m_Port, "GET", "/api/state", c.headers).status, 200);
    EXPECT_EQ(Exchange(m_Port, "POST", "/api/undo", c.headers + "Content-Type: application/json\r\n", "{}").status,
              409);
  }
  ASSERT_EQ(Post("select", json{{"nodes", {1}}}).status, 200);
  ASSERT_TRUE(stream.ReadUntil("select", 10s));
  m_Shell->Signal(SIGTERM);
  const test_support::ShellRun run = m_Shell->Wait(30s);
  m_Shell.reset();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(stream.Received().find(m_Served.token), std::string::npos) << "in the page's notifications";
  EXPECT_EQ(run.err.find(m_Served.token), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find(m_Served.token), run.out.rfind(m_Served.token)) << "printed more than once: " << run.out;
}

}  // namespace
