// SPDX-License-Identifier: Apache-2.0
// Replaces the global operator new and delete of the benchmark binary with counting forwards to
// malloc; the shared libraries of the stand-in host bind to these as well.
#include "CountingAllocator.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> g_nAllocations{0};
std::atomic<std::int64_t> g_nLiveBytes{0};

// A plain load and store rather than a locked increment: one thread allocates, and a lock prefix
// on every allocation would tilt the timings it is meant to explain.
void Count() noexcept {
  g_nAllocations.store(g_nAllocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void AddBytes(const void* p, std::int64_t sign) noexcept {
  const auto bytes = static_cast<std::int64_t>(bench::ChunkBytes(p));
  g_nLiveBytes.store(g_nLiveBytes.load(std::memory_order_relaxed) + sign * bytes, std::memory_order_relaxed);
}

void Free(void* p) noexcept {
  if (p != nullptr) {
    AddBytes(p, -1);
  }
  std::free(p);
}

void* Allocate(std::size_t size) {
  Count();
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    AddBytes(p, 1);
    return p;
  }
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  Count();
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) {
    AddBytes(p, 1);
    return p;
  }
  throw std::bad_alloc();
}

}  // namespace

namespace bench {

std::uint64_t AllocationCount() noexcept { return g_nAllocations.load(std::memory_order_relaxed); }

std::int64_t LiveHeapBytes() noexcept { return g_nLiveBytes.load(std::memory_order_relaxed); }

// glibc keeps one size word before each block; a block mapped on its own has two, but at that size
// the difference does not show.
std::size_t ChunkBytes(const void* p) noexcept {
  return malloc_usable_size(const_cast<void*>(p)) + sizeof(std::size_t);
}

}  // namespace bench

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
