// SPDX-License-Identifier: Apache-2.0
// A deliberate slip for the contract check to catch: the module's objects linked with one more
// call, of the preferences' getter as if it were const, which the contract does not give.
#include <VgxCore/Records.h>

// The host's class as a wrong reading of the contract would declare it.
class WPrefsApp0 {
 public:
  ELLIPSEPREFS GetEllipsePrefs() const;
};

ELLIPSEPREFS ContractFixtureReadPrefs(const WPrefsApp0& prefs) { return prefs.GetEllipsePrefs(); }
