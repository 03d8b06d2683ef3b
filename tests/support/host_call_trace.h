// SPDX-License-Identifier: Apache-2.0
// A record of chosen calls that the module makes into the stand-in host, for tests that need the
// order of calls which the stand-in's counters cannot show. The stand-in records the document calls
// with their arguments itself (hostsim::TraceRecording); this adds what only a caller's side sees:
// the map entries' mementos and the type of each policy released.
#pragma once

#include <vector>

#include <DataBinding/RuntimeTypeBase.h>
#include <EllipseToolCore/WEllipseDataSourcePolicy.h>
#include <TvoUtils/CString.h>
#include <TvoUtils/Delegate.h>

namespace test_support {

/// One registration with the framework's by-name map.
struct MapCall {
  enum class Kind { kDelegate, kType };
  Kind eKind;
  CString name;
  TvoUtils::DelegateMemento memento;  // empty for a type entry
  const runtime_type_base* pType;
};

/// One release of a policy reference.
struct PolicyRelease {
  EDataSourcePolicyType eType;
  bool bLast;  // the reference was the last one: the policy was destroyed
};

/// While a recording is alive, the calls are recorded; every call still reaches the stand-in.
/// Recordings do not nest.
class Recording {
 public:
  Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording();

  [[nodiscard]] const std::vector<MapCall>& MapCalls() const;
  [[nodiscard]] const std::vector<PolicyRelease>& Releases() const;
};

}  // namespace test_support
