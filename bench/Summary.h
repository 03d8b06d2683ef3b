// SPDX-License-Identifier: Apache-2.0
// The closing table of the suite: each benchmark beside its baseline, the ratio, the target and
// whether the target was hit, computed from the runs the library reports.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

/// What one benchmark measured: CPU seconds per iteration and its counters.
struct Measured {
  double dSeconds = 0;
  std::map<std::string, double> counters;
  bool bError = false;
  std::string strError;

  /// The counter's value, or nothing when the benchmark did not set it.
  [[nodiscard]] std::optional<double> Counter(const std::string& name) const;
};

/// One line of the table.
struct SummaryRow {
  std::string strBenchmark;
  std::string strCase;
  std::string strModule;
  std::string strBaseline;
  std::string strRatio;
  std::string strTarget;
  std::string strResult;  // "hit", "miss", "report" or why the row could not be computed
  /// The ratio or counter as a number, when there is one; with the target range when it has one.
  std::optional<double> value;
  bool bTarget = false;
  double dLo = 0;
  double dHi = 0;
};

/// The runs of one invocation and the rows to compute from them. A row whose benchmarks did not
/// run (filtered out, or failed) says so instead of a value.
class Summary {
 public:
  using RowMaker = std::function<std::vector<SummaryRow>(const Summary&)>;

  /// Keeps a run; of repeated runs the median aggregate wins, else the last run.
  void Record(const benchmark::BenchmarkReporter::Run& run);
  [[nodiscard]] const Measured* Find(const std::string& name) const;

  /// A time one benchmark measured: its CPU time per iteration, or, when `counter` is given, that
  /// counter, which holds nanoseconds per operation.
  struct Time {
    Time() = default;
    // Implicit, so that a benchmark's name alone stands for its CPU time.
    Time(std::string benchName, std::string counterName = {})  // NOLINT(google-explicit-constructor)
        : bench(std::move(benchName)), counter(std::move(counterName)) {}
    Time(const char* benchName) : bench(benchName) {}  // NOLINT(google-explicit-constructor)

    std::string bench;
    std::string counter;
  };

  /// Module time over baseline time, with the target range [lo, hi].
  void AddRatio(std::string benchmark, std::string what, Time module, Time baseline, double lo, double hi,
                std::string target = {});
  /// A counter of one benchmark, with the target [lo, hi]; reported without a verdict when `target`
  /// is "none".
  void AddCounter(std::string benchmark, std::string what, std::string bench, std::string counter, double lo, double hi,
                  std::string target = {});
  /// One benchmark's time, reported without a target, with its ratio to `reference` when given.
  void AddReport(std::string benchmark, std::string what, Time time, Time reference = {});
  /// The time in seconds, or why there is none.
  [[nodiscard]] std::optional<double> Seconds(const Time& time, std::string& why) const;
  /// Rows worked out by the caller from any of the runs.
  void AddRows(RowMaker maker);

  void Print(std::ostream& out) const;
  /// The same rows, one a line, tab-separated: benchmark, case, module seconds, baseline seconds,
  /// value, lo, hi (both empty without a target), target text, result.
  void PrintTsv(std::ostream& out) const;

  /// "812 ns", "3.41 us", "12.3 ms", "1.20 s".
  static std::string FormatSeconds(double seconds);
  static std::string FormatNumber(double value);
  /// "hit" when lo <= value <= hi, else "miss".
  static std::string Verdict(double value, double lo, double hi);

 private:
  [[nodiscard]] std::vector<SummaryRow> Rows() const;

  std::map<std::string, Measured> m_Runs;
  std::map<std::string, bool> m_HasMedian;
  std::vector<RowMaker> m_Makers;
};

/// The process's summary, filled by the benchmark files at registration.
Summary& TheSummary();

/// The console reporter, which also hands every run to the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter(Summary& summary, OutputOptions options) : ConsoleReporter(options), m_Summary(summary) {}
  void ReportRuns(const std::vector<Run>& reports) override;

 private:
  Summary& m_Summary;
};

}  // namespace bench
