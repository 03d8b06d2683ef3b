// Figures 1 and 2, and the refresh half of figure 7: the property bar's refresh after a selection
// change, timed in alternation with the host's own unavoidable reading of the same selection.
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

const std::string kFig1 = "fig1_refresh";
const std::string kFig2 = "fig2_early_stop";

// What cannot be avoided: the selected nodes, and per node the kind, the record, a copy of it and
// a comparison with the first.
void HostRead() {
  IQuilDocComponent* pDoc = QUILGetAppInterface()->GetActiveDocument();
  const std::vector<WNodeHandle*> nodes = pDoc->GetSelection()->GetSelectedNodes(0);
  ELLPATH first{};
  bool bHaveFirst = false;
  int bDiffers = 0;
  for (WNodeHandle* pNode : nodes) {
    if (GetObjectKind(pNode) != kObjectKindEllipse) {
      continue;
    }
    const auto* pRecord = static_cast<const ELLPATH*>(GetObjectProp(pNode, kEllipsePropId, nullptr));
    if (pRecord == nullptr) {
      continue;
    }
    ELLPATH r;
    std::memcpy(&r, pRecord, sizeof r);
    if (!bHaveFirst) {
      first = r;
      bHaveFirst = true;
    } else {
      bDiffers |= static_cast<int>(r.nStartAngle != first.nStartAngle) |
                  static_cast<int>(r.nEndAngle != first.nEndAngle) | static_cast<int>(r.bPie != first.bPie);
    }
  }
  benchmark::DoNotOptimize(bDiffers);
}

// The early stop's allowance: the selection's node vector copied twice, and nothing per node.
void HostTwoCopies() {
  IQuilSelection* pSelection = QUILGetAppInterface()->GetActiveDocument()->GetSelection();
  std::vector<WNodeHandle*> first = pSelection->GetSelectedNodes(0);
  std::vector<WNodeHandle*> second = pSelection->GetSelectedNodes(0);
  benchmark::DoNotOptimize(first.data());
  benchmark::DoNotOptimize(second.data());
}

// "module": raise "SelectionChange", then the bar re-reads the fourteen properties it was told
// of; "baseline": the host's own work, on the same document, right after.
void Refresh(benchmark::State& state, std::size_t n, Selection selection) {
  World world(n, selection, Participant::kModule);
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
      watches.Time("baseline", HostTwoCopies);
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
}

}  // namespace

void RegisterRefresh() {
  Summary& summary = TheSummary();
  for (std::size_t n : kSizes) {
    const std::string name = kFig1 + "/N:" + std::to_string(n);
    benchmark::RegisterBenchmark(name.c_str(), Refresh, n, Selection::kIdentical)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    summary.AddRatio("1", "refresh, N=" + std::to_string(n), {name, "module_ns"}, {name, "baseline_ns"}, 0, 1.3);
  }
  for (std::size_t n : kSizes) {
    const std::string name = kFig2 + "/N:" + std::to_string(n);
    benchmark::RegisterBenchmark(name.c_str(), Refresh, n, Selection::kSecondDiffers)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    summary.AddRatio("2", "early stop vs two node-vector copies, N=" + std::to_string(n), {name, "module_ns"},
                     {name, "baseline_ns"}, 0, 1.5);
  }
}

}  // namespace bench
