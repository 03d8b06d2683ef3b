// SPDX-License-Identifier: Apache-2.0
// The allocation rows: heap allocations of one refresh and one apply, from the counters of the
// refresh and apply benchmarks, beside the host's own allocations for the same work; the module's
// excess must not grow with N.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

#include "Suite.h"
#include "Summary.h"

namespace bench {

namespace {

// Turns counters that finished benchmark runs left in the summary into table rows, one per size
// plus a closing row that judges them together. AllocationRows only builds a closure; the rows
// come into being when that closure is called with a summary, so the runs it looks up must be
// recorded by then. AddAllocationRows registers one closure for refresh and one for apply.
const std::string kAllocations = "allocations";

std::string Count(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

Summary::RowMaker AllocationRows(const std::string& operation, const std::string& bench) {
  // Captures both strings by copy, since the closure outlives this call and its reference
  // parameters.
  return [operation, bench](const Summary& summary) {
    std::vector<SummaryRow> rows;
    // Starting from opposite infinities lets the first excess set both bounds.
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    bool bComplete = true;
    for (std::size_t n : kSizes) {
      const std::string name = bench + "/N:" + std::to_string(n);
      SummaryRow row;
      row.strBenchmark = kAllocations;
      row.strCase = operation + " allocations, N=" + std::to_string(n);
      row.strTarget = "excess same at every N";
      const Measured* pRun = summary.Find(name);
      const std::optional<double> moduleAllocs =
          pRun != nullptr && !pRun->bError ? pRun->Counter("module_allocs") : std::nullopt;
      const std::optional<double> baselineAllocs =
          pRun != nullptr && !pRun->bError ? pRun->Counter("baseline_allocs") : std::nullopt;
      // A run that finished without error but lacks either counter also lands here and reads
      // "error in".
      if (!moduleAllocs || !baselineAllocs) {
        row.strResult = pRun == nullptr ? "not run: " + name : "error in " + name;
        bComplete = false;
      } else {
        const double excess = *moduleAllocs - *baselineAllocs;
        row.strModule = Count(*moduleAllocs);
        row.strBaseline = Count(*baselineAllocs);
        row.strRatio = "+" + Count(excess);
        row.strResult = "report";
        row.value = excess;
        lowest = std::min(lowest, excess);
        highest = std::max(highest, excess);
      }
      rows.push_back(row);
    }
    SummaryRow verdict;
    verdict.strBenchmark = kAllocations;
    verdict.strCase = operation + " allocations beyond the host's, spread over N";
    verdict.strTarget = "spread < 0.5";
    // One missing size voids the verdict, as a spread over fewer sizes could hide growth. With
    // excesses of 2, 2 and 3 the spread is 1.00, beyond the 0.4999 limit.
    if (bComplete) {
      verdict.strRatio = Count(highest - lowest);
      verdict.strResult = Summary::Verdict(highest - lowest, 0, 0.4999);
      verdict.value = highest - lowest;
      verdict.bTarget = true;
      verdict.dHi = 0.4999;
    } else {
      verdict.strResult = "not run: some sizes";
    }
    rows.push_back(verdict);
    return rows;
  };
}

}  // namespace

void AddAllocationRows() {
  TheSummary().AddRows(AllocationRows("refresh", kRefreshBench));
  TheSummary().AddRows(AllocationRows("apply", kApplyBench));
}

}  // namespace bench
