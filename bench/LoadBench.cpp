// SPDX-License-Identifier: Apache-2.0
// The load benchmark: the module loaded and unloaded 1,000 times in a process of its own;
// resident memory after the last cycle against after the first.
#include <cstdio>
#include <string>

#include "Suite.h"
#include "Summary.h"

namespace bench {

namespace {

const std::string kLoadUnload = "load_unload";
constexpr long kCycles = 1000;

// A process of its own: this one already holds the module's objects, linked in, and the
// documents of the other benchmarks, which would hide a leak in its resident size.
void LoadUnload(benchmark::State& state) {
  long firstKb = 0;
  long lastKb = 0;
  long nStillLoaded = 0;
  for (auto _ : state) {
    const std::string command =
        std::string("'") + ETC_LOAD_CYCLES_PATH + "' '" + ETC_MODULE_PATH + "' " + std::to_string(kCycles);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
      state.SkipWithError("could not start ellipse-bench-load");
      return;
    }
    const int nRead = std::fscanf(pipe, "%ld %ld %ld", &firstKb, &lastKb, &nStillLoaded);
    if (pclose(pipe) != 0 || nRead != 3) {
      state.SkipWithError("ellipse-bench-load failed");
      return;
    }
  }
  state.counters["cycles"] = static_cast<double>(kCycles);
  state.counters["rss_first_kb"] = static_cast<double>(firstKb);
  state.counters["rss_last_kb"] = static_cast<double>(lastKb);
  state.counters["rss_ratio"] = static_cast<double>(lastKb) / static_cast<double>(firstKb);
  state.counters["still_loaded"] = static_cast<double>(nStillLoaded);
}

}  // namespace

void RegisterLoad() {
  const std::string name = kLoadUnload + "/cycles:" + std::to_string(kCycles);
  benchmark::RegisterBenchmark(name.c_str(), LoadUnload)->Iterations(1)->Unit(benchmark::kMillisecond);
  TheSummary().AddCounter(kLoadUnload, "RSS after " + std::to_string(kCycles) + " cycles / after the first", name,
                          "rss_ratio", 0, 1.05);
  TheSummary().AddCounter(kLoadUnload, "cycles after which the module stayed loaded", name, "still_loaded", 0, 0);
}

}  // namespace bench
