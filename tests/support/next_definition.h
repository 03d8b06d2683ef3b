// SPDX-License-Identifier: Apache-2.0
// The lookup a test's own definition of a library function uses to pass the call on to the
// library's: the tests that wrap a host call (or a C library call) to record it or to act from
// inside it share it.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace test_support {

/// The next definition of `szSymbol` after this executable's, as `Fn`; a symbol that is not there
/// ends the process, since the wrapped call could not go on.
template <class Fn>
Fn NextDefinition(const char* szSymbol) {
  void* pAddress = dlsym(RTLD_NEXT, szSymbol);
  if (pAddress == nullptr) {
    std::fprintf(stderr, "NextDefinition: %s not found after this executable\n", szSymbol);
    std::abort();
  }
  return reinterpret_cast<Fn>(pAddress);
}

}  // namespace test_support
