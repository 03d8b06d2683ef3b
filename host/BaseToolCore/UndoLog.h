// SPDX-License-Identifier: Apache-2.0
// The tool base's undo records.
#pragma once

#include <BaseToolCore/Api.h>

class IQuilDocComponent;
struct WNodeHandle;

/// Records an undoable properties edit in the open change bracket of `doc`.
BASETOOLCORE_API int LogPropertiesEdit(IQuilDocComponent* doc, int nKind);
/// Puts `replacement` in `node`'s place in `doc` and records it for undo; `doc` owns `replacement`
/// from then on, and keeps `node` for undo.
BASETOOLCORE_API int LogObjectReplace(IQuilDocComponent* doc, WNodeHandle* node, WNodeHandle* replacement);
