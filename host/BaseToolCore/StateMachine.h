// The tool base's state machines.
#pragma once

#include <BaseToolCore/Api.h>
#include <TvoUtils/Guid.h>

class IQuilViewComponent;

/// A tool's state machine.
class StateMachine {
 public:
  /// The identifier of the active state; `view` may be null.
  virtual TvoUtils::Guid GetActiveStateIdentifier(const IQuilViewComponent* view, int nReserved) const = 0;

 protected:
  ~StateMachine() = default;
};

/// The state machine of the active tool.
class IQuilStateMachine : public StateMachine {
 protected:
  ~IQuilStateMachine() = default;
};

/// The active tool's state machine, or null.
BASETOOLCORE_API IQuilStateMachine* SMGetActiveStateMachine();
