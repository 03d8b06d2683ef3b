// The object policy: reading a node list into the data source and writing it back in place.
#include <policies/WEllipseObjectPolicy.h>

#include <cstring>

#include <datasource/WEllipseDataSource.h>

namespace {

// The node's own ELLPATH when it is an ellipse that has one.
ELLPATH* EllipseRecordOf(WNodeHandle* pNode) {
  if (pNode == nullptr || GetObjectKind(pNode) != kObjectKindEllipse) {
    return nullptr;
  }
  return static_cast<ELLPATH*>(GetObjectProp(pNode, kEllipsePropId, nullptr));
}

}  // namespace

WEllipseObjectPolicy::WEllipseObjectPolicy() = default;

WEllipseObjectPolicy::WEllipseObjectPolicy(WNodeHandle* const* ppNodes, unsigned int nCount) {
  if (nCount != 0) {
    m_Nodes.assign(ppNodes, ppNodes + nCount);
  }
}

WEllipseObjectPolicy::~WEllipseObjectPolicy() = default;

WEllipseDataSourcePolicy* WEllipseObjectPolicy::CreatePolicy(WNodeHandle* const* ppNodes, int nCount) {
  // A negative count would turn into a huge unsigned one; there is no such list.
  if (nCount < 0 || (nCount > 0 && ppNodes == nullptr)) {
    return nullptr;
  }
  try {
    return new WEllipseObjectPolicy(ppNodes, static_cast<unsigned int>(nCount));
  } catch (...) {
    return nullptr;
  }
}

bool WEllipseObjectPolicy::SetNodes(WNodeHandle* const* ppNodes, unsigned int nCount) {
  m_Nodes.clear();
  if (nCount != 0) {
    m_Nodes.insert(m_Nodes.end(), ppNodes, ppNodes + nCount);
  }
  return true;
}

bool WEllipseObjectPolicy::SetNodes(const std::vector<WNodeHandle*>& nodes) {
  m_Nodes = nodes;
  return true;
}

bool WEllipseObjectPolicy::SetNodes(std::vector<WNodeHandle*>&& nodes) {
  m_Nodes = std::move(nodes);
  return true;
}

EDataSourcePolicyType WEllipseObjectPolicy::GetPolicyType() { return ePolicyObject; }

int WEllipseObjectPolicy::ReadFirst(WEllipseDataSource* pSource) {
  const int nCount = static_cast<int>(m_Nodes.size());
  if (pSource == nullptr || nCount == 0) {
    return nCount > 1 ? 1 : 0;
  }
  // The read starts at the first ellipse, so that later ellipses are compared with it and never
  // with values left over from an earlier read.
  m_nCurrentNode = nCount;
  for (int i = 0; i < nCount; ++i) {
    ELLPATH r;
    if (ReadObjectData(m_Nodes[static_cast<std::size_t>(i)], r) != 0) {
      pSource->SetData(r, 1);
      m_nCurrentNode = i + 1;
      break;
    }
  }
  return m_nCurrentNode < nCount ? 1 : 0;
}

int WEllipseObjectPolicy::ReadNext(WEllipseDataSource* pSource) {
  const int nCount = static_cast<int>(m_Nodes.size());
  if (pSource == nullptr) {
    return m_nCurrentNode < nCount ? 1 : 0;
  }
  if (m_nCurrentNode < 0 || m_nCurrentNode >= nCount) {
    return 0;
  }
  ELLPATH r;
  if (ReadObjectData(m_Nodes[static_cast<std::size_t>(m_nCurrentNode)], r) != 0 && pSource->SetData(r, 0) == 0) {
    return 0;
  }
  ++m_nCurrentNode;
  return m_nCurrentNode < nCount ? 1 : 0;
}

int WEllipseObjectPolicy::ApplyChanges(WEllipseDataSource* pSource) {
  if (pSource == nullptr) {
    return 0;
  }
  int nResult = 0;
  for (WNodeHandle* pNode : m_Nodes) {
    if (ELLPATH* pRecord = EllipseRecordOf(pNode)) {
      nResult = pSource->MergeChangedData(*pRecord);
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
