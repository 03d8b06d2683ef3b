// A count of every heap allocation made through operator new in this process, the stand-in host's
// libraries included, so that a benchmark can report allocations per operation.
#pragma once

#include <cstdint>

namespace bench {

/// Allocations made through any form of operator new since the process started. The count is
/// kept without locking: the suite runs on one thread.
std::uint64_t AllocationCount() noexcept;

}  // namespace bench
