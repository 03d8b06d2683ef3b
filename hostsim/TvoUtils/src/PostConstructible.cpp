// SPDX-License-Identifier: Apache-2.0
// Work queued during construction and run once, in order, by PostConstruct.
#include <TvoUtils/PostConstructible.h>

#include <mutex>
#include <unordered_set>
#include <utility>

#include <hostsim/Calls.h>

namespace {

// The objects whose PostConstruct has run and which are still alive, under a lock: data sources
// may be made and destroyed on several threads. Never destroyed: objects may die in other static
// destructors at exit.
struct PostConstructedSet {
  std::mutex lock;
  std::unordered_set<const void*> objects;

  void Insert(const void* object) {
    const std::lock_guard<std::mutex> guard(lock);
    objects.insert(object);
  }
  void Erase(const void* object) {
    const std::lock_guard<std::mutex> guard(lock);
    objects.erase(object);
  }
  bool Contains(const void* object) {
    const std::lock_guard<std::mutex> guard(lock);
    return objects.count(object) != 0;
  }
};

PostConstructedSet& PostConstructed() {
  static auto* s_pObjects = new PostConstructedSet;
  return *s_pObjects;
}

}  // namespace

bool hostsim::HasPostConstructed(const void* object) { return PostConstructed().Contains(object); }

namespace TvoUtils {

PostConstructible::PostConstructible() = default;

PostConstructible::PostConstructible(const PostConstructible& /*other*/) {}

PostConstructible& PostConstructible::operator=(const PostConstructible& /*other*/) { return *this; }

PostConstructible::~PostConstructible() { PostConstructed().Erase(this); }

void PostConstructible::PostConstruct() {
  ++hostsim::Calls().PostConstruct;
  PostConstructed().Insert(this);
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
