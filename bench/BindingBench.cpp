// Figure 5: reading and writing "StartingAngle" through the delegates the data source bound by
// name, against direct member calls on the same object; and what looking a delegate up costs.
#include <TvoUtils/Delegate.h>
#include <datasource/WEllipseDataSource.h>

#include "Suite.h"
#include "Summary.h"
#include "World.h"

namespace bench {

namespace {

const std::string kFig5 = "fig5_binding";

// An empty selection: the data source stays on the application's ellipse preferences, so that a
// put applies to one small record and the binding's own cost is not drowned by a document's.
struct BindingWorld {
  World world{0, Selection::kIdentical, Participant::kModule};
  CString strGet = L"get_StartingAngle";
  CString strPut = L"put_StartingAngle";

  [[nodiscard]] TvoUtils::DelegateMemento Lookup(const CString& name) const {
    WEllipseDataSource& source = *world.Source();
    return source.GetDynamicDelegate(name, source.GetDynamicType(name));
  }
};

constexpr double kAngles[2] = {20.0, 40.0};

void DelegateGet(benchmark::State& state) {
  BindingWorld w;
  const TvoUtils::Delegate<double()> get(w.Lookup(w.strGet));
  if (!w.world.Error().empty() || get.IsEmpty()) {
    state.SkipWithError("no get_StartingAngle delegate");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(get());
  }
}

void DirectGet(benchmark::State& state) {
  BindingWorld w;
  WEllipseDataSource* pSource = w.world.Source();
  if (!w.world.Error().empty()) {
    state.SkipWithError(w.world.Error().c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(pSource);
    benchmark::DoNotOptimize(pSource->GetStartingAngle());
  }
}

void DelegatePut(benchmark::State& state) {
  BindingWorld w;
  const TvoUtils::Delegate<void(const double&)> put(w.Lookup(w.strPut));
  if (!w.world.Error().empty() || put.IsEmpty()) {
    state.SkipWithError("no put_StartingAngle delegate");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    put(kAngles[i++ & 1]);
  }
  if (w.world.Source()->GetStartingAngle() != kAngles[(i - 1) & 1]) {
    state.SkipWithError("the put did not store the angle");
  }
}

void DirectPut(benchmark::State& state) {
  BindingWorld w;
  WEllipseDataSource* pSource = w.world.Source();
  if (!w.world.Error().empty()) {
    state.SkipWithError(w.world.Error().c_str());
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pSource);
    pSource->SetStartingAngle(kAngles[i++ & 1]);
  }
  if (pSource->GetStartingAngle() != kAngles[(i - 1) & 1]) {
    state.SkipWithError("the put did not store the angle");
  }
}

// The framework's by-name lookup: the descriptor, then the delegate checked against it.
void LookupByName(benchmark::State& state) {
  BindingWorld w;
  if (!w.world.Error().empty()) {
    state.SkipWithError(w.world.Error().c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.Lookup(w.strGet));
  }
}

// A property bar's read by name: its own lookup of the binding, then the delegate.
void BarGetByName(benchmark::State& state) {
  BindingWorld w;
  if (!w.world.Error().empty()) {
    state.SkipWithError(w.world.Error().c_str());
    return;
  }
  const CString name = L"StartingAngle";
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.world.Bar().Get(name));
  }
}

}  // namespace

void RegisterBinding() {
  Summary& summary = TheSummary();
  const std::string getDelegate = kFig5 + "/get/delegate";
  const std::string getDirect = kFig5 + "/get/direct";
  const std::string putDelegate = kFig5 + "/put/delegate";
  const std::string putDirect = kFig5 + "/put/direct";
  const std::string lookup = kFig5 + "/lookup_by_name";
  const std::string barGet = kFig5 + "/bar_get_by_name";
  benchmark::RegisterBenchmark(getDelegate.c_str(), DelegateGet);
  benchmark::RegisterBenchmark(getDirect.c_str(), DirectGet);
  benchmark::RegisterBenchmark(putDelegate.c_str(), DelegatePut);
  benchmark::RegisterBenchmark(putDirect.c_str(), DirectPut);
  benchmark::RegisterBenchmark(lookup.c_str(), LookupByName);
  benchmark::RegisterBenchmark(barGet.c_str(), BarGetByName);
  summary.AddRatio("5", "get StartingAngle: delegate vs direct", getDelegate, getDirect, 0, 3);
  summary.AddRatio("5", "put StartingAngle: delegate vs direct", putDelegate, putDirect, 0, 3);
  summary.AddReport("5", "delegate lookup by name (vs direct get)", lookup, getDirect);
  summary.AddReport("5", "bar Get by name (vs direct get)", barGet, getDirect);
}

}  // namespace bench
