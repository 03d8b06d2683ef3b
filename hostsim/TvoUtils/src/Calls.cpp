// The process's counters of host calls and live objects.
#include <hostsim/Calls.h>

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

}  // namespace hostsim
