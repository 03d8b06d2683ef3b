// SPDX-License-Identifier: Apache-2.0
// The outsider host's utility library: objects that queue work for after their construction.
#include "Outsider.h"

namespace outsider {

std::vector<std::string>& Complaints() {
  static std::vector<std::string> s_Complaints;
  return s_Complaints;
}

void Complain(const std::string& text) { Complaints().push_back(text); }

}  // namespace outsider

namespace TvoUtils {

PostConstructible::PostConstructible() = default;
// The queue is left behind, as its delegates hold pointers to the object they were queued for.
PostConstructible::PostConstructible(const PostConstructible& /*other*/) {}
PostConstructible& PostConstructible::operator=(const PostConstructible& /*other*/) { return *this; }
PostConstructible::~PostConstructible() = default;

void PostConstructible::PostConstruct() {
  std::vector<Delegate<void()>> queue;
  // Taking the queue out first means each delegate runs once: a second call finds nothing, and
  // work queued by a running delegate waits for the next call.
  queue.swap(m_Queue);
  for (const Delegate<void()>& delegate : queue) {
    reinterpret_cast<void (*)(void*)>(delegate.m_Memento.m_pfnCode)(delegate.m_Memento.m_pObject);
  }
}

void PostConstructible::CallOnPostConstruct(Delegate<void()> delegate) {
  // Refused here because PostConstruct calls the code address without a check.
  if (delegate.m_Memento.m_pfnCode == nullptr) {
    outsider::Complain("CallOnPostConstruct with an empty delegate");
    return;
  }
  m_Queue.push_back(delegate);
}

}  // namespace TvoUtils
