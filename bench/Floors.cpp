// SPDX-License-Identifier: Apache-2.0
// The floors that run through the host's own dispatch and bar.
#include "Floors.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <BaseToolCore/StateMachine.h>
#include <BaseToolCore/ToolDataSource.h>
#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseSelectionPolicy.h>
#include <TvoFrmWk/DataContext.h>
#include <VgxCore/Application.h>
#include <VgxCore/Objects.h>
#include <binding/RuntimeType.h>

namespace bench {

namespace {

// The bound names as strings that live as long as the process, as a data source notifies with.
const CString& PropertyName(std::size_t index) {
  // Built on the first call and not resized afterwards, so the returned references stay valid. The
  // index is not checked and must be below the number of bound names.
  static const std::vector<CString> names(std::begin(kBoundProperties), std::end(kBoundProperties));
  return names[index];
}

}  // namespace

BareEntry::BareEntry(const CString& name, void* object, Code code) : m_Name(name), m_pObject(object), m_pfnCode(code) {
  // The type, object and code pointer together identify the entry; the destructor rebuilds the
  // same triple to find it, so these fields must not change in between.
  hostsim::GetAppEventTable().m_Map[m_Name].insert(
      EventHandlerEntry{&RuntimeType<void()>(), m_pObject, reinterpret_cast<TvoUtils::DelegateCode>(m_pfnCode)});
  hostsim::NoteAppEventTableChanged();
}

BareEntry::~BareEntry() {
  auto& map = hostsim::GetAppEventTable().m_Map;
  if (auto it = map.find(m_Name); it != map.end()) {
    it->second.erase(
        EventHandlerEntry{&RuntimeType<void()>(), m_pObject, reinterpret_cast<TvoUtils::DelegateCode>(m_pfnCode)});
    // The constructor creates the name's slot on demand, so the slot goes again once its last
    // handler has left.
    if (it->second.empty()) {
      map.erase(it);
    }
  }
  hostsim::NoteAppEventTableChanged();
}

void RefreshFloor::Take() {
  // The component is silenced before the entry goes in, so the two never handle the event
  // together. The table keeps this object's address, so the floor must stay where it is until
  // GiveBack.
  SetComponentListening(false);
  m_pEntry = std::make_unique<BareEntry>(SelectionChangeName(), this, &RefreshFloor::OnSelectionChange);
}

void RefreshFloor::GiveBack() {
  // Reverse order of Take: the entry leaves the table before the component listens again.
  m_pEntry.reset();
  SetComponentListening(true);
}

std::size_t RefreshFloor::Refresh() {
  hostsim::RaiseAppEvent(SelectionChangeName());
  // Flush has to follow the raise, since the handler's notifications are what give the bar
  // properties to re-read.
  const std::size_t nRead = m_World.Bar().Flush();
  if (m_Selection == Selection::kIdentical) {
    HostRead();
  } else {
    ReadTwo();
  }
  return nRead;
}

void RefreshFloor::OnSelectionChange(void* self) {
  // Take registered this floor as the entry's object, which is what makes the cast valid.
  auto& floor = *static_cast<RefreshFloor*>(self);
  ++floor.m_nHandled;
  IQuilAppComponent* pApp = QUILGetAppInterface();
  DataContext* pContext = pApp->GetFrame()->GetDataContext();
  IDataSource* pSource = pContext->GetDataSource(L"WEllipseDataSource");
  IQuilStateMachine* pStateMachine = SMGetActiveStateMachine();
  IQuilDocComponent* pDoc = pApp->GetActiveDocument();
  int bFriendly = WToolDataSourceBase::IsFriendlyState(pDoc);
  const TvoUtils::Guid activeState = StateMachine::GetActiveStateIdentifier(nullptr, 0);
  IQuilSelectionInfo* pInfo = pDoc->GetSelectionInfo();
  int bValid = pInfo->IsValidSelection();
  int bPick = WToolDataSourceBase::IsValidPickState();
  bPick &= WToolDataSourceBase::IsValidPickState();
  // The results are otherwise unused; these lines keep the compiler from discarding them.
  benchmark::DoNotOptimize(pStateMachine);
  benchmark::DoNotOptimize(bFriendly);
  benchmark::DoNotOptimize(activeState);
  benchmark::DoNotOptimize(bValid);
  benchmark::DoNotOptimize(bPick);
  // Every installation makes a new policy object and frees the one it replaces.
  auto* pPolicy = static_cast<WEllipseSelectionPolicy*>(::operator new(sizeof(WEllipseSelectionPolicy)));
  // Only storage is allocated and freed. No constructor runs, so the pointer must not be
  // dereferenced.
  benchmark::DoNotOptimize(pPolicy);
  ::operator delete(pPolicy);
  // The data goes stale: every bound property is notified once.
  for (std::size_t i = 0; i < kBoundPropertyCount; ++i) {
    pSource->UpdateListeners(PropertyName(i));
  }
}

void RefreshFloor::ReadTwo() {
  IQuilSelection* pSelection = QUILGetAppInterface()->GetActiveDocument()->GetSelection();
  const std::vector<WNodeHandle*> nodes = pSelection->GetSelectedNodes(0);
  ELLPATH records[2]{};
  std::size_t nRead = 0;
  for (WNodeHandle* pNode : nodes) {
    if (GetObjectKind(pNode) != kObjectKindEllipse) {
      continue;
    }
    if (const auto* pRecord = static_cast<const ELLPATH*>(GetObjectProp(pNode, kEllipsePropId, nullptr))) {
      std::memcpy(&records[nRead], pRecord, sizeof records[nRead]);
      // Nodes that are not ellipses or have no record do not count. Leaving at two also keeps the
      // index within the array.
      if (++nRead == 2) {
        break;
      }
    }
  }
  // All three values must differ, so a pair with equal start angles adds nothing, nor does a
  // selection with fewer than two records.
  const bool bDiffers = nRead == 2 && records[0].nStartAngle != records[1].nStartAngle &&
                        records[0].nEndAngle != records[1].nEndAngle && records[0].bPie != records[1].bPie;
  m_nDiffered += bDiffers ? 1 : 0;
}

}  // namespace bench
