// SPDX-License-Identifier: Apache-2.0
// The object policy's read of its node list, one node per step, shared by the policy's ReadNext
// and by the data source's read loop, which takes the steps without a virtual call for each node
// when the policy is the module's own. The exported class names the steps' class as its friend;
// the class itself is the module's own, not installed.
#pragma once

#include <cstddef>
#include <typeinfo>
#include <vector>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseObjectPolicy.h>
#include <EllipseToolCore/WEllipseSelectionPolicy.h>
#include <VgxCore/Objects.h>
#include <VgxCore/Records.h>
#include <datasource/LifeWatch.h>
#include <datasource/ValueWrites.h>

namespace etc_detail {

/// The node's own ELLPATH when it is an ellipse that has one.
inline ELLPATH* EllipseRecordOf(WNodeHandle* pNode) {
  if (pNode == nullptr || GetObjectKind(pNode) != kObjectKindEllipse) {
    return nullptr;
  }
  return static_cast<ELLPATH*>(GetObjectProp(pNode, kEllipsePropId, nullptr));
}

}  // namespace etc_detail

/// The object policy's steps, named by the exported class as its friend, so that the policy's
/// ReadNext and the data source's read loop take the same steps over the same protected fields.
class WEllipseObjectPolicyPrivate {
 public:
  WEllipseObjectPolicyPrivate() = delete;

  /// True when `policy` reads with the object policy's ReadNext: an object or a selection policy
  /// of the module's own, not a class derived from them elsewhere, which may read otherwise.
  static bool ReadsWithOwnSteps(WEllipseDataSourcePolicy& policy) {
    const std::type_info& type = typeid(policy);
    return type == typeid(WEllipseObjectPolicy) || type == typeid(WEllipseSelectionPolicy);
  }

  /// One ReadNext: the node at the cursor is compared with the values held when it is an ellipse
  /// with a record (`compare(record)` does what the data source's SetData with FALSE does, and
  /// returns what it returns), and the cursor moves on by one node, except when that comparison
  /// leaves every value blank. Zero when the read is over, and when the data source was destroyed
  /// by the host's record look-up (nothing is touched then, the policy neither).
  template <class Compare>
  static int ReadNodeAtCursor(WEllipseObjectPolicy& policy, const etc_detail::LifeWatch& watch, Compare&& compare) {
    const std::vector<WNodeHandle*>& nodes = policy.m_Nodes;
    int& nCursor = policy.m_nCurrentNode;
    if (nCursor < 0 || static_cast<std::size_t>(nCursor) >= nodes.size()) {
      return 0;
    }
    const ELLPATH* pRecord = etc_detail::EllipseRecordOf(nodes[static_cast<std::size_t>(nCursor)]);
    if (watch.Gone()) {
      return 0;
    }
    // Compared where it lies: nothing runs between the look-up and the comparison that could
    // change the record, so a copy would only cost time.
    if (pRecord != nullptr && compare(*pRecord) == 0) {
      return 0;
    }
    ++nCursor;
    return static_cast<std::size_t>(nCursor) < nodes.size() ? 1 : 0;
  }

  /// ReadNodeAtCursor called again for as long as it gives nonzero and `stillReading()` holds
  /// after it (the data source's read loop: its data source and policy still stand): the same
  /// steps with the same host calls, the cursor left where each leaves it. Only a host call can
  /// change the list, the cursor, the data source's policy, its values or its life, and the
  /// module counts each such change, which the loop's own write watch sees: while it has seen
  /// none across a step's host call, the step goes on with what it held before the call. The
  /// watch is a flag on the loop's stack, so the check after every host call reads no
  /// thread-local. After a change `changed()` is told, and the rest of the step and the next steps
  /// read everything again. `compare` must not call out of the module.
  template <class Compare, class Changed, class StillReading>
  static void ReadSteps(WEllipseObjectPolicy& policy, const etc_detail::LifeWatch& watch, Compare&& compare,
                        Changed&& changed, StillReading&& stillReading) {
    etc_detail::WriteWatch changes;
    for (;;) {
      // Copies, which the compiler need not read again after each host call.
      if (policy.m_nCurrentNode < 0) {
        return;
      }
      std::size_t nCursor = static_cast<std::size_t>(policy.m_nCurrentNode);
      WNodeHandle* const* const pNodes = policy.m_Nodes.data();
      const std::size_t nCount = policy.m_Nodes.size();
      changes.Reset();
      for (;;) {
        if (nCursor >= nCount) {
          return;
        }
        const ELLPATH* pRecord = etc_detail::EllipseRecordOf(pNodes[nCursor]);
        if (changes.Written()) {
          // The rest of this step as ReadNodeAtCursor takes it, on what the host call left.
          changed();
          if (watch.Gone() || (pRecord != nullptr && compare(*pRecord) == 0)) {
            return;
          }
          ++policy.m_nCurrentNode;
          if (!stillReading()) {
            return;
          }
          break;
        }
        if (pRecord != nullptr && compare(*pRecord) == 0) {
          return;
        }
        ++nCursor;
        policy.m_nCurrentNode = static_cast<int>(nCursor);
      }
    }
  }
};
