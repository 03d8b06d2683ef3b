// SPDX-License-Identifier: Apache-2.0
#include "ListedNodesPolicy.h"

#include <utility>

namespace {

std::vector<WNodeHandle*> WithoutNulls(const std::vector<WNodeHandle*>& nodes) {
  std::vector<WNodeHandle*> kept;
  for (WNodeHandle* node : nodes) {
    if (node != nullptr) {
      kept.push_back(node);
    }
  }
  return kept;
}

}  // namespace

// A temporary vector: overload resolution picks whatever SetNodes the header offers for it.
ListedNodesPolicy::ListedNodesPolicy(const std::vector<WNodeHandle*>& nodes) { SetNodes(WithoutNulls(nodes)); }

void ListedNodesPolicy::Relist(std::vector<WNodeHandle*> nodes) { SetNodes(std::move(nodes)); }

int ListedNodesPolicy::ReadFirst(WEllipseDataSource* pSource) {
  ++m_nReads;
  return WEllipseObjectPolicy::ReadFirst(pSource);
}

WEllipseDataSource* FrameEllipseSource(DataContext* pContext) { return GetEllipseDataSource(pContext); }
