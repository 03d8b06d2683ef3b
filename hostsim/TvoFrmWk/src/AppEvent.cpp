// Application-event listeners, their initialisation before the first delivery, and event dispatch.
#include <TvoFrmWk/AppEvent.h>

#include <algorithm>
#include <cstddef>
#include <list>
#include <unordered_map>

#include <hostsim/Calls.h>
#include <hostsim/Events.h>

namespace {

// One per dispatch in progress, on the dispatcher's stack. While no handler is added to its
// name the dispatch walks the live set; before the first addition the entries not called yet
// are copied to `snapshot`, and from then on only those are called.
struct Dispatch {
  const CString* pName = nullptr;
  EventHandlerEntry last{};
  bool bCalledAny = false;
  bool bSnapshot = false;
  std::vector<EventHandlerEntry> snapshot;
  std::size_t nNext = 0;
  Dispatch* pPrev = nullptr;
};

struct ListenerInfo {
  // Tells a listener apart from a later one built at the same address.
  std::uint64_t nSerial = 0;
  bool bPending = false;
  std::list<AppEventListener*>::iterator itPending;
};

struct Framework {
  AppEventTable table;
  std::unordered_map<const AppEventListener*, ListenerInfo> known;
  std::list<AppEventListener*> pending;  // in construction order
  std::uint64_t nSerial = 0;
  Dispatch* pDispatches = nullptr;
};

// Never destroyed: listeners that are static objects of modules unregister at exit, possibly
// after this library's own static destructors have run.
Framework& Fw() {
  static Framework* const s_pFramework = new Framework;
  return *s_pFramework;
}

std::size_t HandlerCount(const AppEventTable& table, const CString& name) {
  auto it = table.m_Map.find(name);
  return it == table.m_Map.end() ? 0 : it->second.size();
}

void MakeKnown(AppEventListener* listener) {
  Framework& fw = Fw();
  fw.pending.push_back(listener);
  fw.known[listener] = ListenerInfo{++fw.nSerial, true, std::prev(fw.pending.end())};
}

void Forget(const AppEventListener* listener) {
  Framework& fw = Fw();
  auto it = fw.known.find(listener);
  if (it == fw.known.end()) {
    return;
  }
  if (it->second.bPending) {
    fw.pending.erase(it->second.itPending);
  }
  fw.known.erase(it);
}

// Before a handler of `name` may be added, the dispatches of that name remember what they have
// still to call: a handler added during a dispatch is not called by it.
void SnapshotDispatches(Framework& fw, const CString& name) {
  for (Dispatch* dispatch = fw.pDispatches; dispatch != nullptr; dispatch = dispatch->pPrev) {
    if (dispatch->bSnapshot || *dispatch->pName != name) {
      continue;
    }
    dispatch->bSnapshot = true;
    dispatch->nNext = 0;
    auto it = fw.table.m_Map.find(name);
    if (it == fw.table.m_Map.end()) {
      continue;
    }
    const std::set<EventHandlerEntry>& handlers = it->second;
    auto first = dispatch->bCalledAny ? handlers.upper_bound(dispatch->last) : handlers.begin();
    dispatch->snapshot.assign(first, handlers.end());
  }
}

// After a handler of `name` was removed, remembered entries that are gone are dropped, so that
// a handler removed and then added again during a dispatch is not called by it.
void PruneSnapshots(Framework& fw, const CString& name) {
  for (Dispatch* dispatch = fw.pDispatches; dispatch != nullptr; dispatch = dispatch->pPrev) {
    if (!dispatch->bSnapshot || *dispatch->pName != name) {
      continue;
    }
    auto it = fw.table.m_Map.find(name);
    auto first = dispatch->snapshot.begin() + static_cast<std::ptrdiff_t>(dispatch->nNext);
    if (it == fw.table.m_Map.end()) {
      dispatch->snapshot.erase(first, dispatch->snapshot.end());
      continue;
    }
    const std::set<EventHandlerEntry>& handlers = it->second;
    dispatch->snapshot.erase(
        std::remove_if(first, dispatch->snapshot.end(),
                       [&handlers](const EventHandlerEntry& entry) { return !handlers.contains(entry); }),
        dispatch->snapshot.end());
  }
}

// Keeps the ledger exact and makes sure a dispatch in progress sees the change, whatever the
// subscription did with m_nChanges.
void Account(AppEventTable& table, const CString& name, std::size_t nBefore, std::uint64_t nChangesBefore) {
  const std::size_t nAfter = HandlerCount(table, name);
  hostsim::Live().subscriptions += static_cast<std::int64_t>(nAfter) - static_cast<std::int64_t>(nBefore);
  if (nAfter != nBefore && table.m_nChanges == nChangesBefore) {
    ++table.m_nChanges;
  }
}

void Enter(AppEventListener::EventRegisterBase& subscription) {
  Framework& fw = Fw();
  const CString& name = subscription.m_strEventName;
  SnapshotDispatches(fw, name);
  const std::size_t nBefore = HandlerCount(fw.table, name);
  const std::uint64_t nChanges = fw.table.m_nChanges;
  subscription.RegisterEvent(fw.table);
  Account(fw.table, name, nBefore, nChanges);
}

void Leave(AppEventListener::EventRegisterBase& subscription) {
  Framework& fw = Fw();
  const CString& name = subscription.m_strEventName;
  const std::size_t nBefore = HandlerCount(fw.table, name);
  const std::uint64_t nChanges = fw.table.m_nChanges;
  subscription.UnregisterEvent(fw.table);
  Account(fw.table, name, nBefore, nChanges);
  PruneSnapshots(fw, name);
}

class DispatchScope {
 public:
  DispatchScope(Framework& fw, Dispatch& dispatch) : m_Fw(fw) {
    dispatch.pPrev = fw.pDispatches;
    fw.pDispatches = &dispatch;
  }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
  ~DispatchScope() { m_Fw.pDispatches = m_Fw.pDispatches->pPrev; }

 private:
  Framework& m_Fw;
};

}  // namespace

AppEventListener::AppEventListener(bool bKnown) : m_bKnown(bKnown) {
  ++hostsim::Live().listeners;
  if (m_bKnown) {
    MakeKnown(this);
  }
}

AppEventListener::AppEventListener(const AppEventListener& other) : IAppEventListener(other), m_bKnown(other.m_bKnown) {
  ++hostsim::Live().listeners;
  if (m_bKnown) {
    MakeKnown(this);
  }
}

AppEventListener& AppEventListener::operator=(const AppEventListener& /*other*/) { return *this; }

AppEventListener::~AppEventListener() {
  --hostsim::Live().listeners;
  Forget(this);
  for (const std::shared_ptr<EventRegisterBase>& subscription : m_EventRegisters) {
    Leave(*subscription);
  }
  m_EventRegisters.clear();
}

void AppEventListener::RegisterAppEventListeners() {
  for (const std::shared_ptr<EventRegisterBase>& subscription : m_EventRegisters) {
    Enter(*subscription);
  }
}

void AppEventListener::UnregisterAppEventListeners() {
  for (const std::shared_ptr<EventRegisterBase>& subscription : m_EventRegisters) {
    Leave(*subscription);
  }
}

namespace hostsim {

AppEventTable& GetAppEventTable() { return Fw().table; }

void InitPendingListeners() {
  Framework& fw = Fw();
  // Re-entrant: InitEventMap may build, destroy or initialise listeners, or raise events.
  while (!fw.pending.empty()) {
    AppEventListener* listener = fw.pending.front();
    fw.pending.pop_front();
    ListenerInfo& info = fw.known.at(listener);
    info.bPending = false;
    const std::uint64_t nSerial = info.nSerial;
    listener->InitEventMap();
    auto it = fw.known.find(listener);
    if (it != fw.known.end() && it->second.nSerial == nSerial) {
      listener->RegisterAppEventListeners();
    }
  }
}

void RaiseAppEvent(const CString& name) {
  InitPendingListeners();
  Framework& fw = Fw();
  AppEventTable& table = fw.table;
  auto mapIt = table.m_Map.find(name);
  if (mapIt == table.m_Map.end()) {
    return;
  }
  Dispatch dispatch;
  dispatch.pName = &name;
  DispatchScope scope(fw, dispatch);

  const std::set<EventHandlerEntry>* pHandlers = &mapIt->second;
  auto it = pHandlers->begin();
  std::uint64_t nSeen = table.m_nChanges;
  while (!dispatch.bSnapshot) {
    if (table.m_nChanges != nSeen) {
      // Entries may have gone, `it` with them: resume after the last one called.
      nSeen = table.m_nChanges;
      mapIt = table.m_Map.find(name);
      if (mapIt == table.m_Map.end()) {
        return;
      }
      pHandlers = &mapIt->second;
      it = dispatch.bCalledAny ? pHandlers->upper_bound(dispatch.last) : pHandlers->begin();
    }
    if (it == pHandlers->end()) {
      return;
    }
    dispatch.last = *it;
    dispatch.bCalledAny = true;
    ++it;
    dispatch.last.Invoke();
  }
  while (dispatch.nNext < dispatch.snapshot.size()) {
    const EventHandlerEntry entry = dispatch.snapshot[dispatch.nNext++];
    mapIt = table.m_Map.find(name);
    if (mapIt == table.m_Map.end()) {
      return;
    }
    if (!mapIt->second.contains(entry)) {
      continue;
    }
    dispatch.last = entry;
    entry.Invoke();
  }
}

std::size_t KnownListenerCount() { return Fw().known.size(); }

std::size_t PendingListenerCount() { return Fw().pending.size(); }

}  // namespace hostsim
