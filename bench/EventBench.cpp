// Figure 6: raising an application event to K handlers, against K direct calls of the same
// handlers: the data source's own document-event handler, and an empty handler that shows the
// dispatch alone.
#include <memory>
#include <vector>

#include <TvoFrmWk/DataContext.h>
#include <component/EventSubscription.h>
#include <datasource/WEllipseDataSource.h>
#include <hostsim/Application.h>
#include <hostsim/Events.h>

#include "Suite.h"
#include "Summary.h"

namespace bench {

namespace {

const std::string kFig6 = "fig6_dispatch";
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

void EmptyDispatch(benchmark::State& state, std::size_t k) {
  hostsim::Application::Instance().Reset();
  std::vector<std::unique_ptr<CountingListener>> listeners;
  for (std::size_t i = 0; i < k; ++i) {
    listeners.push_back(std::make_unique<CountingListener>());
  }
  hostsim::InitPendingListeners();
  for (auto _ : state) {
    hostsim::RaiseAppEvent(CountingListener::EventName());
  }
  for (const auto& listener : listeners) {
    if (listener->m_nCalls != static_cast<std::uint64_t>(state.iterations())) {
      state.SkipWithError("a handler was not called once per event");
      break;
    }
  }
  state.counters["K"] = static_cast<double>(k);
}

void EmptyDirect(benchmark::State& state, std::size_t k) {
  std::vector<std::unique_ptr<CountingListener>> listeners;
  for (std::size_t i = 0; i < k; ++i) {
    listeners.push_back(std::make_unique<CountingListener>());
  }
  for (auto _ : state) {
    for (const auto& listener : listeners) {
      listener->OnEvent();
    }
  }
  state.counters["K"] = static_cast<double>(k);
}

// K ellipse data sources made by the module's own creation path; each hears "NewDocument".
std::vector<WEllipseDataSource*> MakeSources(std::size_t k) {
  hostsim::Application& app = hostsim::Application::Instance();
  app.Reset();
  std::vector<WEllipseDataSource*> sources;
  for (std::size_t i = 0; i < k; ++i) {
    sources.push_back(WEllipseDataSource::CreateDataSourceInstance(&app.FrameContext()));
  }
  hostsim::InitPendingListeners();
  return sources;
}

void FreeSources(std::vector<WEllipseDataSource*>& sources) {
  for (WEllipseDataSource* pSource : sources) {
    delete pSource;
  }
  sources.clear();
}

void ModuleDispatch(benchmark::State& state, std::size_t k) {
  std::vector<WEllipseDataSource*> sources = MakeSources(k);
  const CString name = L"NewDocument";
  const auto& table = hostsim::GetAppEventTable().m_Map;
  const auto it = table.find(name);
  if (sources.size() != k || it == table.end() || it->second.size() != k) {
    state.SkipWithError("the data sources did not all subscribe \"NewDocument\"");
  } else {
    for (auto _ : state) {
      hostsim::RaiseAppEvent(name);
    }
  }
  FreeSources(sources);
  state.counters["K"] = static_cast<double>(k);
}

void ModuleDirect(benchmark::State& state, std::size_t k) {
  std::vector<WEllipseDataSource*> sources = MakeSources(k);
  for (auto _ : state) {
    for (WEllipseDataSource* pSource : sources) {
      pSource->OnNewOrCloseDocument();
    }
  }
  FreeSources(sources);
  state.counters["K"] = static_cast<double>(k);
}

}  // namespace

void RegisterEvents() {
  Summary& summary = TheSummary();
  for (std::size_t k : kHandlerCounts) {
    const std::string dispatch = Name(kFig6, "module_handler_raise", "K", k);
    const std::string direct = Name(kFig6, "module_handler_direct", "K", k);
    benchmark::RegisterBenchmark(dispatch.c_str(), ModuleDispatch, k);
    benchmark::RegisterBenchmark(direct.c_str(), ModuleDirect, k);
    summary.AddRatio("6", "raise to K=" + std::to_string(k) + " data sources (OnNewOrCloseDocument)", dispatch,
                     direct, 0, 2);
  }
  for (std::size_t k : kHandlerCounts) {
    const std::string dispatch = Name(kFig6, "empty_handler_raise", "K", k);
    const std::string direct = Name(kFig6, "empty_handler_direct", "K", k);
    benchmark::RegisterBenchmark(dispatch.c_str(), EmptyDispatch, k);
    benchmark::RegisterBenchmark(direct.c_str(), EmptyDirect, k);
    summary.AddRatio("6", "raise to K=" + std::to_string(k) + " empty handlers", dispatch, direct, 0, 2);
  }
}

}  // namespace bench
