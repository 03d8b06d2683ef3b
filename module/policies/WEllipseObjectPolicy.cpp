// The object policy: reading a node list into the data source and writing it back in place.
#include <EllipseToolCore/WEllipseObjectPolicy.h>

#include <cstdint>
#include <cstring>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <datasource/ApplyMerge.h>
#include <datasource/SourceWatch.h>

namespace {

// The node's own ELLPATH when it is an ellipse that has one.
ELLPATH* EllipseRecordOf(WNodeHandle* pNode) {
  if (pNode == nullptr || GetObjectKind(pNode) != kObjectKindEllipse) {
    return nullptr;
  }
  return static_cast<ELLPATH*>(GetObjectProp(pNode, kEllipsePropId, nullptr));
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
  int nNode = m_nCurrentNode;
  if (pSource == nullptr) {
    return nNode < nCount ? 1 : 0;
  }
  if (nNode < 0 || nNode >= nCount) {
    return 0;
  }
  // A record equal to the one loaded first can change nothing, and most of a large selection is
  // usually alike: such records, and nodes without one, are passed over in this same call. The
  // loop's state stays in locals: the only calls in it are the host's record look-ups.
  const bool bPassOver = g_FirstRecord.pPolicy == this;
  const std::int32_t nFirstStart = g_FirstRecord.record.nStartAngle;
  const std::int32_t nFirstEnd = g_FirstRecord.record.nEndAngle;
  const bool bFirstPie = g_FirstRecord.record.bPie != 0;
  WNodeHandle* const* const ppFirst = m_Nodes.data();
  WNodeHandle* const* const ppEnd = ppFirst + nCount;
  WNodeHandle* const* ppNode = ppFirst + nNode;
  const etc_detail::LifeWatch watch(*pSource);
  for (; ppNode != ppEnd; ++ppNode) {
    const ELLPATH* pRecord = EllipseRecordOf(*ppNode);
    if (pRecord == nullptr || (bPassOver && pRecord->nStartAngle == nFirstStart && pRecord->nEndAngle == nFirstEnd &&
                               (pRecord->bPie != 0) == bFirstPie)) {
      continue;
    }
    // The data source, and with it perhaps this policy, is gone: nothing is touched any more.
    if (watch.Gone()) {
      return 0;
    }
    ELLPATH r;
    std::memcpy(&r, pRecord, sizeof r);
    if (pSource->SetData(r, 0) == 0) {
      m_nCurrentNode = static_cast<int>(ppNode - ppFirst);
      return 0;
    }
    ++ppNode;
    break;
  }
  nNode = static_cast<int>(ppNode - ppFirst);
  m_nCurrentNode = nNode;
  return nNode < nCount ? 1 : 0;
}

int WEllipseObjectPolicy::ApplyChanges(WEllipseDataSource* pSource) {
  if (pSource == nullptr) {
    return 0;
  }
  int nResult = 0;
  // The host's record look-up may have the framework destroy the data source; the records not
  // reached yet then stay as they are.
  const etc_detail::LifeWatch watch(*pSource);
  etc_detail::ApplyMerge merge(*pSource);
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
