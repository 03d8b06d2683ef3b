// The object policy: reading a node list into the data source and writing it back in place.
#include <EllipseToolCore/WEllipseObjectPolicy.h>

#include <cstring>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <datasource/SourceWatch.h>

namespace {

// The node's own ELLPATH when it is an ellipse that has one.
ELLPATH* EllipseRecordOf(WNodeHandle* pNode) {
  if (pNode == nullptr || GetObjectKind(pNode) != kObjectKindEllipse) {
    return nullptr;
  }
  return static_cast<ELLPATH*>(GetObjectProp(pNode, kEllipsePropId, nullptr));
}

// Equal angles and kind: the record reads as the same values.
bool SameObjectValues(const ELLPATH& a, const ELLPATH& b) {
  return a.nStartAngle == b.nStartAngle && a.nEndAngle == b.nEndAngle && (a.bPie != 0) == (b.bPie != 0);
}

// The record that the read in progress loaded first, so that later records equal to it are passed
// over, kept here rather than in the exported object. One read at a time is the usual case; a
// read of another policy in between takes the place, and this policy's read then goes on without
// passing over, as correct as before, only slower.
struct FirstRecord {
  const WEllipseObjectPolicy* pPolicy = nullptr;
  ELLPATH record{};
};
FirstRecord g_FirstRecord;

}  // namespace

WEllipseObjectPolicy::WEllipseObjectPolicy() = default;

WEllipseObjectPolicy::WEllipseObjectPolicy(WNodeHandle* const* ppNodes, unsigned int nCount) {
  if (nCount != 0) {
    m_Nodes.assign(ppNodes, ppNodes + nCount);
  }
}

WEllipseObjectPolicy::WEllipseObjectPolicy(const WEllipseObjectPolicy& other) = default;
WEllipseObjectPolicy& WEllipseObjectPolicy::operator=(const WEllipseObjectPolicy& other) = default;

WEllipseObjectPolicy::~WEllipseObjectPolicy() {
  // A later policy at the same address must not find this one's record.
  if (g_FirstRecord.pPolicy == this) {
    g_FirstRecord.pPolicy = nullptr;
  }
}

WEllipseDataSourcePolicy* WEllipseObjectPolicy::CreatePolicy(WNodeHandle* const* ppNodes, int nCount) {
  // A negative count would turn into a huge unsigned one; there is no such list.
  if (nCount < 0 || (nCount > 0 && ppNodes == nullptr)) {
    return nullptr;
  }
  return NewOrNull<WEllipseObjectPolicy>(ppNodes, static_cast<unsigned int>(nCount));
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
  if (g_FirstRecord.pPolicy == this) {
    g_FirstRecord.pPolicy = nullptr;
  }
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
      g_FirstRecord.pPolicy = this;
      g_FirstRecord.record = r;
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
  // A record equal to the one loaded first can change nothing, and most of a large selection is
  // usually alike: such records, and nodes without one, are passed over in this same call.
  const ELLPATH* pFirst = g_FirstRecord.pPolicy == this ? &g_FirstRecord.record : nullptr;
  const etc_detail::LifeWatch watch(*pSource);
  while (m_nCurrentNode < nCount) {
    const ELLPATH* pRecord = EllipseRecordOf(m_Nodes[static_cast<std::size_t>(m_nCurrentNode)]);
    if (pRecord != nullptr && !(pFirst != nullptr && SameObjectValues(*pRecord, *pFirst))) {
      if (watch.Gone()) {
        return 0;
      }
      ELLPATH r;
      std::memcpy(&r, pRecord, sizeof r);
      if (pSource->SetData(r, 0) == 0) {
        return 0;
      }
      ++m_nCurrentNode;
      break;
    }
    ++m_nCurrentNode;
  }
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
