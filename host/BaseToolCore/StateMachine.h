// SPDX-License-Identifier: Apache-2.0
// The tool base's state machines.
#pragma once

#include <BaseToolCore/Api.h>
#include <TvoUtils/Guid.h>

class IQuilViewComponent;

/// The tool base's state machines.
class BASETOOLCORE_API StateMachine {
 public:
  /// The identifier of the active tool's active state; `view` may be null.
  static TvoUtils::Guid GetActiveStateIdentifier(const IQuilViewComponent* view, int nReserved);
};

/// The state machine of the active tool. What it holds, and whether it relates to `StateMachine`,
/// is the host's choice: the module only tests the pointer for null.
class IQuilStateMachine;

/// The active tool's state machine, or null.
BASETOOLCORE_API IQuilStateMachine* SMGetActiveStateMachine();
