// SPDX-License-Identifier: Apache-2.0
// The object policy: an explicit list of object nodes, read one by one and written in place.
#pragma once

#include <vector>

#include <EllipseToolCore/WEllipseDataSourcePolicy.h>
#include <VgxCore/Objects.h>
#include <VgxCore/Records.h>

/// Reads the ellipses of its node list into the data source (the first one's values, blank flags
/// where later ones differ) and writes changed values into every listed ellipse's record in
/// place: no backup, no display, no undo. Nodes of other kinds, and nodes without a record, are
/// skipped. The nodes are the host's; the policy holds only their pointers.
class ELLIPSETOOLCORE_API WEllipseObjectPolicy : public WEllipseDataSourcePolicy {
 public:
  /// `ppNodes` points to `nCount` node pointers (none needed when `nCount` is 0).
  WEllipseObjectPolicy(WNodeHandle* const* ppNodes, unsigned int nCount);
  WEllipseObjectPolicy(const WEllipseObjectPolicy& other);
  WEllipseObjectPolicy& operator=(const WEllipseObjectPolicy& other);
  ~WEllipseObjectPolicy() override;

  /// A new object policy over the nodes, or null (a negative count, or no memory).
  static WEllipseDataSourcePolicy* CreatePolicy(WNodeHandle* const* ppNodes, int nCount);

  EDataSourcePolicyType GetPolicyType() override;
  /// Loads the first ellipse of the list; nonzero while nodes follow it.
  int ReadFirst(WEllipseDataSource* pSource) override;
  /// Compares the next record that differs from the first one loaded, passing over equal ones
  /// and nodes without a record; zero when the read is over.
  int ReadNext(WEllipseDataSource* pSource) override;
  /// The result of the last ellipse written, or 0 when the list holds none.
  int ApplyChanges(WEllipseDataSource* pSource) override;

  /// Copies `pNode`'s 20-byte record into `r`: 1 when it is an ellipse with a record, else 0.
  /// `pNode` must not be null.
  int ReadObjectData(WNodeHandle* pNode, ELLPATH& r);

 protected:
  /// The module's own read of the node list, one step at a time (defined where it is built).
  friend class WEllipseObjectPolicyPrivate;

  WEllipseObjectPolicy();
  bool SetNodes(WNodeHandle* const* ppNodes, unsigned int nCount);
  bool SetNodes(const std::vector<WNodeHandle*>& nodes);

  std::vector<WNodeHandle*> m_Nodes;
  int m_nCurrentNode = 0;
};
