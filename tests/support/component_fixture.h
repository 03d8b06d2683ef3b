// Shared set-up of the component room's tests: a fresh stand-in application, the tool component,
// the ellipse data source created by name in the frame's context, and a recorder of notifications.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <DataBinding/DataSource.h>
#include <tool/WEllipseToolCore.h>
#include <EllipseToolCore/WEllipseDataSource.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>
#include <hostsim/Events.h>

namespace fixture {

/// Records every name a data source broadcasts, in order.
class NameRecorder final : public IPropertyListener {
 public:
  explicit NameRecorder(DataSourceImpl& source) : m_pSource(&source) { source.AddListener(this); }
  NameRecorder(const NameRecorder&) = delete;
  NameRecorder& operator=(const NameRecorder&) = delete;
  ~NameRecorder() {
    if (m_pSource != nullptr) {
      m_pSource->RemoveListener(this);
    }
  }

  std::vector<CString> m_Names;
  /// Called after each name is recorded.
  std::function<void(const CString&)> m_fnOnName;

 private:
  void OnPropertyChanged(IDataSource& /*source*/, const CString& name) override {
    m_Names.push_back(name);
    if (m_fnOnName) {
      m_fnOnName(name);
    }
  }
  void OnSourceDestroyed(IDataSource& /*source*/) override { m_pSource = nullptr; }

  DataSourceImpl* m_pSource;
};

/// The fourteen property names in the order the data source notifies them.
inline std::vector<CString> AllPropertyNames() {
  return {L"ActiveEllipseType",      L"EllipseItemEnable", L"EllipseTypeBlank", L"PieTypeBlank",
          L"ArcTypeBlank",           L"ClockwiseChecked",  L"ClockwiseEnable",  L"StartingAngle",
          L"StartingAngleBlank",     L"EndingAngle",       L"EndingAngleBlank", L"MinStartingEndingAngle",
          L"MaxStartingEndingAngle", L"AngleUnit"};
}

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

}  // namespace fixture
