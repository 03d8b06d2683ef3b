// SPDX-License-Identifier: Apache-2.0
// A separately loaded library with its own copies of every descriptor, for cross-library comparison.
#include "runtime_type_family.h"

namespace {
constexpr auto kDescriptors = runtime_type_test::DescriptorsOf(runtime_type_test::Family{});
}  // namespace

/// This library's descriptors of the family, in the order of `runtime_type_test::Family`.
extern "C" __attribute__((visibility("default"))) const runtime_type_base* const* RuntimeTypePluginDescriptors(
    int* count) {
  *count = static_cast<int>(kDescriptors.size());
  return kDescriptors.data();
}
