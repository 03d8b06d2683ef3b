// SPDX-License-Identifier: Apache-2.0
// The work whose instructions the perf checks count under callgrind: each run builds one world,
// then does one piece of work inside Measured(), the only function callgrind collects in.
//
//     ellipse-perf refresh|apply|floor|change|scan-fixture|locked-fixture N
//
// refresh: the bar's refresh after "SelectionChange" over N selected ellipses; apply: one value
// set into them; floor: the host's own reading of the same selection; change: the server's
// change event after one node of a document of N was edited. The two fixtures are the refresh
// with a regression put back, for the checks to show that they fail on it: a scan of every node
// per ellipse, and a locked step per ellipse.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include <hostsim/Application.h>
#include <hostsim/PropertyBar.h>

#include "../World.h"
#include "Scene.h"

namespace {

// Kept out of line under its own name: callgrind counts what runs inside it and nothing else.
extern "C" __attribute__((noinline)) void EtcPerfMeasured(const std::function<void()>* work) { (*work)(); }

void Measured(const std::function<void()>& work) {
  EtcPerfMeasured(&work);
  // Something after the call, so that it is not a tail call callgrind would miss the end of.
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "ellipse-perf: %s\n", what.c_str());
  return 2;
}

std::atomic<std::uint64_t> g_nLocked{0};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    return Fail("usage: ellipse-perf refresh|apply|floor|change|scan-fixture|locked-fixture N");
  }
  const std::string_view mode(argv[1]);
  const std::string_view count(argv[2]);
  std::size_t n = 0;
  if (std::from_chars(count.data(), count.data() + count.size(), n).ec != std::errc{} || n < 2) {
    return Fail("N must be a whole number of at least 2");
  }
  bench::World world(n, bench::Selection::kIdentical);
  if (!world.Error().empty()) {
    return Fail(world.Error());
  }
  // One refresh first, so that the measured one finds every cache and table as a later one would.
  world.Refresh();
  std::size_t nRead = 0;
  if (mode == "refresh") {
    Measured([&] { nRead = world.Refresh(); });
  } else if (mode == "floor") {
    Measured(bench::HostRead);
    nRead = bench::kBoundPropertyCount;
  } else if (mode == "apply") {
    Measured([&] { nRead = world.Bar().Set(L"StartingAngle", 45.0) == hostsim::BindStatus::kOk ? 14 : 0; });
  } else if (mode == "scan-fixture" || mode == "locked-fixture") {
    const bool bScan = mode == "scan-fixture";
    Measured([&] {
      nRead = world.Refresh();
      double right = 0;
      for (const hostsim::Node* node : world.Doc().Nodes()) {
        if (bScan) {
          for (const hostsim::Node* other : world.Doc().Nodes()) {
            right = std::max(right, other->record.geometry.cx);
          }
        } else {
          g_nLocked.fetch_add(node->number > 0 ? 1 : 0, std::memory_order_relaxed);
        }
      }
      std::atomic_signal_fence(std::memory_order_seq_cst);
      nRead += right > 1 ? 1 : 0;
    });
  } else if (mode == "change") {
    hostsim::Document& doc = world.Doc();
    doc.Select({doc.FindNode(1)});
    world.Bar().Flush();
    shell::serve::ChangeTracker tracker;
    static_cast<void>(tracker.TakeDocument(true).dump());
    if (world.Bar().Set(L"StartingAngle", 45.0) != hostsim::BindStatus::kOk) {
      return Fail("the bar refused StartingAngle");
    }
    std::string event;
    Measured([&] { event = tracker.TakeDocument().dump(); });
    // One node changed: its record goes, and nothing of the others.
    if (event.find("\"nodes\"") == std::string::npos || event.size() > 400) {
      return Fail("the change event is not one node's: " + event.substr(0, 400));
    }
    nRead = bench::kBoundPropertyCount;
  } else {
    return Fail("unknown work " + std::string(mode));
  }
  if (nRead != bench::kBoundPropertyCount) {
    return Fail("the work did not run as it must (" + std::to_string(nRead) + ")");
  }
  return 0;
}
