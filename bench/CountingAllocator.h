// SPDX-License-Identifier: Apache-2.0
// A count of every heap allocation made through operator new in this process, the stand-in host's
// libraries included, and of the heap bytes they hold, so that a benchmark can report allocations
// per operation and the memory a step really keeps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

/// Allocations made through any form of operator new since the process started. The count is
/// kept without locking: the suite runs on one thread.
std::uint64_t AllocationCount() noexcept;

/// Heap bytes held right now by blocks from operator new: each block's whole chunk, its usable
/// size and the allocator's size word, so that a 104-byte object counts the 112 bytes it takes.
std::int64_t LiveHeapBytes() noexcept;

/// What the allocator really takes for a block whose usable size is that of `p`.
std::size_t ChunkBytes(const void* p) noexcept;

}  // namespace bench
