// SPDX-License-Identifier: Apache-2.0
// A library with a GNU unique symbol (the static of an inline function, default visibility), on
// which the symbol check must fail.
inline int& FixtureCounter() {
  static int s_nCount = 0;
  return s_nCount;
}

extern "C" int CreateQuilCoreComponent() { return ++FixtureCounter(); }
