// The stand-in framework's control of application events.
#pragma once

#include <cstddef>

#include <TvoFrmWk/AppEvent.h>

namespace hostsim {

/// The framework's one event table, shared by the framework and every listener.
TVOFRMWK_API AppEventTable& GetAppEventTable();

/// Raises the event `name`. Listeners not yet initialised first get `InitEventMap` and then
/// `RegisterAppEventListeners`. Then every handler in the name's set is called once, in the
/// set's order; a handler removed during the dispatch is not called, one added is not called by
/// this dispatch. Raising from inside a handler is allowed. `name` must stay alive until the
/// call returns; raising a name without handlers does nothing.
TVOFRMWK_API void RaiseAppEvent(const CString& name);

/// Initialises and registers every listener not yet initialised, as a dispatch would.
TVOFRMWK_API void InitPendingListeners();

/// The number of listeners the framework knows, and of those not yet initialised.
TVOFRMWK_API std::size_t KnownListenerCount();
TVOFRMWK_API std::size_t PendingListenerCount();

}  // namespace hostsim
