// Figures 3 and 4, and the apply half of figure 7: one angle applied to every selected ellipse,
// its undo and redo, timed in alternation with the host's own backup, display and
// replace-with-undo of the same nodes.
#include <vector>

#include <BaseToolCore/UndoLog.h>
#include <TvoUtils/Delegate.h>
#include <VgxCore/Application.h>
#include <VgxCore/Objects.h>
#include <EllipseToolCore/WEllipseDataSource.h>
#include <hostsim/Calls.h>

#include "Paired.h"
#include "Suite.h"
#include "Summary.h"
#include "World.h"

namespace bench {

namespace {

const std::string kFig3 = "fig3_apply";
const std::string kFig4 = "fig4_undo_redo";

// Two starting angles, in degrees, both unlike the documents' own (60 degrees), so that every
// apply changes every ellipse.
constexpr double kAngles[2] = {45.0, 135.0};

// The object-convention end angle that a tool starting angle of `degrees` becomes.
std::int32_t ObjectEndAngle(double degrees) {
  return static_cast<std::int32_t>((360.0 - degrees) * 1000000.0 + 0.5);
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

bool EndAnglesAre(const hostsim::Document& doc, std::int32_t angle) {
  return !doc.Selection().empty() && doc.Selection().front()->record.ellpath.nEndAngle == angle &&
         doc.Selection().back()->record.ellpath.nEndAngle == angle;
}

// The host alone: one bracket, and per selected ellipse a backup copy, its record changed, its
// display built and the copy put in the node's place with an undo record.
void HostApply(std::int32_t nEndAngle) {
  IQuilDocComponent* pDoc = QUILGetAppInterface()->GetActiveDocument();
  IQuilChangeBracket* pBracket = pDoc->GetChangeBracket();
  pBracket->BeginChange();
  const std::vector<WNodeHandle*> nodes = pDoc->GetSelection()->GetSelectedNodes(0);
  for (WNodeHandle* pNode : nodes) {
    if (GetObjectKind(pNode) != kObjectKindEllipse) {
      continue;
    }
    WNodeHandle* pCopy = OBJBackupObject(pDoc, pNode);
    static_cast<ELLPATH*>(GetObjectProp(pCopy, kEllipsePropId, nullptr))->nEndAngle = nEndAngle;
    CreateDisplay(pDoc, pCopy, nullptr);
    LogObjectReplace(pDoc, pNode, pCopy);
  }
  pBracket->EndChange(0);
}

// The host's apply on the module's own document, with the tool component deaf for the while, so
// that the host's "SelectionChange" reaches no module code; the step is taken back afterwards.
bool TimedHostApply(Stopwatches& watches, hostsim::Document& doc, std::int32_t nEndAngle) {
  SetComponentListening(false);
  watches.Time("baseline", [&] { HostApply(nEndAngle); });
  const bool bApplied = EndAnglesAre(doc, nEndAngle) && Rewind(doc);
  SetComponentListening(true);
  return bApplied;
}

struct ApplyWorld {
  explicit ApplyWorld(std::size_t n) : world(n, Selection::kIdentical, Participant::kModule) {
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
  bApplied = bApplied && TimedHostApply(warmup, doc, ObjectEndAngle(kAngles[1]));

  Stopwatches watches(1);
  const std::uint64_t nReplacedBefore = hostsim::Calls().LogObjectReplace;
  std::size_t i = 0;
  for (auto _ : state) {
    const double angle = kAngles[i++ & 1];
    const double seconds = watches.Time("module", [&] { benchmark::DoNotOptimize(bar.Set(StartingAngleName(), angle)); });
    bApplied = bApplied && EndAnglesAre(doc, ObjectEndAngle(angle)) && Rewind(doc);
    bar.Flush();
    watches.Time("put_only", [&] { w.put(angle); });
    bar.Flush();
    bApplied = bApplied && EndAnglesAre(doc, ObjectEndAngle(angle)) && Rewind(doc);
    bar.Flush();
    bApplied = bApplied && TimedHostApply(watches, doc, ObjectEndAngle(angle));
    state.SetIterationTime(seconds);
  }
  const double replaced = static_cast<double>(hostsim::Calls().LogObjectReplace - nReplacedBefore) /
                          static_cast<double>(state.iterations());
  // The module's two applies per iteration each replace every ellipse; the host's calls count too.
  if (!bApplied || replaced != 3.0 * static_cast<double>(n)) {
    state.SkipWithError("an apply did not replace every selected ellipse");
  }
  watches.Report(state);
  state.counters["N"] = static_cast<double>(n);
}

// "undo" and "redo": the module's apply taken back and done again through the document, each with
// the bar's refresh that the step's "SelectionChange" asks for; "baseline": the host's own apply,
// as in figure 3. The apply itself is untimed.
void UndoRedo(benchmark::State& state, std::size_t n) {
  World world(n, Selection::kIdentical, Participant::kModule);
  if (!world.Error().empty()) {
    state.SkipWithError(world.Error().c_str());
    return;
  }
  hostsim::Document& doc = world.Doc();
  hostsim::PropertyBar& bar = world.Bar();
  Stopwatches watches(1);
  bool bOk = TimedHostApply(watches, doc, ObjectEndAngle(kAngles[1]));
  double bytesPerEllipse = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const double angle = kAngles[i++ & 1];
    const std::size_t nBytesBefore = doc.UndoBytes();
    bOk = bOk && bar.Set(StartingAngleName(), angle) == hostsim::BindStatus::kOk;
    bytesPerEllipse = static_cast<double>(doc.UndoBytes() - nBytesBefore) / static_cast<double>(n);
    const double seconds = watches.Time("undo", [&] {
      bOk = doc.Undo() && bOk;
      bar.Flush();
    });
    bOk = bOk && EndAnglesAre(doc, kEndAngle);
    watches.Time("redo", [&] {
      bOk = doc.Redo() && bOk;
      bar.Flush();
    });
    bOk = bOk && EndAnglesAre(doc, ObjectEndAngle(angle)) && Rewind(doc);
    bar.Flush();
    bOk = bOk && TimedHostApply(watches, doc, ObjectEndAngle(angle));
    state.SetIterationTime(seconds);
  }
  if (!bOk) {
    state.SkipWithError("an undo or redo did not restore the document");
  }
  watches.Report(state);
  state.counters["N"] = static_cast<double>(n);
  state.counters["undo_bytes_per_ellipse"] = bytesPerEllipse;
  state.counters["undo_bytes_over_node"] = bytesPerEllipse / static_cast<double>(sizeof(hostsim::Node));
}

}  // namespace

void RegisterApply() {
  Summary& summary = TheSummary();
  for (std::size_t n : kSizes) {
    const std::string name = kFig3 + "/N:" + std::to_string(n);
    benchmark::RegisterBenchmark(name.c_str(), Apply, n)->UseManualTime()->Unit(benchmark::kMillisecond);
    summary.AddRatio("3", "apply through the bar (put + re-read), N=" + std::to_string(n), {name, "module_ns"},
                     {name, "baseline_ns"}, 0, 1.2);
    summary.AddRatio("3", "apply, put delegate only, N=" + std::to_string(n), {name, "put_only_ns"},
                     {name, "baseline_ns"}, 0, 1.2);
  }
  const std::string large = kFig3 + "/N:1000000";
  const std::string small = kFig3 + "/N:100000";
  summary.AddRatio("3", "linear: bar apply t(1e6) / t(1e5)", {large, "module_ns"}, {small, "module_ns"}, 9, 11);
  summary.AddRatio("3", "linear: put only t(1e6) / t(1e5)", {large, "put_only_ns"}, {small, "put_only_ns"}, 9, 11);
  // The same ratio for the host's own work: what the memory system makes of ten times the nodes.
  summary.AddReport("3", "linear: baseline t(1e6) / t(1e5)", {large, "baseline_ns"}, {small, "baseline_ns"});

  for (std::size_t n : kSizes) {
    const std::string name = kFig4 + "/N:" + std::to_string(n);
    benchmark::RegisterBenchmark(name.c_str(), UndoRedo, n)->UseManualTime()->Unit(benchmark::kMillisecond);
    // The target reads 1.0 to 1.5 times; below 1.0 is faster than the apply's own floor and is
    // counted as a hit, with the literal range shown beside it.
    const std::string target = "<= 1.5 (asked: 1.0 to 1.5)";
    summary.AddRatio("4", "undo vs host apply, N=" + std::to_string(n), {name, "undo_ns"}, {name, "baseline_ns"}, 0,
                     1.5, target);
    summary.AddRatio("4", "redo vs host apply, N=" + std::to_string(n), {name, "redo_ns"}, {name, "baseline_ns"}, 0,
                     1.5, target);
    summary.AddCounter("4", "undo bytes per ellipse / sizeof(Node), N=" + std::to_string(n), name,
                       "undo_bytes_over_node", 0, 1.5);
  }
}

}  // namespace bench
