// SPDX-License-Identifier: Apache-2.0
// Shared set-up of the tests that need the tool component: a fresh stand-in application, the tool
// component, and the ellipse data source created by name in the frame's context.
#pragma once

#include <gtest/gtest.h>

#include <DataBinding/DataSource.h>
#include <EllipseToolCore/WEllipseDataSource.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>
#include <hostsim/Events.h>
#include <tool/WEllipseToolCore.h>

#include "support/notification_recorder.h"

namespace test_support {

/// A stand-in reset before and after each test; the component exists and is registered.
class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App().Reset();
    m_pComponent = static_cast<WEllipseToolCore*>(CreateQuilCoreComponent());
    hostsim::InitPendingListeners();
    hostsim::Calls().Reset();
  }
  void TearDown() override { App().Reset(); }

  static hostsim::Application& App() { return hostsim::Application::Instance(); }

  /// The data source made by the framework through the registered factory, initialised as a
  /// listener; null when the factory made none.
  static WEllipseDataSource* CreateDataSource() {
    if (App().FrameContext().CreateDataSource(L"WEllipseDataSource") == nullptr) {
      return nullptr;
    }
    hostsim::InitPendingListeners();
    return GetEllipseDataSource(&App().FrameContext());
  }

  WEllipseToolCore* m_pComponent = nullptr;
};

}  // namespace test_support
