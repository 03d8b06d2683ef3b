// SPDX-License-Identifier: Apache-2.0
// The ellipse tool's component: the module's entry point, the host's identity queries, and the
// following of the application's selection. Private: the host reaches the component only through
// the entry point and the interfaces it returns.
#pragma once

#include <EllipseToolCore/Export.h>
#include <TvoFrmWk/AppEvent.h>
#include <TvoUtils/Component.h>
#include <TvoUtils/Guid.h>

/// The only interface identifier that the component answers.
inline constexpr GUID ComponentInterfaceId = {
    0x7DCDF4A4, 0x267A, 0x11D4, {0xB6, 0xB9, 0x00, 0x90, 0x27, 0x58, 0x6C, 0x66}};
/// The component's own identifier.
inline constexpr GUID EllipseToolCoreId = {
    0xC27C5816, 0x05A8, 0x4E40, {0xA9, 0x58, 0x7C, 0xBA, 0x18, 0x30, 0x9F, 0xAB}};
/// The tool state in which the tool follows the selection although it is not picking.
inline constexpr GUID SelectionFollowingStateId = {
    0x5F85CCC1, 0x041C, 0x11D4, {0xB3, 0x2E, 0x00, 0xA0, 0xC9, 0xE8, 0xA8, 0x37}};

/// The one tool component of the process. It is a static object of the module, destroyed at
/// unload: the host must never delete it.
class WEllipseToolCore final : public ITavloCmn_Component, public AppEventListener {
 public:
  WEllipseToolCore();
  WEllipseToolCore(const WEllipseToolCore&) = delete;
  WEllipseToolCore& operator=(const WEllipseToolCore&) = delete;
  ~WEllipseToolCore() override;

  /// True with `ComponentInterfaceId` and a non-null `out`, which then receives the component;
  /// false otherwise, leaving `*out` as it was.
  bool FindInterface(const GUID& id, void** out) override;
  std::int32_t InitComponent(std::int32_t nContext) override;
  std::int32_t ExitComponent() override;
  GUID GetComponentGuid() override;
  CString GetComponentName() override;
  std::int32_t GetComponentFlags() override;

  /// Subscribes "SelectionChange"; a second call subscribes nothing.
  void InitEventMap() override;

  /// Installs the selection or the preference policy on the ellipse data source, as the tool's
  /// state and the selection call for, and marks the data source dirty. Without a data source it
  /// does nothing.
  void OnSelectionChange();
};

/// The module's entry point: the one tool component, built on the first call.
extern "C" ELLIPSETOOLCORE_API ITavloCmn_Component* CreateQuilCoreComponent();
