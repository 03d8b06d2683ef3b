// The graphics core's functions on object nodes: property records, backups, deletion, display.
#include <VgxCore/Objects.h>

#include <hostsim/Calls.h>

#include "DocumentImpl.h"

using hostsim::Calls;
using hostsim::Document;
using hostsim::Node;

void* GetObjectProp(WNodeHandle* node, unsigned int nPropId, unsigned int* /*pReserved*/) {
  ++Calls().GetObjectProp;
  if (node == nullptr || nPropId != kEllipsePropId) {
    return nullptr;
  }
  auto* object = static_cast<Node*>(node);
  if (!object->IsEllipse() || object->recordHidden) {
    return nullptr;
  }
  // A node in a document answers by its number's faults; a copy has no owner yet.
  if (object->m_pOwner != nullptr) {
    const Document::Impl& document = static_cast<Document*>(object->m_pOwner)->Internals();
    const hostsim::NodeFaults* faults = document.FaultsOf(object->number);
    if (faults != nullptr && faults->noRecord && document.Holds(object)) {
      return nullptr;
    }
  }
  return &object->record.ellpath;
}

WNodeHandle* OBJBackupObject(IQuilDocComponent* doc, WNodeHandle* node) {
  ++Calls().OBJBackupObject;
  if (doc == nullptr || node == nullptr) {
    return nullptr;
  }
  const auto* original = static_cast<const Node*>(node);
  const hostsim::NodeFaults* faults = static_cast<Document*>(doc)->Internals().FaultsOf(original->number);
  if (faults != nullptr && faults->failBackup) {
    return nullptr;
  }
  auto* copy = new Node(*original);
  ++hostsim::Live().nodes;
  copy->m_pOwner = nullptr;
  copy->m_pRecord = reinterpret_cast<unsigned char*>(&copy->record);
  copy->recordHidden = faults != nullptr && faults->copyWithoutRecord;
  return copy;
}

int OBJDeleteObject(IQuilDocComponent* /*doc*/, WNodeHandle* node) {
  ++Calls().OBJDeleteObject;
  // Only a copy that never entered a document is the caller's to delete.
  if (node == nullptr || node->m_pOwner != nullptr) {
    return 0;
  }
  delete static_cast<Node*>(node);
  --hostsim::Live().nodes;
  return 1;
}

DISPOBJ* CreateDisplay(IQuilDocComponent* /*doc*/, WNodeHandle* /*node*/, TvoUtl::ITaskProgress* /*progress*/) {
  ++Calls().CreateDisplay;
  return nullptr;
}
