// SPDX-License-Identifier: Apache-2.0
// Computing and printing the closing table of benchmarks, baselines, ratios and targets.
#include "Summary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <utility>

namespace bench {

namespace {

std::string Printf(const char* format, double value) {
  // Longer text is cut to 63 characters and still terminated. The format must take exactly one
  // double.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string RangeText(double lo, double hi) {
  // A lower limit of zero or less is left out of the text: 0 and 1.02 give "<= 1.02", while 0.9
  // and 1.1 give "0.90 to 1.10". Verdict still applies both limits.
  if (lo <= 0) {
    return "<= " + Summary::FormatNumber(hi);
  }
  return Summary::FormatNumber(lo) + " to " + Summary::FormatNumber(hi);
}

// Why a benchmark gives no value, or nothing when it gives one.
std::optional<std::string> Missing(const Measured* measured, const std::string& name) {
  if (measured == nullptr) {
    // Rows() drops rows whose result starts with "not run", so this wording must change together
    // with the test there.
    return "not run: " + name;
  }
  if (measured->bError) {
    return "error in " + name + ": " + measured->strError;
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> Measured::Counter(const std::string& name) const {
  auto it = counters.find(name);
  if (it == counters.end()) {
    // An absent counter stays distinct from one whose value is zero.
    return std::nullopt;
  }
  return it->second;
}

// Keeps one result per registered name. With repetitions the median wins; without a median, a
// later run of the same name replaces the earlier one.
void Summary::Record(const benchmark::BenchmarkReporter::Run& run) {
  if (run.report_big_o || run.report_rms) {
    return;
  }
  // The name as registered, without the suffixes the library adds ("/manual_time", ...).
  const std::string name = run.run_name.function_name;
  const bool bMedian = run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate;
  // Other aggregates, such as the mean or the standard deviation, would otherwise overwrite the
  // median under the same name.
  if (bMedian && run.aggregate_name != "median") {
    return;
  }
  // Once a median is stored, a single run can no longer replace it, whichever order they arrive
  // in.
  if (!bMedian && m_HasMedian[name]) {
    return;
  }
  Measured measured;
  measured.bError = run.error_occurred;
  measured.strError = run.error_message;
  // The adjusted time is per iteration in the run's own unit, and the multiplier is units per
  // second: 250 us / 1e6 = 0.00025 s.
  measured.dSeconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
  for (const auto& [counterName, counter] : run.counters) {
    measured.counters[counterName] = counter.value;
  }
  m_Runs[name] = std::move(measured);
  if (bMedian) {
    m_HasMedian[name] = true;
  }
}

// The pointer refers to the stored entry, and a later Record of the same name changes what it
// shows. Null means nothing was recorded.
const Measured* Summary::Find(const std::string& name) const {
  auto it = m_Runs.find(name);
  return it == m_Runs.end() ? nullptr : &it->second;
}

// Writes to `why` only when it returns nothing, so callers may read it only after a failure.
std::optional<double> Summary::Seconds(const Time& time, std::string& why) const {
  const Measured* measured = Find(time.bench);
  if (auto missing = Missing(measured, time.bench)) {
    why = *missing;
    return std::nullopt;
  }
  // Without a counter name, the benchmark's own time is used.
  if (time.counter.empty()) {
    return measured->dSeconds;
  }
  if (auto value = measured->Counter(time.counter)) {
    // Named counters are taken to be nanoseconds, as Stopwatches reports its "_ns" values: 2500
    // becomes 2.5e-6 s.
    return *value * 1e-9;
  }
  why = "no counter " + time.counter + " in " + time.bench;
  return std::nullopt;
}

void Summary::AddRatio(std::string benchmark, std::string what, Time module, Time baseline, double lo, double hi,
                       std::string target) {
  if (target.empty()) {
    target = RangeText(lo, hi);
  }
  // Nothing is looked up yet, because rows are registered before the benchmarks have run. The
  // closure copies its arguments and reads the results from the summary passed in when Rows()
  // calls it.
  m_Makers.push_back([=](const Summary& summary) {
    SummaryRow row{benchmark, what, "", "", "", target, "", std::nullopt, true, lo, hi};
    std::string why;
    const auto moduleSeconds = summary.Seconds(module, why);
    // The baseline is looked up only if the module has a time, so `why` keeps the first reason
    // found.
    const auto baselineSeconds = moduleSeconds ? summary.Seconds(baseline, why) : std::nullopt;
    if (!moduleSeconds || !baselineSeconds) {
      row.strResult = why;
    } else {
      const double ratio = *moduleSeconds / *baselineSeconds;
      row.strModule = FormatSeconds(*moduleSeconds);
      row.strBaseline = FormatSeconds(*baselineSeconds);
      row.strRatio = Printf("%.2f", ratio);
      // The unrounded ratio is judged: 1.024 prints as "1.02" but misses a limit of 1.02. A time
      // of 3 us against 2 us gives 1.50.
      row.strResult = Verdict(ratio, lo, hi);
      row.value = ratio;
    }
    return std::vector<SummaryRow>{row};
  });
}

void Summary::AddCounter(std::string benchmark, std::string what, std::string bench, std::string counter, double lo,
                         double hi, std::string target) {
  if (target.empty()) {
    target = RangeText(lo, hi);
  }
  m_Makers.push_back([=](const Summary& summary) {
    // A target of "none" reports the value without a verdict.
    const bool bReport = target == "none";
    SummaryRow row{benchmark, what, "", "", "", target, "", std::nullopt, !bReport, lo, hi};
    const Measured* pBench = summary.Find(bench);
    // Missing() also covers a null pointer, so the branches below can dereference pBench.
    if (auto why = Missing(pBench, bench)) {
      row.strResult = *why;
    } else if (auto value = pBench->Counter(counter)) {
      // The counter's raw value goes in the ratio column; the module and baseline columns stay
      // empty.
      row.strRatio = Printf("%.3f", *value);
      row.strResult = bReport ? "report" : Verdict(*value, lo, hi);
      row.value = *value;
    } else {
      row.strResult = "no counter " + counter + " in " + bench;
    }
    return std::vector<SummaryRow>{row};
  });
}

void Summary::AddReport(std::string benchmark, std::string what, Time time, Time reference) {
  m_Makers.push_back([=](const Summary& summary) {
    SummaryRow row{benchmark, what, "", "", "", "none", "report", std::nullopt, false, 0, 0};
    std::string why;
    const auto seconds = summary.Seconds(time, why);
    if (!seconds) {
      row.strResult = why;
      return std::vector<SummaryRow>{row};
    }
    row.strModule = FormatSeconds(*seconds);
    if (!reference.bench.empty()) {
      // The reference is optional. If it is unnamed or has no value, the baseline and ratio stay
      // blank and the result remains "report".
      if (const auto referenceSeconds = summary.Seconds(reference, why)) {
        row.strBaseline = FormatSeconds(*referenceSeconds);
        row.strRatio = Printf("%.2f", *seconds / *referenceSeconds);
        row.value = *seconds / *referenceSeconds;
      }
    }
    return std::vector<SummaryRow>{row};
  });
}

void Summary::AddRows(RowMaker maker) { m_Makers.push_back(std::move(maker)); }

std::vector<SummaryRow> Summary::Rows() const {
  std::vector<SummaryRow> rows;
  // Makers run in the order they were added, which fixes the order of the rows. They run again on
  // each call, so the rows reflect what is recorded by then.
  for (const RowMaker& maker : m_Makers) {
    std::vector<SummaryRow> made = maker(*this);
    rows.insert(rows.end(), made.begin(), made.end());
  }
  // A row none of whose benchmarks ran says only "not run"; leave those out of a filtered run.
  std::erase_if(rows, [](const SummaryRow& row) { return row.strResult.rfind("not run", 0) == 0; });
  return rows;
}

void Summary::PrintTsv(std::ostream& out) const {
  // Nine significant digits, where the printed table rounds further. A missing value becomes an
  // empty field, so the columns keep their places.
  const auto number = [](std::optional<double> value) { return value ? Printf("%.9g", *value) : std::string(); };
  for (const SummaryRow& row : Rows()) {
    out << row.strBenchmark << '\t' << row.strCase << '\t' << row.strModule << '\t' << row.strBaseline << '\t'
        << number(row.value) << '\t' << (row.bTarget ? number(row.dLo) : "") << '\t'
        << (row.bTarget ? number(row.dHi) : "") << '\t' << row.strTarget << '\t' << row.strResult << '\n';
  }
}

void Summary::Print(std::ostream& out) const {
  const std::vector<SummaryRow> rows = Rows();
  const SummaryRow header{"benchmark", "case",       "module", "baseline", "ratio", "target",
                          "result",    std::nullopt, false,    0,          0};
  // The cells are pointers into the row, so the row must outlive them; the header and `rows` both
  // last until the end of Print.
  const auto cellsOf = [](const SummaryRow& row) {
    return std::array<const std::string*, 7>{&row.strBenchmark, &row.strCase,   &row.strModule, &row.strBaseline,
                                             &row.strRatio,     &row.strTarget, &row.strResult};
  };
  std::size_t widths[7] = {};
  const auto measure = [&](const SummaryRow& row) {
    const auto cells = cellsOf(row);
    for (std::size_t i = 0; i < 7; ++i) {
      widths[i] = std::max(widths[i], cells[i]->size());
    }
  };
  measure(header);
  for (const SummaryRow& row : rows) {
    measure(row);
  }
  const auto print = [&](const SummaryRow& row) {
    const auto cells = cellsOf(row);
    for (std::size_t i = 0; i < 7; ++i) {
      out << *cells[i];
      // Each column is padded to its widest cell plus two spaces, except the last, which would
      // only gain trailing blanks.
      if (i + 1 < 7) {
        out << std::string(widths[i] - cells[i]->size() + 2, ' ');
      }
    }
    out << '\n';
  };
  out << "\nSummary (median time per operation, module and baseline timed in alternation; ratio = module / baseline)\n";
  print(header);
  std::size_t total = 0;
  for (std::size_t width : widths) {
    total += width + 2;
  }
  // The loop counted a gap of two after every column, but the last one has none.
  out << std::string(total - 2, '-') << '\n';
  for (const SummaryRow& row : rows) {
    print(row);
  }
  // Matches by prefix. Rows that failed with an error or a missing counter appear in the table but
  // in none of the three totals.
  const auto count = [&rows](const char* verdict) {
    return std::count_if(rows.begin(), rows.end(),
                         [verdict](const SummaryRow& row) { return row.strResult.rfind(verdict, 0) == 0; });
  };
  out << "\n"
      << count("hit") << " hit, " << count("miss") << " missed, " << count("report") << " reported without a target\n";
}

std::string Summary::FormatSeconds(double seconds) {
  // The unit follows the size without the sign, and each limit belongs to the larger unit: 2.5e-7
  // gives "250.0 ns", 1e-6 gives "1.00 us".
  const double magnitude = std::fabs(seconds);
  if (magnitude < 1e-6) {
    return Printf("%.1f ns", seconds * 1e9);
  }
  if (magnitude < 1e-3) {
    return Printf("%.2f us", seconds * 1e6);
  }
  if (magnitude < 1.0) {
    return Printf("%.2f ms", seconds * 1e3);
  }
  return Printf("%.2f s", seconds);
}

std::string Summary::FormatNumber(double value) {
  // Whole numbers lose their decimals: 2 gives "2", 1.5 gives "1.50".
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    return Printf("%.0f", value);
  }
  return Printf("%.2f", value);
}

// Both limits are inclusive, so 0 hits a range of 0 to 0. A NaN fails the comparisons and is a
// miss.
std::string Summary::Verdict(double value, double lo, double hi) { return lo <= value && value <= hi ? "hit" : "miss"; }

Summary& TheSummary() {
  // Created on the first call, so registration code can use it without depending on the order in
  // which static objects are initialised.
  static Summary summary;
  return summary;
}

void SummaryReporter::ReportRuns(const std::vector<Run>& reports) {
  // The base class still prints its usual console output; recording is added after it.
  ConsoleReporter::ReportRuns(reports);
  for (const Run& run : reports) {
    m_Summary.Record(run);
  }
}

}  // namespace bench
