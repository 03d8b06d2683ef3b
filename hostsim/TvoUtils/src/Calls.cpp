// SPDX-License-Identifier: Apache-2.0
// The process's counters of host calls and live objects, the call trace and the violations.
#include <hostsim/Calls.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace hostsim {

void CallCounts::Reset() { *this = CallCounts{}; }

// Plain aggregates with trivial destructors: safe to touch from any static destructor at exit.
CallCounts& Calls() {
  static CallCounts s_Calls;
  return s_Calls;
}

Ledger& Live() {
  static Ledger s_Live;
  return s_Live;
}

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
