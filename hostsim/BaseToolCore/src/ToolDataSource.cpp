// SPDX-License-Identifier: Apache-2.0
// The tool base's data-source classes: immediate mode and the tool's verdicts.
#include <BaseToolCore/ToolDataSource.h>

#include <hostsim/Application.h>
#include <hostsim/Calls.h>

// Answers a tool's state queries from the application's overrides and counts each query. The
// immediate-mode flag starts at 1 and is copied along with the object.
WToolDataSourceBase::WToolDataSourceBase() : m_bImmediateMode(1) {}
WToolDataSourceBase::WToolDataSourceBase(const WToolDataSourceBase& other) = default;
WToolDataSourceBase& WToolDataSourceBase::operator=(const WToolDataSourceBase& other) = default;
WToolDataSourceBase::~WToolDataSourceBase() = default;

// The earlier value is returned as it was stored, so a caller can put it back with a second call.
int WToolDataSourceBase::SetImmediateMode(int bImmediate) {
  ++hostsim::Calls().SetImmediateMode;
  const int previous = m_bImmediateMode;
  m_bImmediateMode = bImmediate;
  return previous;
}

int WToolDataSourceBase::IsValidPickState() {
  ++hostsim::Calls().IsValidPickState;
  return hostsim::Application::Instance().Overrides().pickState ? 1 : 0;
}

int WToolDataSourceBase::IsFriendlyState(IQuilDocComponent* doc) {
  ++hostsim::Calls().IsFriendlyState;
  if (doc == nullptr) {
    return 0;
  }
  // An override left unset counts as friendly, so only an explicit false gives 0 for a non-null
  // document.
  return hostsim::Application::Instance().Overrides().friendly.value_or(true) ? 1 : 0;
}

WBaseDataSource::WBaseDataSource() = default;
WBaseDataSource::WBaseDataSource(const WBaseDataSource& other) = default;
WBaseDataSource::~WBaseDataSource() = default;
