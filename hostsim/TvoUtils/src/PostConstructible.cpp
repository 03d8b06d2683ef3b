// Work queued during construction and run once, in order, by PostConstruct.
#include <TvoUtils/PostConstructible.h>

#include <unordered_set>
#include <utility>

#include <hostsim/Calls.h>

namespace {

// The objects whose PostConstruct has run and which are still alive. Never destroyed: objects
// may die in other static destructors at exit.
std::unordered_set<const void*>& PostConstructed() {
  static auto* s_pObjects = new std::unordered_set<const void*>;
  return *s_pObjects;
}

}  // namespace

bool hostsim::HasPostConstructed(const void* object) { return PostConstructed().count(object) != 0; }

namespace TvoUtils {

PostConstructible::PostConstructible() = default;

PostConstructible::PostConstructible(const PostConstructible& /*other*/) {}

PostConstructible& PostConstructible::operator=(const PostConstructible& /*other*/) { return *this; }

PostConstructible::~PostConstructible() { PostConstructed().erase(this); }

void PostConstructible::PostConstruct() {
  ++hostsim::Calls().PostConstruct;
  PostConstructed().insert(this);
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
