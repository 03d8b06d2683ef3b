// SPDX-License-Identifier: Apache-2.0
// The selection policy: the selected ellipses of the active document, changed undoably.
#pragma once

#include <EllipseToolCore/WEllipseObjectPolicy.h>

class IQuilDocComponent;

/// Reads the selection of the active document through the object policy, and applies changes
/// inside one change bracket: one properties-edit undo record, then for each selected ellipse a
/// backup copy that takes the changes and replaces the node with an undo record.
class ELLIPSETOOLCORE_API WEllipseSelectionPolicy : public WEllipseObjectPolicy {
 public:
  WEllipseSelectionPolicy();
  WEllipseSelectionPolicy(const WEllipseSelectionPolicy& other);
  WEllipseSelectionPolicy& operator=(const WEllipseSelectionPolicy& other);
  ~WEllipseSelectionPolicy() override;

  /// A new selection policy with an empty node list, or null.
  static WEllipseDataSourcePolicy* CreatePolicy();
  /// Nonzero when there is an active document whose verdicts say its selection can take
  /// ellipse properties.
  static int IsValidSelectionForEllipseProp();

  EDataSourcePolicyType GetPolicyType() override;
  /// Takes the selection afresh (even for a null data source), then reads it.
  int ReadFirst(WEllipseDataSource* pSource) override;
  /// 1 when nothing was handled; otherwise the result of the last ellipse handled.
  int ApplyChanges(WEllipseDataSource* pSource) override;

  /// Replaces one ellipse by a changed backup copy with an undo record; 0 when the node stays.
  int ModifySelectedEllipseProperties(WEllipseDataSource* pSource, IQuilDocComponent* pDoc, WNodeHandle* pNode);
};
