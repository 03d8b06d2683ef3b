// What the benchmark files share: the sizes measured, and each file's registration of its
// benchmarks and of its rows in the summary.
#pragma once

#include <cstddef>

namespace bench {

/// The selection sizes of figures 1 to 4 and 7.
inline constexpr std::size_t kSizes[] = {1000, 10000, 100000, 1000000};

/// The size of the rows of figures 1, 3 and 4 that run only when asked for (`--large`): some
/// gigabytes of nodes, and seconds per apply.
inline constexpr std::size_t kLargeSize = 10000000;

/// True when the run was asked for the `kLargeSize` rows.
bool LargeRun();

/// Registers each figure's benchmarks, which time the module's operation in alternation with its
/// baseline, and the figure's rows in the summary.
void RegisterRefresh();
void RegisterApply();
void RegisterBinding();
void RegisterEvents();
void RegisterLoad();
/// Figure 7's rows, worked out from the counters of figures 1 and 3.
void AddAllocationRows();

}  // namespace bench
