// SPDX-License-Identifier: Apache-2.0
// The one recorder of a data source's notifications that the module's tests share, and the names a
// stale data source notifies, in their order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <DataBinding/DataSource.h>

namespace test_support {

/// Records every name the data source broadcasts, in order; `onNotify` runs inside the broadcast.
class NotificationRecorder final : public IPropertyListener {
 public:
  explicit NotificationRecorder(DataSourceImpl& source) : m_pSource(&source) { source.AddListener(this); }
  NotificationRecorder(const NotificationRecorder&) = delete;
  NotificationRecorder& operator=(const NotificationRecorder&) = delete;
  ~NotificationRecorder() {
    if (m_pSource != nullptr) {
      m_pSource->RemoveListener(this);
    }
  }

  /// The names recorded so far.
  [[nodiscard]] const std::vector<std::wstring>& Names() const { return m_Names; }

  /// The names recorded since the last call, which are then forgotten.
  std::vector<std::wstring> Take() {
    std::vector<std::wstring> names;
    names.swap(m_Names);
    return names;
  }

  std::function<void(const CString& name)> onNotify;

 private:
  void OnPropertyChanged(IDataSource& /*source*/, const CString& name) override {
    m_Names.push_back(name);
    if (onNotify) {
      onNotify(name);
    }
  }
  void OnSourceDestroyed(IDataSource& /*source*/) override { m_pSource = nullptr; }

  DataSourceImpl* m_pSource;
  std::vector<std::wstring> m_Names;
};

/// The fourteen property names in the order a stale data source notifies them.
inline const std::vector<std::wstring>& AllPropertyNames() {
  static const std::vector<std::wstring> names = {
      L"ActiveEllipseType",      L"EllipseItemEnable", L"EllipseTypeBlank", L"PieTypeBlank",
      L"ArcTypeBlank",           L"ClockwiseChecked",  L"ClockwiseEnable",  L"StartingAngle",
      L"StartingAngleBlank",     L"EndingAngle",       L"EndingAngleBlank", L"MinStartingEndingAngle",
      L"MaxStartingEndingAngle", L"AngleUnit",
  };
  return names;
}

}  // namespace test_support
