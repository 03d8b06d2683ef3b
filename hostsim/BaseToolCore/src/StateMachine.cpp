// The tool base's active state machine, whose state a test or the host program chooses.
#include <BaseToolCore/StateMachine.h>

#include <hostsim/Application.h>
#include <hostsim/Calls.h>

namespace {

class ActiveStateMachine final : public IQuilStateMachine {
 public:
  TvoUtils::Guid GetActiveStateIdentifier(const IQuilViewComponent* /*view*/, int /*nReserved*/) const override {
    ++hostsim::Calls().GetActiveStateIdentifier;
    return hostsim::Application::Instance().Overrides().activeState;
  }
};

constinit ActiveStateMachine g_StateMachine;

}  // namespace

IQuilStateMachine* SMGetActiveStateMachine() {
  ++hostsim::Calls().SMGetActiveStateMachine;
  return hostsim::Application::Instance().Overrides().stateMachine ? &g_StateMachine : nullptr;
}
