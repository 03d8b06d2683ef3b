// SPDX-License-Identifier: Apache-2.0
// The event benchmark: raising an application event to K handlers: the data source's own
// document-event handler against K direct calls of it, and an empty handler subscribed as the
// module subscribes against the same dispatch to K bare entries of the table (Floors.h), the least
// a subscription can be, with the direct calls reported beside it. The event is raised through its
// resolved handle, as a host raises the events
// it knows; the raise by name, which looks the name up each time, is timed beside it.
#include <algorithm>
#include <memory>
#include <vector>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <TvoFrmWk/DataContext.h>
#include <binding/EventSubscription.h>
#include <hostsim/Application.h>
#include <hostsim/Events.h>

#include "Floors.h"
#include "Paired.h"
#include "Suite.h"
#include "Summary.h"

namespace bench {

namespace {

const std::string kDispatch = "event_dispatch";
constexpr std::size_t kHandlerCounts[] = {1, 10, 100};

/// A listener whose handler only counts, subscribed the way the module subscribes its own.
class CountingListener final : public AppEventListener {
 public:
  CountingListener() : AppEventListener(true) {}
  void InitEventMap() override {
    if (!m_bEventMapInitialized) {
      SubscribeEvent<&CountingListener::OnEvent>(EventName(), this);
    }
    m_bEventMapInitialized = true;
  }
  [[gnu::noinline]] void OnEvent() { benchmark::DoNotOptimize(++m_nCalls); }

  static const CString& EventName() {
    static const CString name = L"BenchmarkEvent";
    return name;
  }

  std::uint64_t m_nCalls = 0;
};

/// The floor's handler: what an empty handler's entry can least be, a plain function that the
/// dispatch calls with its object, doing what the listener's handler does.
struct CallCount {
  std::uint64_t n = 0;

  static void Count(void* object) { benchmark::DoNotOptimize(++static_cast<CallCount*>(object)->n); }

  static const CString& EventName() {
    static const CString name = L"BenchmarkFloorEvent";
    return name;
  }
};

// Raises per sample, so that a sample spans about the same number of handler calls at every K.
std::size_t RaisesPerSample(std::size_t k) { return std::max<std::size_t>(20000 / k, 1); }

// "raise": the framework's dispatch of the event, through its handle, to the K handlers;
// "raise_by_name": the same by name; "direct": the same K handlers called in a plain loop.
void EmptyHandlers(benchmark::State& state, std::size_t k) {
  hostsim::Application::Instance().Reset();
  std::vector<std::unique_ptr<CountingListener>> listeners;
  for (std::size_t i = 0; i < k; ++i) {
    listeners.push_back(std::make_unique<CountingListener>());
  }
  hostsim::InitPendingListeners();
  // The floor: as many bare entries under an event of their own, raised by the same dispatch.
  std::vector<CallCount> counts(k);
  std::vector<std::unique_ptr<BareEntry>> entries;
  for (CallCount& count : counts) {
    entries.push_back(std::make_unique<BareEntry>(CallCount::EventName(), &count, &CallCount::Count));
  }
  const hostsim::AppEventId event = hostsim::ResolveAppEvent(CountingListener::EventName());
  const hostsim::AppEventId floorEvent = hostsim::ResolveAppEvent(CallCount::EventName());
  Stopwatches watches(RaisesPerSample(k));
  for (auto _ : state) {
    const double seconds = watches.Time("raise", [event] { hostsim::RaiseAppEvent(event); });
    watches.Time("floor", [floorEvent] { hostsim::RaiseAppEvent(floorEvent); });
    watches.Time("raise_by_name", [] { hostsim::RaiseAppEvent(CountingListener::EventName()); });
    watches.Time("direct", [&] {
      for (const auto& listener : listeners) {
        listener->OnEvent();
      }
    });
    state.SetIterationTime(seconds);
  }
  const std::uint64_t nRaises = static_cast<std::uint64_t>(state.iterations()) * watches.Batch();
  for (const auto& listener : listeners) {
    if (listener->m_nCalls != 3 * nRaises) {
      state.SkipWithError("a handler was not called once per event");
      break;
    }
  }
  for (const CallCount& count : counts) {
    if (count.n != nRaises) {
      state.SkipWithError("a floor entry was not called once per event");
      break;
    }
  }
  watches.Report(state);
  state.counters["K"] = static_cast<double>(k);
}

// K ellipse data sources made by the module's own creation path; each hears "NewDocument".
void ModuleHandlers(benchmark::State& state, std::size_t k) {
  hostsim::Application& app = hostsim::Application::Instance();
  app.Reset();
  std::vector<std::unique_ptr<WEllipseDataSource>> sources;
  for (std::size_t i = 0; i < k; ++i) {
    sources.emplace_back(WEllipseDataSource::CreateDataSourceInstance(&app.FrameContext()));
  }
  hostsim::InitPendingListeners();
  const CString name = L"NewDocument";
  const auto& table = hostsim::GetAppEventTable().m_Map;
  const auto it = table.find(name);
  if (it == table.end() || it->second.size() != k) {
    state.SkipWithError("the data sources did not all subscribe \"NewDocument\"");
    return;
  }
  const hostsim::AppEventId event = hostsim::ResolveAppEvent(name);
  Stopwatches watches(RaisesPerSample(k));
  for (auto _ : state) {
    const double seconds = watches.Time("raise", [event] { hostsim::RaiseAppEvent(event); });
    watches.Time("raise_by_name", [&] { hostsim::RaiseAppEvent(name); });
    watches.Time("direct", [&] {
      for (const auto& pSource : sources) {
        pSource->OnNewOrCloseDocument();
      }
    });
    state.SetIterationTime(seconds);
  }
  watches.Report(state);
  state.counters["K"] = static_cast<double>(k);
}

}  // namespace

void RegisterEvents() {
  Summary& summary = TheSummary();
  for (std::size_t k : kHandlerCounts) {
    const std::string name = kDispatch + "/module_handlers/K:" + std::to_string(k);
    benchmark::RegisterBenchmark(name.c_str(), ModuleHandlers, k)->UseManualTime();
    summary.AddRatio(kDispatch, "raise to K=" + std::to_string(k) + " data sources (OnNewOrCloseDocument)",
                     {name, "raise_ns"}, {name, "direct_ns"}, 0, 2);
    summary.AddReport(kDispatch, "raise by name to K=" + std::to_string(k) + " data sources (vs direct)",
                      {name, "raise_by_name_ns"}, {name, "direct_ns"});
  }
  for (std::size_t k : kHandlerCounts) {
    const std::string name = kDispatch + "/empty_handlers/K:" + std::to_string(k);
    benchmark::RegisterBenchmark(name.c_str(), EmptyHandlers, k)->UseManualTime();
    summary.AddRatio(kDispatch,
                     "raise to K=" + std::to_string(k) + " empty handlers vs the same dispatch to bare entries",
                     {name, "raise_ns"}, {name, "floor_ns"}, 0, 2);
    summary.AddReport(kDispatch, "raise to K=" + std::to_string(k) + " empty handlers (vs direct)", {name, "raise_ns"},
                      {name, "direct_ns"});
    summary.AddReport(kDispatch, "raise by name to K=" + std::to_string(k) + " empty handlers (vs direct)",
                      {name, "raise_by_name_ns"}, {name, "direct_ns"});
  }
}

}  // namespace bench
