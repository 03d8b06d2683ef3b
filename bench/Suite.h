// What the benchmark files share: the sizes measured, benchmark names, and each file's
// registration of its benchmarks and of its rows in the summary.
#pragma once

#include <cstddef>
#include <string>

#include <benchmark/benchmark.h>

namespace bench {

/// The selection sizes of figures 1 to 4 and 7.
inline constexpr std::size_t kSizes[] = {1000, 10000, 100000, 1000000};

/// "figure/who/arg:value", e.g. "fig1_refresh/module/N:1000".
std::string Name(const std::string& figure, const std::string& who, const std::string& argName, std::size_t value);

/// Registers each figure's benchmarks, module and baseline side by side, and its summary rows.
void RegisterRefresh();
void RegisterApply();
void RegisterBinding();
void RegisterEvents();
void RegisterLoad();
/// Figure 7's rows, worked out from the counters of figures 1 and 3.
void AddAllocationRows();

}  // namespace bench
