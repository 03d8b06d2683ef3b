// SPDX-License-Identifier: Apache-2.0
// Timing a module operation and its baseline in alternation within one benchmark, so that both
// see the same machine at the same moment and their ratio survives a noisy machine.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CountingAllocator.h"

namespace bench {

/// Per-operation samples of several named operations, each taken over a batch of repetitions,
/// with the allocations the operations made. Reported as counters "<name>_ns" (the median over
/// the batches, in nanoseconds per operation) and "<name>_allocs" (per operation).
class Stopwatches {
 public:
  /// `nBatch` repetitions per sample; at least 1.
  explicit Stopwatches(std::size_t nBatch) : m_nBatch(std::max<std::size_t>(nBatch, 1)) {}

  /// Runs `operation` once per repetition of the batch and records the time and allocations per
  /// operation under `name`. Returns the seconds the whole batch took.
  template <class F>
  double Time(const std::string& name, F&& operation) {
    Slot& slot = Find(name);
    const std::uint64_t nAllocations = AllocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < m_nBatch; ++i) {
      operation();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    slot.allocations += AllocationCount() - nAllocations;
    slot.samples.push_back(seconds / static_cast<double>(m_nBatch));
    return seconds;
  }

  /// Records a sample under `name` that the caller put together from other samples, such as the
  /// sum of two operations timed one after the other; in seconds per operation.
  void Add(const std::string& name, double seconds) { Find(name).samples.push_back(seconds); }

  [[nodiscard]] std::size_t Batch() const { return m_nBatch; }

  /// Sets the counters of every operation timed.
  void Report(benchmark::State& state) {
    state.counters["batch"] = static_cast<double>(m_nBatch);
    for (Slot& slot : m_Slots) {
      if (slot.samples.empty()) {
        continue;
      }
      std::vector<double>& samples = slot.samples;
      std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2),
                       samples.end());
      state.counters[slot.name + "_ns"] = samples[samples.size() / 2] * 1e9;
      state.counters[slot.name + "_allocs"] =
          static_cast<double>(slot.allocations) / static_cast<double>(samples.size() * m_nBatch);
    }
  }

 private:
  struct Slot {
    std::string name;
    std::vector<double> samples;
    std::uint64_t allocations = 0;
  };

  Slot& Find(const std::string& name) {
    for (Slot& slot : m_Slots) {
      if (slot.name == name) {
        return slot;
      }
    }
    m_Slots.push_back(Slot{name, {}, 0});
    return m_Slots.back();
  }

  std::size_t m_nBatch;
  std::vector<Slot> m_Slots;
};

/// Repetitions per sample for an operation over `n` ellipses: enough that a sample spans about
/// `perSample` ellipse visits, so that reading the clock costs nothing that shows.
inline std::size_t BatchFor(std::size_t n, std::size_t perSample = 200000) {
  return n >= perSample ? 1 : perSample / std::max<std::size_t>(n, 1);
}

}  // namespace bench
