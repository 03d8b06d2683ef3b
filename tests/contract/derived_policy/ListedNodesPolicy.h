// SPDX-License-Identifier: Apache-2.0
// An object policy derived in a module of its own, compiled from the module's installed headers
// and the host's declarations alone, as another module of the host would derive one.
#pragma once

#include <vector>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseObjectPolicy.h>

/// Lists the given nodes that are not null; counts the reads it begins.
class __attribute__((visibility("default"))) ListedNodesPolicy final : public WEllipseObjectPolicy {
 public:
  explicit ListedNodesPolicy(const std::vector<WNodeHandle*>& nodes);

  /// Replaces the list through a vector moved in, as a caller that no longer needs it would.
  void Relist(std::vector<WNodeHandle*> nodes);

  int ReadFirst(WEllipseDataSource* pSource) override;

  [[nodiscard]] int ReadsBegun() const { return m_nReads; }
  [[nodiscard]] std::size_t ListedCount() const { return m_Nodes.size(); }

 private:
  int m_nReads = 0;
};

/// The frame's ellipse data source, found from outside the module.
__attribute__((visibility("default"))) WEllipseDataSource* FrameEllipseSource(DataContext* pContext);
