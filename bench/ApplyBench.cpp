// SPDX-License-Identifier: Apache-2.0
// The apply and undo benchmarks, whose counters also give the apply's allocation rows: one angle
// applied to every selected ellipse, timed in alternation with the host's own backup, display and
// replace-with-undo of the same nodes; and its undo and redo, timed in alternation with the host's
// own undo and redo of the same step.
#include <algorithm>
#include <cmath>
#include <vector>

#include <BaseToolCore/UndoLog.h>
#include <EllipseToolCore/WEllipseDataSource.h>
#include <TvoUtils/Delegate.h>
#include <VgxCore/Application.h>
#include <VgxCore/Objects.h>
#include <hostsim/Calls.h>

#include "CountingAllocator.h"
#include "Paired.h"
#include "Suite.h"
#include "Summary.h"
#include "World.h"

namespace bench {

namespace {

const std::string kUndoRedo = "undo_redo";
const std::string kUndoMemory = "undo_memory";

// Two starting angles, in degrees, both unlike the documents' own (60 degrees), so that every
// apply changes every ellipse.
constexpr double kAngles[2] = {45.0, 135.0};

// The object-convention end angle that a tool starting angle of `degrees` becomes.
std::int32_t ObjectEndAngle(double degrees) {
  return MirrorAngle(static_cast<std::int32_t>(std::lround(degrees * kAngleScale)));
}

const CString& StartingAngleName() {
  static const CString name = L"StartingAngle";
  return name;
}

// Takes the last step back and clears the redo stack with a step of its own, so that the next
// apply neither frees the undone copies nor finds more than one replaced node per ellipse.
bool Rewind(hostsim::Document& doc) {
  if (!doc.Undo()) {
    return false;
  }
  LogPropertiesEdit(&doc, 1);
  return true;
}

// Every selected ellipse took the angle, not just the ends of the selection; outside the timed
// region, since it reads every record once more.
bool AllEndAnglesAre(const hostsim::Document& doc, std::size_t n, std::int32_t angle) {
  const std::vector<hostsim::Node*>& selection = doc.Selection();
  return selection.size() == n && std::all_of(selection.begin(), selection.end(), [angle](const hostsim::Node* node) {
           return node->record.ellpath.nEndAngle == angle;
         });
}

// Sizes at which the apply's undo step has just outgrown a power of two: with the step's own
// properties-edit record, N replacements make N + 1 records.
constexpr std::size_t kPowerSizes[] = {1024, 1025, 131072, 131073, 1048576, 1048577};

std::vector<std::size_t> ApplySizes() {
  std::vector<std::size_t> sizes(std::begin(kSizes), std::end(kSizes));
  if (LargeRun()) {
    sizes.push_back(kLargeSize);
  }
  return sizes;
}

// The host alone, making every call that an undoable edit of the selection takes: one bracket
// with its properties-edit record, the selection told of the edit and of each node, and per
// selected ellipse a backup copy, its record changed, its display built and the copy put in the
// node's place with an undo record. No apply can do less, so this is the floor.
void HostApply(std::int32_t nEndAngle) {
  IQuilDocComponent* pDoc = QUILGetAppInterface()->GetActiveDocument();
  IQuilChangeBracket* pBracket = pDoc->GetChangeBracket();
  pBracket->BeginChange();
  LogPropertiesEdit(pDoc, 1);
  IQuilSelection* pSelection = pDoc->GetSelection();
  const std::vector<WNodeHandle*> nodes = pSelection->GetSelectedNodes(0);
  pSelection->NotifyEditStart();
  for (WNodeHandle* pNode : nodes) {
    if (GetObjectKind(pNode) != kObjectKindEllipse) {
      continue;
    }
    pSelection->NotifyNodeEdit(pNode, 0);
    WNodeHandle* pCopy = OBJBackupObject(pDoc, pNode);
    static_cast<ELLPATH*>(GetObjectProp(pCopy, kEllipsePropId, nullptr))->nEndAngle = nEndAngle;
    CreateDisplay(pDoc, pCopy, nullptr);
    LogObjectReplace(pDoc, pNode, pCopy);
  }
  pBracket->EndChange(0);
}

// The host's apply on the module's own document, with the tool component deaf for the while, so
// that the host's "SelectionChange" reaches no module code, then the host's own read of the N
// records a bar's refresh needs; the step is taken back afterwards. "baseline" is the apply alone,
// "baseline_read" the apply and the read.
bool TimedHostApply(Stopwatches& watches, hostsim::Document& doc, std::size_t n, std::int32_t nEndAngle) {
  SetComponentListening(false);
  const double apply = watches.Time("baseline", [&] { HostApply(nEndAngle); });
  const double read = watches.Time("host_read", HostRead);
  watches.Add("baseline_read", apply + read);
  const bool bApplied = AllEndAnglesAre(doc, n, nEndAngle) && Rewind(doc);
  SetComponentListening(true);
  return bApplied;
}

struct ApplyWorld {
  explicit ApplyWorld(std::size_t n) : world(n, Selection::kIdentical) {
    if (!world.Error().empty()) {
      return;
    }
    static const CString kPut = L"put_StartingAngle";
    WEllipseDataSource& source = *world.Source();
    put = TvoUtils::Delegate<void(const double&)>(source.GetDynamicDelegate(kPut, source.GetDynamicType(kPut)));
  }

  World world;
  TvoUtils::Delegate<void(const double&)> put;
};

// "module": bar.Set, the put and then the bar's re-read of what the apply notified; "put_only":
// the bound put_StartingAngle delegate alone, its re-read left untimed; "baseline": the host's
// own apply. Each is taken back before the next.
void Apply(benchmark::State& state, std::size_t n) {
  ApplyWorld w(n);
  if (!w.world.Error().empty() || w.put.IsEmpty()) {
    state.SkipWithError(w.world.Error().empty() ? "no put_StartingAngle delegate" : w.world.Error().c_str());
    return;
  }
  hostsim::Document& doc = w.world.Doc();
  hostsim::PropertyBar& bar = w.world.Bar();
  // Once of each first, so that the host's reusable vectors have their capacity before counting.
  Stopwatches warmup(1);
  bool bApplied = bar.Set(StartingAngleName(), kAngles[1]) == hostsim::BindStatus::kOk && Rewind(doc);
  bar.Flush();
  bApplied = bApplied && TimedHostApply(warmup, doc, n, ObjectEndAngle(kAngles[1]));

  Stopwatches watches(1);
  const std::uint64_t nReplacedBefore = hostsim::Calls().LogObjectReplace;
  std::size_t i = 0;
  for (auto _ : state) {
    const double angle = kAngles[i++ & 1];
    const double seconds =
        watches.Time("module", [&] { benchmark::DoNotOptimize(bar.Set(StartingAngleName(), angle)); });
    bApplied = bApplied && AllEndAnglesAre(doc, n, ObjectEndAngle(angle)) && Rewind(doc);
    bar.Flush();
    watches.Time("put_only", [&] { w.put(angle); });
    bar.Flush();
    bApplied = bApplied && AllEndAnglesAre(doc, n, ObjectEndAngle(angle)) && Rewind(doc);
    bar.Flush();
    bApplied = bApplied && TimedHostApply(watches, doc, n, ObjectEndAngle(angle));
    state.SetIterationTime(seconds);
  }
  const double replaced = static_cast<double>(hostsim::Calls().LogObjectReplace - nReplacedBefore) /
                          static_cast<double>(state.iterations());
  // The module's two applies per iteration each replace every ellipse; the host's calls count too.
  if (!bApplied || replaced != 3.0 * static_cast<double>(n)) {
    state.SkipWithError("an apply did not give every selected ellipse its new angle");
  }
  watches.Report(state);
  state.counters["N"] = static_cast<double>(n);
  state.counters["heap_per_ellipse"] = HeapPerEllipse(n);
}

// The module's apply, untimed, and the heap it leaves held: the replaced nodes the undo step keeps,
// the step's records and snapshots, and whatever the module keeps beyond the apply. The document's
// own size does not change, as each copy takes its node's place. Per ellipse.
struct ApplyFootprint {
  bool bOk = false;
  double bytesPerEllipse = 0;
};

ApplyFootprint MeasuredApply(hostsim::Document& doc, hostsim::PropertyBar& bar, std::size_t n, double angle) {
  const std::int64_t before = LiveHeapBytes();
  ApplyFootprint footprint;
  footprint.bOk = bar.Set(StartingAngleName(), angle) == hostsim::BindStatus::kOk;
  bar.Flush();
  footprint.bytesPerEllipse = static_cast<double>(LiveHeapBytes() - before) / static_cast<double>(n);
  footprint.bOk = footprint.bOk && AllEndAnglesAre(doc, n, ObjectEndAngle(angle));
  return footprint;
}

void ReportFootprint(benchmark::State& state, const hostsim::Document& doc, double bytesPerEllipse) {
  const double chunk = static_cast<double>(ChunkBytes(doc.Nodes().front()));
  state.counters["undo_heap_per_ellipse"] = bytesPerEllipse;
  state.counters["node_chunk_bytes"] = chunk;
  state.counters["undo_heap_over_chunk"] = bytesPerEllipse / chunk;
}

// "undo" and "redo": the module's apply taken back and done again through the document, each with
// the bar's refresh that the step's "SelectionChange" asks for. "host_undo" and "host_redo": the
// same step taken back and done again with the tool component deaf, each followed by the host's
// own read of the N records that any bar's refresh needs: the floor, as the document must swap
// the nodes back and something must read them for the bar to show their values. The two pairs
// take turns at going first. The apply itself is untimed.
void UndoRedo(benchmark::State& state, std::size_t n) {
  World world(n, Selection::kIdentical);
  if (!world.Error().empty()) {
    state.SkipWithError(world.Error().c_str());
    return;
  }
  hostsim::Document& doc = world.Doc();
  hostsim::PropertyBar& bar = world.Bar();
  Stopwatches watches(1);
  // Once first, so that the reusable vectors of the host and the module have their capacity.
  bool bOk = MeasuredApply(doc, bar, n, kAngles[1]).bOk && Rewind(doc);
  bar.Flush();
  // An undo and a redo of the step, each timed with the refresh that follows it.
  const auto steps = [&](double angle, const char* pszUndo, const char* pszRedo, const auto& refresh) {
    const double seconds = watches.Time(pszUndo, [&] {
      bOk = doc.Undo() && bOk;
      refresh();
    });
    bOk = bOk && AllEndAnglesAre(doc, n, kEndAngle);
    watches.Time(pszRedo, [&] {
      bOk = doc.Redo() && bOk;
      refresh();
    });
    bOk = bOk && AllEndAnglesAre(doc, n, ObjectEndAngle(angle));
    return seconds;
  };
  const auto moduleSteps = [&](double angle) { return steps(angle, "undo", "redo", [&] { bar.Flush(); }); };
  const auto hostSteps = [&](double angle) {
    SetComponentListening(false);
    steps(angle, "host_undo", "host_redo", HostRead);
    SetComponentListening(true);
  };
  double bytesPerEllipse = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const double angle = kAngles[i & 1];
    const ApplyFootprint footprint = MeasuredApply(doc, bar, n, angle);
    bOk = bOk && footprint.bOk;
    bytesPerEllipse = footprint.bytesPerEllipse;
    double seconds = 0;
    if ((i++ & 1) == 0) {
      seconds = moduleSteps(angle);
      hostSteps(angle);
    } else {
      hostSteps(angle);
      seconds = moduleSteps(angle);
    }
    bOk = bOk && Rewind(doc);
    bar.Flush();
    state.SetIterationTime(seconds);
  }
  if (!bOk) {
    state.SkipWithError("an undo or redo did not restore the document");
  }
  watches.Report(state);
  state.counters["N"] = static_cast<double>(n);
  ReportFootprint(state, doc, bytesPerEllipse);
}

// The undo step's heap alone, at sizes where its record vector has just grown: one apply.
void UndoMemory(benchmark::State& state, std::size_t n) {
  World world(n, Selection::kIdentical);
  if (!world.Error().empty()) {
    state.SkipWithError(world.Error().c_str());
    return;
  }
  hostsim::Document& doc = world.Doc();
  hostsim::PropertyBar& bar = world.Bar();
  bool bOk = MeasuredApply(doc, bar, n, kAngles[1]).bOk && Rewind(doc);
  bar.Flush();
  double bytesPerEllipse = 0;
  for (auto _ : state) {
    const ApplyFootprint footprint = MeasuredApply(doc, bar, n, kAngles[0]);
    bOk = bOk && footprint.bOk && Rewind(doc);
    bar.Flush();
    bytesPerEllipse = footprint.bytesPerEllipse;
  }
  if (!bOk) {
    state.SkipWithError("an apply did not give every selected ellipse its new angle");
  }
  state.counters["N"] = static_cast<double>(n);
  ReportFootprint(state, doc, bytesPerEllipse);
}

}  // namespace

void RegisterApply() {
  Summary& summary = TheSummary();
  for (std::size_t n : ApplySizes()) {
    const std::string name = kApplyBench + "/N:" + std::to_string(n);
    const std::string size = ", N=" + std::to_string(n);
    benchmark::RegisterBenchmark(name.c_str(), Apply, n)->UseManualTime()->Unit(benchmark::kMillisecond);
    summary.AddRatio(kApplyBench,
                     "through the bar vs host apply (baseline excludes the re-read by construction)" + size,
                     {name, "module_ns"}, {name, "baseline_ns"}, 0, 1.2);
    summary.AddRatio(kApplyBench, "through the bar vs host apply + one refresh of N records" + size,
                     {name, "module_ns"}, {name, "baseline_read_ns"}, 0, 1.15);
    summary.AddRatio(kApplyBench, "apply, put delegate only" + size, {name, "put_only_ns"}, {name, "baseline_ns"}, 0,
                     1.1);
    if (n == kLargeSize) {
      summary.AddCounter(kApplyBench, "heap bytes per ellipse (document + module)" + size, name, "heap_per_ellipse", 0,
                         0, "none");
    }
  }
  const std::string large = kApplyBench + "/N:1000000";
  const std::string small = kApplyBench + "/N:100000";
  summary.AddRatio(kApplyBench, "linear: bar apply t(1e6) / t(1e5)", {large, "module_ns"}, {small, "module_ns"}, 9, 11);
  summary.AddRatio(kApplyBench, "linear: put only t(1e6) / t(1e5)", {large, "put_only_ns"}, {small, "put_only_ns"}, 9,
                   11);
  // The same ratio for the host's own work: what the memory system makes of ten times the nodes.
  summary.AddReport(kApplyBench, "linear: baseline t(1e6) / t(1e5)", {large, "baseline_ns"}, {small, "baseline_ns"});

  for (std::size_t n : ApplySizes()) {
    const std::string name = kUndoRedo + "/N:" + std::to_string(n);
    const std::string size = ", N=" + std::to_string(n);
    benchmark::RegisterBenchmark(name.c_str(), UndoRedo, n)->UseManualTime()->Unit(benchmark::kMillisecond);
    summary.AddRatio(kUndoRedo, "undo vs host undo + read of N records" + size, {name, "undo_ns"},
                     {name, "host_undo_ns"}, 0, 1.1);
    summary.AddRatio(kUndoRedo, "redo vs host redo + read of N records" + size, {name, "redo_ns"},
                     {name, "host_redo_ns"}, 0, 1.1);
    summary.AddCounter(kUndoRedo, "undo heap per ellipse / node chunk" + size, name, "undo_heap_over_chunk", 0, 1.5);
  }
  // The chunk the memory rows divide by, as this machine's allocator gives it for a node.
  summary.AddCounter(kUndoRedo, "node chunk bytes (malloc_usable_size of a node + its size word)",
                     kUndoRedo + "/N:" + std::to_string(ApplySizes().front()), "node_chunk_bytes", 0, 0, "none");
  for (std::size_t n : kPowerSizes) {
    const std::string name = kUndoMemory + "/N:" + std::to_string(n);
    benchmark::RegisterBenchmark(name.c_str(), UndoMemory, n)->Iterations(1)->Unit(benchmark::kMillisecond);
    summary.AddCounter(kUndoMemory,
                       "undo heap per ellipse / node chunk, N=" + std::to_string(n) + " (records past 2^k)", name,
                       "undo_heap_over_chunk", 0, 1.5);
  }
}

}  // namespace bench
