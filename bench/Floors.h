// SPDX-License-Identifier: Apache-2.0
// Floors that go through the host's real machinery: a handler entered in the framework's event
// table by hand, reached by the same dispatch as the module's, and the least refresh any
// conforming implementation makes, reading every record or stopping at the second ellipse.
#pragma once

#include <cstdint>

#include <TvoUtils/CString.h>
#include <hostsim/Events.h>

#include "World.h"

namespace bench {

/// An entry in the framework's event table under `name`, for `object` and the plain function
/// `code`, which the dispatch calls with `object`: the least a subscription can be. Entered at
/// construction, taken out at destruction.
class BareEntry {
 public:
  using Code = void (*)(void* object);
  BareEntry(const CString& name, void* object, Code code);
  BareEntry(const BareEntry&) = delete;
  BareEntry& operator=(const BareEntry&) = delete;
  ~BareEntry();

 private:
  CString m_Name;
  void* m_pObject;
  Code m_pfnCode;
};

/// The least refresh on `world`: "SelectionChange" raised through the framework to a bare entry
/// (the tool component deaf meanwhile), whose handler makes the host calls the tool's handler
/// must make: the frame's data context and the data source in it, the state machine, the active
/// document, the friendly state, the active state, the selection verdict, the pick state twice, a
/// new policy object in place of the old one, and the fourteen properties notified through the
/// framework to the bar. The bar then re-reads them (the data source's values are current, so no
/// getter reads a record), and the read takes the selection's nodes and compares their records:
/// every one (HostRead) for a selection of equal ellipses, or the first two when the second
/// differs in every value, where a conforming read may stop.
class RefreshFloor {
 public:
  RefreshFloor(World& world, Selection selection) : m_World(world), m_Selection(selection) {}

  /// Makes the floor's entry the one handler of "SelectionChange", or gives the event back to
  /// the tool component.
  void Take();
  void GiveBack();

  /// One refresh; the number of properties the bar re-read.
  std::size_t Refresh();

  /// Times the handler ran, and reads of two records that found them differing.
  [[nodiscard]] std::uint64_t Handled() const { return m_nHandled; }
  [[nodiscard]] std::uint64_t Differed() const { return m_nDiffered; }

 private:
  static void OnSelectionChange(void* self);
  void ReadTwo();

  World& m_World;
  Selection m_Selection;
  std::unique_ptr<BareEntry> m_pEntry;
  std::uint64_t m_nHandled = 0;
  std::uint64_t m_nDiffered = 0;
};

}  // namespace bench
