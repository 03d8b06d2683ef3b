// SPDX-License-Identifier: Apache-2.0
// Objects that queue work to run once, right after their complete construction.
#pragma once

#include <vector>

#include <TvoUtils/Api.h>
#include <TvoUtils/Delegate.h>

namespace TvoUtils {

/// Holds delegates queued during construction and runs them, in order, from `PostConstruct`.
class TVOUTILS_API PostConstructible {
 public:
  PostConstructible();
  /// A copy queues nothing: the work was done for the original.
  PostConstructible(const PostConstructible& other);
  PostConstructible& operator=(const PostConstructible& other);
  virtual ~PostConstructible();

  /// Runs every queued delegate once, in the order queued, then empties the queue.
  virtual void PostConstruct();

 protected:
  /// Queues `delegate` for the next `PostConstruct`.
  void CallOnPostConstruct(Delegate<void()> delegate);

 private:
  std::vector<Delegate<void()>> m_Queue;
};

}  // namespace TvoUtils
