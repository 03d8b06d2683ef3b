// SPDX-License-Identifier: Apache-2.0
// The process's counters of host calls and live objects, the call trace and the violations.
#include <hostsim/Calls.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace hostsim {

void CallCounts::Reset() { *this = CallCounts{}; }

namespace {

// One thread's counters. A block outlives its thread: an ending thread gives it back with its
// counts in it and the next thread to count takes it over, so that no count is lost or moved.
struct Counters {
  CallCounts calls;
  Ledger live;
};

struct Blocks {
  std::mutex lock;
  std::vector<Counters*> all;    // every block made, never freed
  std::vector<Counters*> spare;  // those whose thread has ended
};

// Never destroyed: counts are stepped and read from static destructors at exit.
Blocks& TheBlocks() {
  static auto* s_pBlocks = new Blocks;
  return *s_pBlocks;
}

struct GiveBackAtThreadEnd {
  GiveBackAtThreadEnd() = default;
  GiveBackAtThreadEnd(const GiveBackAtThreadEnd&) = delete;
  GiveBackAtThreadEnd& operator=(const GiveBackAtThreadEnd&) = delete;
  ~GiveBackAtThreadEnd();
};

GiveBackAtThreadEnd::~GiveBackAtThreadEnd() {
  static_assert(offsetof(Counters, calls) == 0);
  auto* pMine = reinterpret_cast<Counters*>(detail::t_Counters.pCalls);
  if (pMine == nullptr) {
    return;
  }
  Blocks& blocks = TheBlocks();
  const std::lock_guard<std::mutex> guard(blocks.lock);
  blocks.spare.push_back(pMine);
  detail::t_Counters = {nullptr, nullptr};
}

// Where `field` lies in a block, or -1 when in none (a copy of the counters). Under the lock.
std::ptrdiff_t OffsetInBlocks(const Blocks& blocks, const void* field) {
  const auto at = reinterpret_cast<std::uintptr_t>(field);
  for (const Counters* block : blocks.all) {
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    if (at >= begin && at < begin + sizeof(Counters)) {
      return static_cast<std::ptrdiff_t>(at - begin);
    }
  }
  return -1;
}

std::uint64_t* FieldAt(Counters* block, std::ptrdiff_t offset) {
  return reinterpret_cast<std::uint64_t*>(reinterpret_cast<unsigned char*>(block) + offset);
}

}  // namespace

namespace detail {

// Initial-exec: the stand-in is loaded with the program, and a step must not cost a TLS look-up.
__thread ThreadCounters t_Counters __attribute__((tls_model("initial-exec"))) = {nullptr, nullptr};

ThreadCounters& TakeThreadCounters() {
  // The block is given back when the thread ends; a thread that counts again after that (a
  // static destructor at exit) keeps the one it takes then.
  static thread_local GiveBackAtThreadEnd s_GiveBack;
  Counters* pMine = nullptr;
  {
    Blocks& blocks = TheBlocks();
    const std::lock_guard<std::mutex> guard(blocks.lock);
    if (blocks.spare.empty()) {
      blocks.all.push_back(new Counters);
      pMine = blocks.all.back();
    } else {
      pMine = blocks.spare.back();
      blocks.spare.pop_back();
    }
  }
  t_Counters = {&pMine->calls, &pMine->live};
  return t_Counters;
}

std::uint64_t SumOverThreads(const std::uint64_t* field) noexcept {
  Blocks& blocks = TheBlocks();
  const std::lock_guard<std::mutex> guard(blocks.lock);
  const std::ptrdiff_t offset = OffsetInBlocks(blocks, field);
  if (offset < 0) {
    return __atomic_load_n(field, __ATOMIC_RELAXED);
  }
  std::uint64_t sum = 0;
  for (Counters* block : blocks.all) {
    sum += __atomic_load_n(FieldAt(block, offset), __ATOMIC_RELAXED);
  }
  return sum;
}

void AssignOverThreads(std::uint64_t* field, std::uint64_t n) noexcept {
  Blocks& blocks = TheBlocks();
  const std::lock_guard<std::mutex> guard(blocks.lock);
  const std::ptrdiff_t offset = OffsetInBlocks(blocks, field);
  if (offset >= 0) {
    for (Counters* block : blocks.all) {
      __atomic_store_n(FieldAt(block, offset), 0, __ATOMIC_RELAXED);
    }
  }
  __atomic_store_n(field, n, __ATOMIC_RELAXED);
}

}  // namespace detail

// Never destroyed: the stand-in may be called from other static destructors at exit.
CallTrace& Trace() {
  static auto* s_pTrace = new CallTrace;
  return *s_pTrace;
}

TraceRecording::TraceRecording() {
  CallTrace& trace = Trace();
  const std::lock_guard<std::mutex> guard(trace.lock);
  trace.calls.clear();
  trace.on = true;
}

TraceRecording::~TraceRecording() {
  CallTrace& trace = Trace();
  const std::lock_guard<std::mutex> guard(trace.lock);
  trace.on = false;
  trace.calls.clear();
}

std::vector<std::string> TraceRecording::Take() {
  CallTrace& trace = Trace();
  const std::lock_guard<std::mutex> guard(trace.lock);
  return std::exchange(trace.calls, {});
}

namespace {

struct Violations {
  std::mutex lock;
  bool bCollect = false;
  std::vector<std::string> messages;
};

Violations& TheViolations() {
  static auto* s_pViolations = new Violations;
  return *s_pViolations;
}

}  // namespace

void ReportViolation(const std::string& message) {
  Violations& violations = TheViolations();
  const std::lock_guard<std::mutex> guard(violations.lock);
  if (!violations.bCollect) {
    std::fprintf(stderr, "stand-in host: call outside the host contract: %s\n", message.c_str());
    std::abort();
  }
  violations.messages.push_back(message);
}

void CollectViolations(bool collect) {
  Violations& violations = TheViolations();
  const std::lock_guard<std::mutex> guard(violations.lock);
  violations.bCollect = collect;
}

std::vector<std::string> TakeViolations() {
  Violations& violations = TheViolations();
  const std::lock_guard<std::mutex> guard(violations.lock);
  return std::exchange(violations.messages, {});
}

}  // namespace hostsim
