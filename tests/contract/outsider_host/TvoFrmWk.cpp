// SPDX-License-Identifier: Apache-2.0
// The outsider host's application framework: listeners, the event table they change through its
// map, raising events, and data contexts.
#include <algorithm>
#include <cstring>
#include <list>

#include "Outsider.h"

// Orders by object, then by the bytes of the code pointer. The signature takes no part, so a set
// holds one entry for a given object and code even if the signatures differ.
bool operator<(const EventHandlerEntry& a, const EventHandlerEntry& b) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a.m_pObject);
  const auto pb = reinterpret_cast<std::uintptr_t>(b.m_pObject);
  if (pa != pb) {
    return pa < pb;
  }
  return std::memcmp(&a.m_pfnCode, &b.m_pfnCode, sizeof a.m_pfnCode) < 0;
}

namespace {

struct Listeners {
  std::list<AppEventListener*> known;
  std::list<AppEventListener*> pending;
};
Listeners& TheListeners() {
  static Listeners s_Listeners;
  return s_Listeners;
}

}  // namespace

namespace outsider {

AppEventTable& EventTable() {
  // On the heap and exactly the map, so that a write beside the map is caught.
  static AppEventTable* s_pTable = new AppEventTable;
  return *s_pTable;
}

void InitPendingListeners() {
  std::list<AppEventListener*>& pending = TheListeners().pending;
  while (!pending.empty()) {
    AppEventListener* listener = pending.front();
    // Taken off the list before its map is built, so each listener is initialised once; one
    // constructed meanwhile joins the list and is handled by the same loop.
    pending.pop_front();
    listener->InitEventMap();
    listener->RegisterAppEventListeners();
  }
}

void RaiseEvent(const CString& name) {
  InitPendingListeners();
  auto it = EventTable().m_Map.find(name);
  if (it == EventTable().m_Map.end()) {
    return;
  }
  // Iterates over a copy, because a handler may register or unregister others and change the set.
  // A handler removed during the event is still called from the copy.
  const std::vector<EventHandlerEntry> entries(it->second.begin(), it->second.end());
  for (const EventHandlerEntry& entry : entries) {
    reinterpret_cast<void (*)(void*)>(entry.m_pfnCode)(entry.m_pObject);
  }
}

}  // namespace outsider

AppEventListener::AppEventListener(bool bKnown) : m_bEventMapInitialized(false) {
  if (bKnown) {
    TheListeners().known.push_back(this);
    // Only queued here: during this constructor a virtual InitEventMap call could not reach the
    // derived class.
    TheListeners().pending.push_back(this);
  }
}

// Listed and pending in its own right, with no subscriptions taken from the other listener.
AppEventListener::AppEventListener(const AppEventListener& /*other*/) : AppEventListener(true) {}

AppEventListener& AppEventListener::operator=(const AppEventListener& /*other*/) { return *this; }

AppEventListener::~AppEventListener() {
  // Must run while the subscriptions still exist, or the event table would keep handlers of a dead
  // object. Leaving the pending list covers a listener destroyed before any event was raised.
  UnregisterAppEventListeners();
  TheListeners().known.remove(this);
  TheListeners().pending.remove(this);
}

void AppEventListener::RegisterAppEventListeners() {
  for (const std::shared_ptr<EventRegisterBase>& subscription : m_EventRegisters) {
    subscription->RegisterEvent(outsider::EventTable());
  }
}

void AppEventListener::UnregisterAppEventListeners() {
  for (const std::shared_ptr<EventRegisterBase>& subscription : m_EventRegisters) {
    subscription->UnregisterEvent(outsider::EventTable());
  }
}

DataContext::~DataContext() = default;

IDataSource* DataContext::GetDataSource(const wchar_t* name) const {
  auto it = m_Sources.find(name);
  return it == m_Sources.end() ? nullptr : it->second;
}
