// SPDX-License-Identifier: Apache-2.0
// The host's component interfaces: the identity query and the component's own description.
#pragma once

#include <cstdint>

#include <TvoUtils/CString.h>
#include <TvoUtils/Guid.h>

/// The root of every component interface.
class ITavloGeneric {
 public:
  /// Stores the interface named by `id` in `*out` and returns true; this base knows none.
  virtual bool FindInterface(const GUID& /*id*/, void** /*out*/) { return false; }
  virtual ~ITavloGeneric() = default;
};

/// What the host asks of a tool component.
class ITavloCmn_Component : public ITavloGeneric {
 public:
  /// Offered once the component is loaded; a result of 0 asks for nothing more.
  virtual std::int32_t InitComponent(std::int32_t nContext) = 0;
  /// Offered before the component is let go; 0 means nothing to report.
  virtual std::int32_t ExitComponent() = 0;
  virtual GUID GetComponentGuid() = 0;
  virtual CString GetComponentName() = 0;
  /// The component's capability bits; 0 means none.
  virtual std::int32_t GetComponentFlags() = 0;
};
