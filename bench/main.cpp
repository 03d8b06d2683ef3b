// The benchmark suite's entry point: registers every figure beside its baseline, runs them, and
// ends with the summary of ratios against targets.
#include <malloc.h>
#include <unistd.h>

#include <iostream>

#include <benchmark/benchmark.h>

#include "Suite.h"
#include "Summary.h"

int main(int argc, char** argv) {
  // Freed memory stays in the process, so that an apply after an undo measures the work on the
  // nodes rather than the kernel's first touch of pages returned and fetched again; the largest
  // vectors of a million nodes stay below the mapping threshold for the same reason.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  // Registration order is run order; each benchmark times its module operation in alternation
  // with its baseline.
  bench::RegisterRefresh();
  bench::RegisterApply();
  bench::RegisterBinding();
  bench::RegisterEvents();
  bench::AddAllocationRows();
  bench::RegisterLoad();

  // Counters as name=value after each line: the figures carry different counters.
  bench::SummaryReporter reporter(bench::TheSummary(), isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Color
                                                                                  : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::TheSummary().Print(std::cout);
  benchmark::Shutdown();
  return 0;
}
