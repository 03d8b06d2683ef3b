// SPDX-License-Identifier: Apache-2.0
// Application-event listeners, their initialisation before the first delivery, and event dispatch.
#include <TvoFrmWk/AppEvent.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <hostsim/Calls.h>
#include <hostsim/Events.h>

namespace hostsim {

// One event name known to the framework, with a flat copy of its handlers so that a dispatch
// walks an array rather than the table's set. Never destroyed, so that handles stay valid.
struct InternedEvent {
  const CString* pName = nullptr;  // the intern table's key
  // The name's set as it was when the framework's change count was `nBuiltAt`, in the set's order.
  std::vector<EventHandlerEntry> handlers;
  std::uint64_t nBuiltAt = 0;
};

struct AppEventAccess {
  static InternedEvent* Event(AppEventId id) { return id.m_pEvent; }
  static AppEventId Make(InternedEvent& event) {
    AppEventId id;
    id.m_pEvent = &event;
    return id;
  }
};

}  // namespace hostsim

namespace {

using hostsim::InternedEvent;

// What a dispatch has still to call once a handler was added to its name.
struct Snapshot {
  std::vector<EventHandlerEntry> entries;
  std::size_t nNext = 0;
};

// One per dispatch in progress, on the dispatcher's stack. While no handler is added to its
// name the dispatch walks the event's array; before the first addition the entries not called
// yet are copied to a snapshot, and from then on only those are called.
struct Dispatch {
  InternedEvent* pEvent = nullptr;
  // The entry called last, in an array that stays alive while the dispatch runs; null before the
  // first call.
  const EventHandlerEntry* pLast = nullptr;
  Dispatch* pPrev = nullptr;
  std::unique_ptr<Snapshot> pSnapshot;  // made only when needed: most dispatches add nothing
};

struct ListenerInfo {
  // Tells a listener apart from a later one built at the same address.
  std::uint64_t nSerial = 0;
  bool bPending = false;
  std::list<AppEventListener*>::iterator itPending;
};

struct Framework {
  AppEventTable table;
  // Counts the calls that may have changed the table. Subscriptions touch only the table's map,
  // so the framework counts on its own side, around each call it makes into a subscription.
  std::uint64_t nChanges = 0;
  std::unordered_map<const AppEventListener*, ListenerInfo> known;
  std::list<AppEventListener*> pending;  // in construction order
  std::uint64_t nSerial = 0;
  Dispatch* pDispatches = nullptr;
  // Handler arrays replaced while a dispatch may still be walking them, freed when the outermost
  // dispatch ends.
  std::vector<std::vector<EventHandlerEntry>> retired;
  // Element addresses survive rehashing, so an event's address is its handle.
  std::unordered_map<CString, InternedEvent> events;
};

// Never destroyed: listeners that are static objects of modules unregister at exit, possibly
// after this library's own static destructors have run. Made on first use, as a listener may be
// built during another library's static initialisation; the pointer itself is constant-initialised.
Framework* g_pFramework = nullptr;

[[gnu::noinline]] Framework& MakeFramework() {
  g_pFramework = new Framework;
  return *g_pFramework;
}

inline Framework& Fw() { return g_pFramework != nullptr ? *g_pFramework : MakeFramework(); }

bool IsDispatching(const Framework& fw, const InternedEvent& event) {
  for (const Dispatch* dispatch = fw.pDispatches; dispatch != nullptr; dispatch = dispatch->pPrev) {
    if (dispatch->pEvent == &event) {
      return true;
    }
  }
  return false;
}

// Copies the event's set from the table again. An array a dispatch may still be walking is kept
// aside until the outermost dispatch ends.
void Refresh(Framework& fw, InternedEvent& event) {
  if (IsDispatching(fw, event)) {
    fw.retired.push_back(std::exchange(event.handlers, {}));
  }
  auto it = fw.table.m_Map.find(*event.pName);
  if (it == fw.table.m_Map.end()) {
    event.handlers.clear();
  } else {
    event.handlers.assign(it->second.begin(), it->second.end());
  }
  event.nBuiltAt = fw.nChanges;
}

[[gnu::always_inline]] inline void RefreshIfStale(Framework& fw, InternedEvent& event) {
  if (event.nBuiltAt != fw.nChanges) {
    Refresh(fw, event);
  }
}

InternedEvent& Intern(Framework& fw, const CString& name) {
  auto [it, bInserted] = fw.events.try_emplace(name);
  InternedEvent& event = it->second;
  if (bInserted) {
    event.pName = &it->first;
    Refresh(fw, event);
  }
  return event;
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
    if (dispatch->pSnapshot || *dispatch->pEvent->pName != name) {
      continue;
    }
    dispatch->pSnapshot = std::make_unique<Snapshot>();
    // The dispatch checks only the change count between calls; this makes it look at the snapshot
    // even when the subscription turns out to change nothing.
    ++fw.nChanges;
    auto it = fw.table.m_Map.find(name);
    if (it == fw.table.m_Map.end()) {
      continue;
    }
    const std::set<EventHandlerEntry>& handlers = it->second;
    auto first = dispatch->pLast != nullptr ? handlers.upper_bound(*dispatch->pLast) : handlers.begin();
    dispatch->pSnapshot->entries.assign(first, handlers.end());
  }
}

// After a handler of `name` was removed, remembered entries that are gone are dropped, so that
// a handler removed and then added again during a dispatch is not called by it.
void PruneSnapshots(Framework& fw, const CString& name) {
  for (Dispatch* dispatch = fw.pDispatches; dispatch != nullptr; dispatch = dispatch->pPrev) {
    if (!dispatch->pSnapshot || *dispatch->pEvent->pName != name) {
      continue;
    }
    std::vector<EventHandlerEntry>& entries = dispatch->pSnapshot->entries;
    auto it = fw.table.m_Map.find(name);
    auto first = entries.begin() + static_cast<std::ptrdiff_t>(dispatch->pSnapshot->nNext);
    if (it == fw.table.m_Map.end()) {
      entries.erase(first, entries.end());
      continue;
    }
    const std::set<EventHandlerEntry>& handlers = it->second;
    entries.erase(std::remove_if(first, entries.end(),
                                 [&handlers](const EventHandlerEntry& entry) { return !handlers.contains(entry); }),
                  entries.end());
  }
}

// Keeps the ledger exact, and counts the call as a change: the framework cannot tell what a
// subscription did to the map, so a dispatch in progress looks again after every such call.
void Account(Framework& fw, const CString& name, std::size_t nBefore) {
  const std::size_t nAfter = HandlerCount(fw.table, name);
  hostsim::Live().subscriptions += static_cast<std::int64_t>(nAfter) - static_cast<std::int64_t>(nBefore);
  ++fw.nChanges;
}

void Enter(AppEventListener::EventRegisterBase& subscription) {
  Framework& fw = Fw();
  const CString& name = subscription.m_strEventName;
  SnapshotDispatches(fw, name);
  const std::size_t nBefore = HandlerCount(fw.table, name);
  subscription.RegisterEvent(fw.table);
  Account(fw, name, nBefore);
}

void Leave(AppEventListener::EventRegisterBase& subscription) {
  Framework& fw = Fw();
  const CString& name = subscription.m_strEventName;
  const std::size_t nBefore = HandlerCount(fw.table, name);
  subscription.UnregisterEvent(fw.table);
  Account(fw, name, nBefore);
  PruneSnapshots(fw, name);
}

class DispatchScope {
 public:
  DispatchScope(Framework& fw, Dispatch& dispatch) : m_Fw(fw), m_Dispatch(dispatch) {
    dispatch.pPrev = fw.pDispatches;
    fw.pDispatches = &dispatch;
  }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
  ~DispatchScope() {
    m_Fw.pDispatches = m_Dispatch.pPrev;
    if (m_Dispatch.pPrev == nullptr && !m_Fw.retired.empty()) {
      m_Fw.retired.clear();
    }
  }

 private:
  Framework& m_Fw;
  Dispatch& m_Dispatch;
};

// After a handler was added during the dispatch: calls what was remembered, skipping entries
// that have left the table since.
void CallSnapshot(Framework& fw, InternedEvent& event, Snapshot& snapshot) {
  while (snapshot.nNext < snapshot.entries.size()) {
    const EventHandlerEntry entry = snapshot.entries[snapshot.nNext++];
    RefreshIfStale(fw, event);
    if (std::binary_search(event.handlers.begin(), event.handlers.end(), entry)) {
      entry.Invoke();
    }
  }
}

// The part of the array a dispatch has still to walk; empty when the dispatch is over.
struct Remaining {
  const EventHandlerEntry* it;
  const EventHandlerEntry* end;
};

// After a handler changed the table: resumes after the last entry called, or calls the snapshot
// when a handler was added. Out of line, so that the walk itself keeps to few registers.
[[gnu::noinline]] Remaining Resume(Framework& fw, InternedEvent& event, Dispatch& dispatch) {
  if (dispatch.pSnapshot) {
    CallSnapshot(fw, event, *dispatch.pSnapshot);
    return Remaining{nullptr, nullptr};
  }
  RefreshIfStale(fw, event);
  // Entries may have gone. The last one called is still readable: its array is kept while the
  // dispatch runs.
  const EventHandlerEntry* begin = event.handlers.data();
  const EventHandlerEntry* end = begin + event.handlers.size();
  return Remaining{std::upper_bound(begin, end, *dispatch.pLast), end};
}

// Calls one handler; false when it changed the table.
[[gnu::always_inline]] inline bool CallOne(Dispatch& dispatch, const EventHandlerEntry* entry,
                                           const std::uint64_t& nChanges, std::uint64_t nSeen) {
  dispatch.pLast = entry;
  entry->Invoke();
  return nChanges == nSeen;
}

// Calls the handlers from `it` to `end`; false as soon as one changed the table, the last one
// called being `dispatch.pLast`. Four calls a turn while four are left: the walk then takes
// fewer branches per handler.
[[gnu::always_inline]] inline bool Walk(Dispatch& dispatch, const EventHandlerEntry* it, const EventHandlerEntry* end,
                                        const std::uint64_t& nChanges, std::uint64_t nSeen) {
  for (; end - it >= 4; it += 4) {
    if (!CallOne(dispatch, it, nChanges, nSeen) || !CallOne(dispatch, it + 1, nChanges, nSeen) ||
        !CallOne(dispatch, it + 2, nChanges, nSeen) || !CallOne(dispatch, it + 3, nChanges, nSeen)) {
      return false;
    }
  }
  for (; it != end; ++it) {
    if (!CallOne(dispatch, it, nChanges, nSeen)) {
      return false;
    }
  }
  return true;
}

// Inlined into its one caller, so that a raise makes one call frame.
[[gnu::always_inline]] inline void Deliver(Framework& fw, InternedEvent& event) {
  RefreshIfStale(fw, event);
  if (event.handlers.empty()) {
    return;
  }
  Dispatch dispatch;
  dispatch.pEvent = &event;
  DispatchScope scope(fw, dispatch);

  // Each walk compares against the change count as it was when the walk began; after a change,
  // Resume says where to go on.
  Remaining left{event.handlers.data(), event.handlers.data() + event.handlers.size()};
  while (!Walk(dispatch, left.it, left.end, fw.nChanges, fw.nChanges)) [[unlikely]] {
      left = Resume(fw, event, dispatch);
    }
}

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
  // The framework builds a listener's event map before it registers it: a listener registered
  // first enters nothing now and misses its events once its map is filled.
  if (!m_bEventMapInitialized) {
    hostsim::ReportViolation(
        "RegisterAppEventListeners on a listener whose InitEventMap has not run: call InitEventMap first "
        "(hostsim::InitPendingListeners does both, in that order)");
  }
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

void NoteAppEventTableChanged() { ++Fw().nChanges; }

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

AppEventId ResolveAppEvent(const CString& name) { return AppEventAccess::Make(Intern(Fw(), name)); }

void RaiseAppEvent(AppEventId id) {
  Framework& fw = Fw();
  if (!fw.pending.empty()) {
    InitPendingListeners();
  }
  if (InternedEvent* event = AppEventAccess::Event(id)) {
    Deliver(fw, *event);
  }
}

void RaiseAppEvent(const CString& name) {
  Framework& fw = Fw();
  auto it = fw.events.find(name);
  if (it != fw.events.end()) {
    RaiseAppEvent(AppEventAccess::Make(it->second));
    return;
  }
  // A name is kept only once it has had handlers, so that raising arbitrary names leaves
  // nothing behind.
  if (!fw.pending.empty()) {
    InitPendingListeners();
  }
  if (fw.table.m_Map.contains(name)) {
    RaiseAppEvent(AppEventAccess::Make(Intern(fw, name)));
  }
}

std::size_t KnownListenerCount() { return Fw().known.size(); }

std::size_t PendingListenerCount() { return Fw().pending.size(); }

}  // namespace hostsim
