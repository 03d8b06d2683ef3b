// SPDX-License-Identifier: Apache-2.0
// What the stand-in checks as a module is unloaded. It learns of the unload when the module's
// data-source factory unregisters, from the module's static destructors, while its code is still
// mapped.
#pragma once

#include <DataBinding/Api.h>

namespace hostsim {

/// Given an address inside the module being unloaded (its factory's).
using UnloadCheck = void (*)(const void* pInModule);

/// Adds a check, run after the data binding's own; the libraries above the data binding add
/// theirs as they load and take them out as they go.
DATABINDING_API void AddUnloadCheck(UnloadCheck check);
DATABINDING_API void RemoveUnloadCheck(UnloadCheck check);

}  // namespace hostsim
