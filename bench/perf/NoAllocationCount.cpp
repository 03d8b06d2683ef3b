// SPDX-License-Identifier: Apache-2.0
// The perf driver's stand-in for the suite's counting allocator: operator new left as it is, so
// that the counts are the program's own and not the benchmarks' bookkeeping of the heap.
#include "../CountingAllocator.h"

namespace bench {

std::uint64_t AllocationCount() noexcept { return 0; }
std::int64_t LiveHeapBytes() noexcept { return 0; }
std::size_t ChunkBytes(const void*) noexcept { return 0; }

}  // namespace bench
