// SPDX-License-Identifier: Apache-2.0
// libFuzzer harness: bytes decoded into a session of host and user operations, run on the module
// in the stand-in host and on the reference model side by side. A crash, a sanitizer report or any
// difference from the model is a finding; the difference is printed before the process aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Session.h"

namespace {

// Inputs that would build more nodes than this are passed over, so that each run stays short.
constexpr std::int64_t kMaxNodesPerInput = 20000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  test_support::PrepareProcess();
  test_support::NewPolicyDirty();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<test_support::Op> ops = test_support::DecodeOps(data, size);
  std::int64_t nodes = 0;
  for (const test_support::Op& op : ops) {
    if (op.kind == test_support::OpKind::kNewDocument || op.kind == test_support::OpKind::kAddNodes) {
      nodes += op.a;
    }
  }
  if (nodes > kMaxNodesPerInput) {
    return 0;
  }
  // The session always ends with the bar read and compared.
  ops.push_back(test_support::Op{});
  if (const std::optional<test_support::Failure> failure = test_support::RunOps(ops)) {
    std::fprintf(stderr, "the module and the reference model differ\n%safter operation %zu:\n%s",
                 test_support::ToString(ops).c_str(), failure->step + 1, failure->what.c_str());
    std::abort();
  }
  return 0;
}
