// SPDX-License-Identifier: Apache-2.0
// Building and tearing down the stand-in application for one benchmark.
#include "World.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <TvoFrmWk/DataContext.h>
#include <VgxCore/Application.h>
#include <VgxCore/Objects.h>
#include <hostsim/Events.h>
#include <tool/WEllipseToolCore.h>

#include "CountingAllocator.h"

namespace bench {

namespace {

bool g_bComponentListening = false;

WEllipseToolCore& Component() {
  // The entry point hands out the component as its interface; its class is the module's own.
  return *static_cast<WEllipseToolCore*>(CreateQuilCoreComponent());
}

}  // namespace

// Built once, so that raising the event costs the host no string.
const CString& SelectionChangeName() {
  static const CString name = L"SelectionChange";
  return name;
}

// On a cache line of its own: where the linker happened to put its loop moved its time by up to a
// tenth (16 bytes past a line's start was the slow place), so a change anywhere in the binary moved
// the floor. Pinned, it keeps the faster of those places.
[[gnu::aligned(64)]] void HostRead() {
  IQuilDocComponent* pDoc = QUILGetAppInterface()->GetActiveDocument();
  const std::vector<WNodeHandle*> nodes = pDoc->GetSelection()->GetSelectedNodes(0);
  ELLPATH first{};
  bool bHaveFirst = false;
  int bDiffers = 0;
  for (WNodeHandle* pNode : nodes) {
    if (GetObjectKind(pNode) != kObjectKindEllipse) {
      continue;
    }
    const auto* pRecord = static_cast<const ELLPATH*>(GetObjectProp(pNode, kEllipsePropId, nullptr));
    if (pRecord == nullptr) {
      continue;
    }
    ELLPATH r;
    std::memcpy(&r, pRecord, sizeof r);
    if (!bHaveFirst) {
      first = r;
      bHaveFirst = true;
    } else {
      bDiffers |= static_cast<int>(r.nStartAngle != first.nStartAngle) |
                  static_cast<int>(r.nEndAngle != first.nEndAngle) | static_cast<int>(r.bPie != first.bPie);
    }
  }
  benchmark::DoNotOptimize(bDiffers);
}

double HeapPerEllipse(std::size_t nEllipses) {
  return static_cast<double>(LiveHeapBytes()) / static_cast<double>(std::max<std::size_t>(nEllipses, 1));
}

void SetComponentListening(bool bListening) {
  static bool s_bInitialised = false;
  WEllipseToolCore& component = Component();
  if (!s_bInitialised) {
    // The framework initialises the new component's event map and registers it.
    hostsim::InitPendingListeners();
    s_bInitialised = true;
    g_bComponentListening = true;
  }
  if (bListening == g_bComponentListening) {
    return;
  }
  if (bListening) {
    component.RegisterAppEventListeners();
  } else {
    component.UnregisterAppEventListeners();
  }
  g_bComponentListening = bListening;
}

World::World(std::size_t nEllipses, Selection selection) {
  hostsim::Application& app = hostsim::Application::Instance();
  app.Reset();
  SetComponentListening(true);

  m_pDoc = app.NewDocument();
  for (std::size_t i = 0; i < nEllipses; ++i) {
    if (i == 1 && selection == Selection::kSecondDiffers) {
      m_pDoc->AddEllipse(kStartAngle + 15000000, kEndAngle - 15000000, true);
    } else {
      m_pDoc->AddEllipse(kStartAngle, kEndAngle, false);
    }
  }
  m_pDoc->Select(std::vector<hostsim::Node*>(m_pDoc->Nodes().begin(), m_pDoc->Nodes().end()), false);

  IDataSource* pSource = app.FrameContext().CreateDataSource(L"WEllipseDataSource");
  m_pSource = GetEllipseDataSource(&app.FrameContext());
  if (pSource == nullptr || m_pSource == nullptr) {
    m_strError = "the framework made no WEllipseDataSource";
    return;
  }
  hostsim::InitPendingListeners();
  m_pBar = std::make_unique<hostsim::PropertyBar>(pSource);
  for (const wchar_t* name : kBoundProperties) {
    const hostsim::BindStatus status = m_pBar->BindProperty(name);
    if (status != hostsim::BindStatus::kOk) {
      m_strError = std::string("binding a property failed: ") + hostsim::ToString(status);
      return;
    }
  }
  // A bar shows its values once bound; only a change from clean to stale notifies it later.
  for (const wchar_t* name : kBoundProperties) {
    m_pBar->Get(name);
  }
  // Two refreshes: the bar's double-buffered queue reaches its capacity in both buffers, so that
  // a measured refresh allocates no more than any later one.
  for (int i = 0; i < 2; ++i) {
    if (const std::size_t nRead = Refresh(); nRead != kBoundPropertyCount) {
      m_strError =
          "a refresh re-read " + std::to_string(nRead) + " properties, not " + std::to_string(kBoundPropertyCount);
      return;
    }
  }
}

World::~World() {
  m_pBar.reset();
  hostsim::Application::Instance().Reset();
  SetComponentListening(true);
}

std::size_t World::Refresh() {
  hostsim::RaiseAppEvent(SelectionChangeName());
  return m_pBar->Flush();
}

}  // namespace bench
