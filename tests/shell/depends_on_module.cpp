// SPDX-License-Identifier: Apache-2.0
// A library that is not the module but needs it: looked up through its handle, the module's entry
// point is found in the dependency.
extern "C" __attribute__((visibility("default"))) int DependsOnTheModule() { return 1; }
