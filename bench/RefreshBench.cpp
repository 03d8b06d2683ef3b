// The refresh benchmarks, whose counters also give the refresh's allocation rows: the property
// bar's refresh after a selection change, timed in alternation with the host's own unavoidable
// reading of the same selection ("refresh") or with the least a read that stops at the second
// ellipse must do ("early_stop").
#include <cstring>
#include <vector>

#include <VgxCore/Application.h>
#include <VgxCore/Objects.h>
#include <hostsim/Calls.h>

#include "Paired.h"
#include "Suite.h"
#include "Summary.h"
#include "World.h"

namespace bench {

namespace {

const std::string kEarlyStop = "early_stop";

// The early stop's floor: the selection's node vector copied once, and the first two records
// read and compared, which is as far as a read can stop when the second already differs.
void HostOneCopyTwoRecords() {
  IQuilSelection* pSelection = QUILGetAppInterface()->GetActiveDocument()->GetSelection();
  const std::vector<WNodeHandle*> nodes = pSelection->GetSelectedNodes(0);
  ELLPATH records[2]{};
  std::size_t nRead = 0;
  for (WNodeHandle* pNode : nodes) {
    if (GetObjectKind(pNode) != kObjectKindEllipse) {
      continue;
    }
    if (const auto* pRecord = static_cast<const ELLPATH*>(GetObjectProp(pNode, kEllipsePropId, nullptr))) {
      std::memcpy(&records[nRead], pRecord, sizeof records[nRead]);
      if (++nRead == 2) {
        break;
      }
    }
  }
  int bDiffers = static_cast<int>(nRead == 2) & (static_cast<int>(records[0].nStartAngle != records[1].nStartAngle) |
                                                 static_cast<int>(records[0].nEndAngle != records[1].nEndAngle) |
                                                 static_cast<int>(records[0].bPie != records[1].bPie));
  benchmark::DoNotOptimize(bDiffers);
}

// "module": raise "SelectionChange", then the bar re-reads the fourteen properties it was told
// of; "baseline": the host's own work, on the same document, right after.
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
  for (auto _ : state) {
    const std::uint64_t nRecordsBefore = hostsim::Calls().GetObjectProp;
    const double seconds = watches.Time("module", [&] { nRead = world.Refresh(); });
    nRecords += hostsim::Calls().GetObjectProp - nRecordsBefore;
    nRefreshes += watches.Batch();
    if (selection == Selection::kIdentical) {
      watches.Time("baseline", HostRead);
    } else {
      watches.Time("baseline", HostOneCopyTwoRecords);
    }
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
    summary.AddRatio(kRefreshBench, "refresh, N=" + std::to_string(n), {name, "module_ns"}, {name, "baseline_ns"}, 0,
                     1.02);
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
    summary.AddRatio(kEarlyStop, "early stop vs one node-vector copy and two records, N=" + std::to_string(n),
                     {name, "module_ns"}, {name, "baseline_ns"}, 0, 1.5);
  }
}

}  // namespace bench
