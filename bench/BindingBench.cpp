// SPDX-License-Identifier: Apache-2.0
// The binding benchmark: reading and writing "StartingAngle" through the delegates the data source bound by
// name, timed in alternation with direct member calls on the same object; and what looking a
// delegate up by name costs, which a host does once, at binding time.
#include <EllipseToolCore/WEllipseDataSource.h>
#include <TvoUtils/Delegate.h>

#include "Paired.h"
#include "Suite.h"
#include "Summary.h"
#include "World.h"

namespace bench {

namespace {

const std::string kDelegate = "property_delegate";
constexpr std::size_t kBatch = 10000;
constexpr double kAngles[2] = {20.0, 40.0};

// An empty selection: the data source stays on the application's ellipse preferences, so that a
// put applies to one small record and the binding's own cost is not drowned by a document's.
void Binding(benchmark::State& state) {
  World world(0, Selection::kIdentical);
  if (!world.Error().empty()) {
    state.SkipWithError(world.Error().c_str());
    return;
  }
  WEllipseDataSource* pSource = world.Source();
  const CString strGet = L"get_StartingAngle";
  const CString strPut = L"put_StartingAngle";
  const CString strProperty = L"StartingAngle";
  const auto lookup = [pSource](const CString& name) {
    return pSource->GetDynamicDelegate(name, pSource->GetDynamicType(name));
  };
  const TvoUtils::Delegate<double()> get(lookup(strGet));
  const TvoUtils::Delegate<void(const double&)> put(lookup(strPut));
  if (get.IsEmpty() || put.IsEmpty()) {
    state.SkipWithError("no get_ or put_StartingAngle delegate");
    return;
  }
  Stopwatches watches(kBatch);
  std::size_t i = 0;
  bool bStored = true;
  for (auto _ : state) {
    const double seconds = watches.Time("get_delegate", [&] { benchmark::DoNotOptimize(get()); });
    watches.Time("get_direct", [&] {
      benchmark::DoNotOptimize(pSource);
      benchmark::DoNotOptimize(pSource->GetStartingAngle());
    });
    watches.Time("put_delegate", [&] { put(kAngles[i++ & 1]); });
    bStored = bStored && pSource->GetStartingAngle() == kAngles[(i - 1) & 1];
    watches.Time("put_direct", [&] {
      benchmark::DoNotOptimize(pSource);
      pSource->SetStartingAngle(kAngles[i++ & 1]);
    });
    bStored = bStored && pSource->GetStartingAngle() == kAngles[(i - 1) & 1];
    watches.Time("lookup_by_name", [&] { benchmark::DoNotOptimize(lookup(strGet)); });
    watches.Time("bar_get_by_name", [&] { benchmark::DoNotOptimize(world.Bar().Get(strProperty)); });
    state.SetIterationTime(seconds);
  }
  if (!bStored) {
    state.SkipWithError("a put did not store the angle");
  }
  watches.Report(state);
}

}  // namespace

void RegisterBinding() {
  Summary& summary = TheSummary();
  const std::string name = kDelegate + "/StartingAngle";
  benchmark::RegisterBenchmark(name.c_str(), Binding)->UseManualTime()->Unit(benchmark::kMicrosecond);
  summary.AddRatio(kDelegate, "get StartingAngle: delegate vs direct", {name, "get_delegate_ns"},
                   {name, "get_direct_ns"}, 0, 3);
  summary.AddRatio(kDelegate, "put StartingAngle: delegate vs direct", {name, "put_delegate_ns"},
                   {name, "put_direct_ns"}, 0, 3);
  summary.AddReport(kDelegate, "delegate lookup by name (vs direct get)", {name, "lookup_by_name_ns"},
                    {name, "get_direct_ns"});
  summary.AddReport(kDelegate, "bar Get by name (vs direct get)", {name, "bar_get_by_name_ns"},
                    {name, "get_direct_ns"});
}

}  // namespace bench
