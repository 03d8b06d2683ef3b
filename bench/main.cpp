// SPDX-License-Identifier: Apache-2.0
// The benchmark suite's entry point: registers every benchmark with its baseline, runs them, and
// ends with the summary of ratios against targets.
#include <malloc.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "Suite.h"
#include "Summary.h"

namespace {

bool g_bLarge = false;
constexpr std::string_view kSummaryOut = "--summary_out=";

// Takes the suite's own flags out of the arguments before the library sees them: `--large` adds
// the rows at ten million ellipses, `--summary_out=FILE` writes the summary's rows as tab-separated
// lines for bench/compare.py as well.
std::string TakeOwnFlags(int& argc, char** argv) {
  std::string summaryOut;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--large") == 0) {
      g_bLarge = true;
    } else if (std::string_view(arg).starts_with(kSummaryOut)) {
      summaryOut = arg + kSummaryOut.size();
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return summaryOut;
}

}  // namespace

bool bench::LargeRun() { return g_bLarge; }

int main(int argc, char** argv) {
  // Freed memory stays in the process, so that an apply after an undo measures the work on the
  // nodes rather than the kernel's first touch of pages returned and fetched again; the largest
  // vectors of a million nodes stay below the mapping threshold for the same reason. The trim
  // threshold is the largest glibc takes: the copies of ten million nodes free 1.1 GB at once.
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  const std::string summaryOut = TakeOwnFlags(argc, argv);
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

  // Counters as name=value after each line: the benchmarks carry different counters.
  bench::SummaryReporter reporter(bench::TheSummary(), isatty(STDOUT_FILENO) != 0
                                                           ? benchmark::ConsoleReporter::OO_Color
                                                           : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::TheSummary().Print(std::cout);
  if (!summaryOut.empty()) {
    std::ofstream out(summaryOut);
    bench::TheSummary().PrintTsv(out);
    if (!out) {
      std::cerr << "could not write " << summaryOut << '\n';
      return 1;
    }
  }
  benchmark::Shutdown();
  return 0;
}
