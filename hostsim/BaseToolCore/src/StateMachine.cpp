// SPDX-License-Identifier: Apache-2.0
// The tool base's active state machine, whose state a test or the host program chooses.
#include <BaseToolCore/StateMachine.h>

#include <hostsim/Application.h>
#include <hostsim/Calls.h>

// Nothing but an address to hand out: callers only test it for null.
class IQuilStateMachine {};

namespace {

constinit IQuilStateMachine g_StateMachine;

}  // namespace

TvoUtils::Guid StateMachine::GetActiveStateIdentifier(const IQuilViewComponent* /*view*/, int /*nReserved*/) {
  ++hostsim::Calls().GetActiveStateIdentifier;
  return hostsim::Application::Instance().Overrides().activeState;
}

IQuilStateMachine* SMGetActiveStateMachine() {
  ++hostsim::Calls().SMGetActiveStateMachine;
  return hostsim::Application::Instance().Overrides().stateMachine ? &g_StateMachine : nullptr;
}
