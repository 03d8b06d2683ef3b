// SPDX-License-Identifier: Apache-2.0
// The stand-in framework's control of application events.
#pragma once

#include <cstddef>

#include <TvoFrmWk/AppEvent.h>

namespace hostsim {

struct InternedEvent;

/// An event name resolved once, through which the event is raised without looking the name up
/// again. It stays valid for the life of the process, whatever handlers of the name come and go,
/// and names the same event as every other handle resolved from an equal name. A handle made by
/// the default constructor names no event: raising it only initialises pending listeners.
class AppEventId {
 public:
  AppEventId() = default;

  /// Whether the handle names an event.
  explicit operator bool() const noexcept { return m_pEvent != nullptr; }
  friend bool operator==(const AppEventId&, const AppEventId&) = default;

 private:
  friend struct AppEventAccess;
  InternedEvent* m_pEvent = nullptr;
};

/// The framework's one event table, shared by the framework and every listener.
TVOFRMWK_API AppEventTable& GetAppEventTable();

/// Tells the framework that the table was changed by hand, outside a subscription's
/// `RegisterEvent` or `UnregisterEvent`: the framework keeps its change count on its own side.
TVOFRMWK_API void NoteAppEventTableChanged();

/// The handle of the event `name`, which need not have handlers yet. Names are compared as the
/// table compares them: ordinally and case-sensitively.
TVOFRMWK_API AppEventId ResolveAppEvent(const CString& name);

/// Raises the event `id` names. Listeners not yet initialised first get `InitEventMap` and then
/// `RegisterAppEventListeners`. Then every handler in the name's set is called once, in the
/// set's order; a handler removed during the dispatch is not called, one added is not called by
/// this dispatch. Raising from inside a handler is allowed; raising a name without handlers does
/// nothing.
TVOFRMWK_API void RaiseAppEvent(AppEventId id);

/// Raises the event `name`, as raising its resolved handle does. `name` must stay alive until
/// the call returns.
TVOFRMWK_API void RaiseAppEvent(const CString& name);

/// Initialises and registers every listener not yet initialised, as a dispatch would.
TVOFRMWK_API void InitPendingListeners();

/// The number of listeners the framework knows, and of those not yet initialised.
TVOFRMWK_API std::size_t KnownListenerCount();
TVOFRMWK_API std::size_t PendingListenerCount();

}  // namespace hostsim
