// SPDX-License-Identifier: Apache-2.0
// The refresh benchmarks, whose counters also give the refresh's allocation rows: the property
// bar's refresh after a selection change, timed in alternation with the least refresh the host's
// own calls make of the same selection (Floors.h), which reads every record ("refresh") or stops
// at the second ellipse ("early_stop"). The refresh is also timed beside the host's read of the
// selection alone, which leaves out what a refresh costs whatever the selection's size.
#include <cstring>
#include <vector>

#include <VgxCore/Application.h>
#include <VgxCore/Objects.h>
#include <hostsim/Calls.h>

#include "Floors.h"
#include "Paired.h"
#include "Suite.h"
#include "Summary.h"
#include "World.h"

namespace bench {

namespace {

const std::string kEarlyStop = "early_stop";

// "module": raise "SelectionChange", then the bar re-reads the fourteen properties it was told
// of; "baseline": the host's own calls for the same refresh, on the same document, right after;
// "read" (equal ellipses only): the host's read of the selection alone.
void Refresh(benchmark::State& state, std::size_t n, Selection selection) {
  World world(n, selection);
  if (!world.Error().empty()) {
    state.SkipWithError(world.Error().c_str());
    return;
  }
  Stopwatches watches(BatchFor(n));
  std::size_t nRead = 0;
  std::uint64_t nRecords = 0;
  std::uint64_t nRefreshes = 0;
  RefreshFloor floor(world, selection);
  std::size_t nFloorRead = kBoundPropertyCount;
  for (auto _ : state) {
    const std::uint64_t nRecordsBefore = hostsim::Calls().GetObjectProp;
    const double seconds = watches.Time("module", [&] { nRead = world.Refresh(); });
    nRecords += hostsim::Calls().GetObjectProp - nRecordsBefore;
    nRefreshes += watches.Batch();
    if (selection == Selection::kIdentical) {
      watches.Time("read", HostRead);
    }
    // The floor has the event to itself while it runs; one untimed refresh on each side of the
    // switch lets the framework take in its changed table outside the samples.
    floor.Take();
    floor.Refresh();
    watches.Time("baseline", [&] { nFloorRead = floor.Refresh(); });
    floor.GiveBack();
    world.Refresh();
    state.SetIterationTime(seconds);
  }
  // The work must really have been done: every property re-read, the blank state as built.
  const hostsim::Value* pBlank = world.Bar().Shown(L"StartingAngleBlank");
  const int nExpectedBlank = selection == Selection::kSecondDiffers ? 1 : 0;
  // Identical ellipses must all be read; with the second one differing in every value, the read
  // stops after it.
  const std::uint64_t nExpectedRecords = selection == Selection::kIdentical ? n : 2;
  if (nRead != kBoundPropertyCount) {
    state.SkipWithError("the bar did not re-read all fourteen properties");
  } else if (nRecords != nExpectedRecords * nRefreshes) {
    state.SkipWithError("a refresh did not read the number of records its selection calls for");
  } else if (pBlank == nullptr || std::get<int>(*pBlank) != nExpectedBlank) {
    state.SkipWithError("StartingAngleBlank does not show the selection's state");
  } else if (nFloorRead != kBoundPropertyCount || floor.Handled() == 0 ||
             floor.Differed() != (selection == Selection::kIdentical ? 0 : floor.Handled())) {
    state.SkipWithError("the floor's refresh did not notify, re-read and compare as a refresh must");
  }
  watches.Report(state);
  state.counters["N"] = static_cast<double>(n);
  state.counters["records_read"] = static_cast<double>(nRecords) / static_cast<double>(nRefreshes);
  state.counters["heap_per_ellipse"] = HeapPerEllipse(n);
}

}  // namespace

void RegisterRefresh() {
  Summary& summary = TheSummary();
  std::vector<std::size_t> sizes(std::begin(kSizes), std::end(kSizes));
  if (LargeRun()) {
    sizes.push_back(kLargeSize);
  }
  for (std::size_t n : sizes) {
    const std::string name = kRefreshBench + "/N:" + std::to_string(n);
    benchmark::RegisterBenchmark(name.c_str(), Refresh, n, Selection::kIdentical)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    summary.AddRatio(kRefreshBench, "refresh vs the host calls of a conforming refresh, N=" + std::to_string(n),
                     {name, "module_ns"}, {name, "baseline_ns"}, 0, 1.02);
    summary.AddReport(kRefreshBench, "refresh vs the host's read of the selection alone, N=" + std::to_string(n),
                      {name, "module_ns"}, {name, "read_ns"});
    if (n == kLargeSize) {
      summary.AddCounter(kRefreshBench, "heap bytes per ellipse (document + module), N=" + std::to_string(n), name,
                         "heap_per_ellipse", 0, 0, "none");
    }
  }
  for (std::size_t n : kSizes) {
    const std::string name = kEarlyStop + "/N:" + std::to_string(n);
    benchmark::RegisterBenchmark(name.c_str(), Refresh, n, Selection::kSecondDiffers)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    summary.AddRatio(kEarlyStop, "early stop vs the host calls of a conforming early stop, N=" + std::to_string(n),
                     {name, "module_ns"}, {name, "baseline_ns"}, 0, 1.5);
  }
}

}  // namespace bench
