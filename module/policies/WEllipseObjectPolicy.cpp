// SPDX-License-Identifier: Apache-2.0
// The object policy: reading a node list into the data source and writing it back in place.
#include <EllipseToolCore/WEllipseObjectPolicy.h>

#include <cstdint>
#include <cstring>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <datasource/LifeWatch.h>
#include <datasource/MergePlan.h>
#include <policies/NodeListRead.h>

using etc_detail::EllipseRecordOf;

WEllipseObjectPolicy::WEllipseObjectPolicy() = default;

WEllipseObjectPolicy::WEllipseObjectPolicy(WNodeHandle* const* ppNodes, unsigned int nCount) {
  if (nCount != 0) {
    m_Nodes.assign(ppNodes, ppNodes + nCount);
  }
}

WEllipseObjectPolicy::WEllipseObjectPolicy(const WEllipseObjectPolicy& other) = default;
WEllipseObjectPolicy& WEllipseObjectPolicy::operator=(const WEllipseObjectPolicy& other) {
  WEllipseDataSourcePolicy::operator=(other);
  m_Nodes = other.m_Nodes;
  m_nCurrentNode = other.m_nCurrentNode;
  // A read of this policy may be running, inside a host call.
  etc_detail::CountReadHoldChange();
  return *this;
}

WEllipseObjectPolicy::~WEllipseObjectPolicy() = default;

WEllipseDataSourcePolicy* WEllipseObjectPolicy::CreatePolicy(WNodeHandle* const* ppNodes, int nCount) {
  // A negative count would turn into a huge unsigned one; there is no such list.
  if (nCount < 0 || (nCount > 0 && ppNodes == nullptr)) {
    return nullptr;
  }
  return NewOrNull<WEllipseObjectPolicy>(ppNodes, static_cast<unsigned int>(nCount));
}

bool WEllipseObjectPolicy::SetNodes(WNodeHandle* const* ppNodes, unsigned int nCount) {
  etc_detail::CountReadHoldChange();
  m_Nodes.clear();
  if (nCount != 0) {
    m_Nodes.insert(m_Nodes.end(), ppNodes, ppNodes + nCount);
  }
  return true;
}

bool WEllipseObjectPolicy::SetNodes(const std::vector<WNodeHandle*>& nodes) {
  etc_detail::CountReadHoldChange();
  m_Nodes = nodes;
  return true;
}

EDataSourcePolicyType WEllipseObjectPolicy::GetPolicyType() { return ePolicyObject; }

int WEllipseObjectPolicy::ReadFirst(WEllipseDataSource* pSource) {
  // The selection policy has just taken the list anew; a read of this policy may be running.
  etc_detail::CountReadHoldChange();
  const int nCount = static_cast<int>(m_Nodes.size());
  if (pSource == nullptr || nCount == 0) {
    return nCount > 1 ? 1 : 0;
  }
  // The read starts at the first ellipse, so that later ellipses are compared with it and never
  // with values left over from an earlier read.
  m_nCurrentNode = nCount;
  // Asking the host for a record may have the framework destroy the data source; the read then
  // ends without touching it.
  const etc_detail::LifeWatch watch(*pSource);
  for (int i = 0; i < nCount; ++i) {
    ELLPATH r;
    if (ReadObjectData(m_Nodes[static_cast<std::size_t>(i)], r) != 0) {
      if (watch.Gone()) {
        return 0;
      }
      pSource->SetData(r, 1);
      m_nCurrentNode = i + 1;
      break;
    }
  }
  return m_nCurrentNode < nCount ? 1 : 0;
}

int WEllipseObjectPolicy::ReadNext(WEllipseDataSource* pSource) {
  if (pSource == nullptr) {
    return m_nCurrentNode < static_cast<int>(m_Nodes.size()) ? 1 : 0;
  }
  // Asking the host for the record may have the framework destroy the data source, and with it
  // perhaps this policy: the step then touches neither.
  const etc_detail::LifeWatch watch(*pSource);
  etc_detail::CountReadHoldChange();
  return WEllipseObjectPolicyPrivate::ReadNodeAtCursor(*this, watch,
                                                       [pSource](const ELLPATH& r) { return pSource->SetData(r, 0); });
}

int WEllipseObjectPolicy::ApplyChanges(WEllipseDataSource* pSource) {
  if (pSource == nullptr) {
    return 0;
  }
  int nResult = 0;
  // The host's record look-up may have the framework destroy the data source; the records not
  // reached yet then stay as they are.
  const etc_detail::LifeWatch watch(*pSource);
  etc_detail::MergePlan merge(*pSource);
  for (WNodeHandle* pNode : m_Nodes) {
    ELLPATH* pRecord = EllipseRecordOf(pNode);
    if (watch.Gone()) {
      break;
    }
    if (pRecord != nullptr) {
      nResult = merge.Into(*pRecord);
    }
  }
  return nResult;
}

int WEllipseObjectPolicy::ReadObjectData(WNodeHandle* pNode, ELLPATH& r) {
  const ELLPATH* pRecord = EllipseRecordOf(pNode);
  if (pRecord == nullptr) {
    return 0;
  }
  std::memcpy(&r, pRecord, sizeof r);
  return 1;
}
