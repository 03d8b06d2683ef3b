// SPDX-License-Identifier: Apache-2.0
// What the benchmark files share: the sizes measured, and each file's registration of its
// benchmarks and of its rows in the summary.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

/// The benchmarks whose counters the allocation rows read as well.
inline const std::string kRefreshBench = "refresh";
inline const std::string kApplyBench = "apply_put";

/// The selection sizes of the refresh, early-stop, apply and undo benchmarks and of the allocation
/// rows.
inline constexpr std::size_t kSizes[] = {1000, 10000, 100000, 1000000};

/// The size of the refresh, apply and undo rows that run only when asked for (`--large`): some
/// gigabytes of nodes, and seconds per apply.
inline constexpr std::size_t kLargeSize = 10000000;

/// True when the run was asked for the `kLargeSize` rows.
bool LargeRun();

/// Registers each file's benchmarks, which time the module's operation in alternation with its
/// baseline, and their rows in the summary.
void RegisterRefresh();
void RegisterApply();
void RegisterBinding();
void RegisterEvents();
void RegisterLoad();
/// The allocation rows, worked out from the counters of the refresh and apply benchmarks.
void AddAllocationRows();

}  // namespace bench
