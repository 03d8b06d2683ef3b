// A count of every heap allocation made through operator new in this process, the stand-in host's
// libraries included, so that a benchmark can report allocations per operation.
#pragma once

#include <cstdint>

namespace bench {

/// Allocations made through any form of operator new since the process started. The count is
/// kept without locking: the suite runs on one thread.
std::uint64_t AllocationCount() noexcept;

/// Adds up the allocations made inside the scopes it measures; a benchmark measures only the
/// operation itself, so that neither its untimed steps nor the library's own bookkeeping count.
class AllocationTally {
 public:
  /// Runs `operation` and adds the allocations it made.
  template <class F>
  void Measure(F&& operation) {
    const std::uint64_t nBefore = AllocationCount();
    operation();
    m_nTotal += AllocationCount() - nBefore;
  }
  /// Allocations per measured operation over `nOperations`.
  [[nodiscard]] double PerOperation(double nOperations) const {
    return nOperations > 0 ? static_cast<double>(m_nTotal) / nOperations : 0.0;
  }

 private:
  std::uint64_t m_nTotal = 0;
};

}  // namespace bench
