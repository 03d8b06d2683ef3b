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

// Initial-exec: the stand-in is loaded with the program, and a step must not cost a TLS look-up.
__attribute__((tls_model("initial-exec"))) thread_local Counters* t_pMine = nullptr;

struct GiveBackAtThreadEnd {
  GiveBackAtThreadEnd() = default;
  GiveBackAtThreadEnd(const GiveBackAtThreadEnd&) = delete;
  GiveBackAtThreadEnd& operator=(const GiveBackAtThreadEnd&) = delete;
  ~GiveBackAtThreadEnd() {
    Blocks& blocks = TheBlocks();
    const std::lock_guard<std::mutex> guard(blocks.lock);
    blocks.spare.push_back(t_pMine);
    t_pMine = nullptr;
  }
};

Counters& TakeCounters() {
  {
    Blocks& blocks = TheBlocks();
    const std::lock_guard<std::mutex> guard(blocks.lock);
    if (blocks.spare.empty()) {
      blocks.all.push_back(new Counters);
      t_pMine = blocks.all.back();
    } else {
      t_pMine = blocks.spare.back();
      blocks.spare.pop_back();
    }
  }
  // A thread that counts again after its end (a static destructor at exit) keeps the block.
  static thread_local GiveBackAtThreadEnd s_GiveBack;
  return *t_pMine;
}

Counters& Mine() { return t_pMine != nullptr ? *t_pMine : TakeCounters(); }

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

std::atomic<std::uint64_t>& FieldAt(Counters* block, std::ptrdiff_t offset) {
  return *reinterpret_cast<std::atomic<std::uint64_t>*>(reinterpret_cast<unsigned char*>(block) + offset);
}

}  // namespace

namespace detail {

std::uint64_t SumOverThreads(const std::atomic<std::uint64_t>* field) noexcept {
  Blocks& blocks = TheBlocks();
  const std::lock_guard<std::mutex> guard(blocks.lock);
  const std::ptrdiff_t offset = OffsetInBlocks(blocks, field);
  if (offset < 0) {
    return field->load(std::memory_order_relaxed);
  }
  std::uint64_t sum = 0;
  for (Counters* block : blocks.all) {
    sum += FieldAt(block, offset).load(std::memory_order_relaxed);
  }
  return sum;
}

void AssignOverThreads(std::atomic<std::uint64_t>* field, std::uint64_t n) noexcept {
  Blocks& blocks = TheBlocks();
  const std::lock_guard<std::mutex> guard(blocks.lock);
  const std::ptrdiff_t offset = OffsetInBlocks(blocks, field);
  if (offset >= 0) {
    for (Counters* block : blocks.all) {
      FieldAt(block, offset).store(0, std::memory_order_relaxed);
    }
  }
  field->store(n, std::memory_order_relaxed);
}

}  // namespace detail

CallCounts& Calls() { return Mine().calls; }

Ledger& Live() { return Mine().live; }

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
