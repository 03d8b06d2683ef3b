// Work queued during construction and run once, in order, by PostConstruct.
#include <TvoUtils/PostConstructible.h>

#include <utility>

#include <hostsim/Calls.h>

namespace TvoUtils {

PostConstructible::PostConstructible() = default;

PostConstructible::PostConstructible(const PostConstructible& /*other*/) {}

PostConstructible& PostConstructible::operator=(const PostConstructible& /*other*/) { return *this; }

PostConstructible::~PostConstructible() = default;

void PostConstructible::PostConstruct() {
  ++hostsim::Calls().PostConstruct;
  // Taken out first: a delegate that queues more work leaves it for the next PostConstruct
  // instead of growing the vector being walked.
  std::vector<Delegate<void()>> queue = std::move(m_Queue);
  m_Queue.clear();
  for (const Delegate<void()>& delegate : queue) {
    delegate();
  }
}

void PostConstructible::CallOnPostConstruct(Delegate<void()> delegate) {
  ++hostsim::Calls().CallOnPostConstruct;
  m_Queue.push_back(delegate);
}

}  // namespace TvoUtils
