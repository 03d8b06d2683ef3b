// SPDX-License-Identifier: Apache-2.0
// The graphics core's functions on object nodes: property records, backups, deletion, display.
#include <VgxCore/Objects.h>

#include <string>

#include <hostsim/Calls.h>

#include "DocumentImpl.h"

using hostsim::Calls;
using hostsim::Document;
using hostsim::Node;

void* GetObjectProp(WNodeHandle* node, unsigned int nPropId, unsigned int* pReserved) {
  ++Calls().GetObjectProp;
  hostsim::Traced([&] {
    return "GetObjectProp(" + hostsim::Name(node) + ", " + std::to_string(nPropId) + ", " +
           (pReserved == nullptr ? "null" : "a pointer") + ")";
  });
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
  const auto call = [&] { return "OBJBackupObject(" + hostsim::Name(doc) + ", " + hostsim::Name(node) + ")"; };
  hostsim::Traced(call);
  if (!hostsim::RequireActive(doc, call) || !hostsim::Require(static_cast<Document*>(doc)->Internals().Holds(node),
                                                              call, "the node is not in the document")) {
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
  copy->backupOf = static_cast<Document*>(doc);
  return copy;
}

int OBJDeleteObject(IQuilDocComponent* doc, WNodeHandle* node) {
  ++Calls().OBJDeleteObject;
  const auto call = [&] { return "OBJDeleteObject(" + hostsim::Name(doc) + ", " + hostsim::Name(node) + ")"; };
  hostsim::Traced(call);
  // Only a copy that never entered a document is the caller's to delete.
  if (!hostsim::RequireActive(doc, call) ||
      !hostsim::Require(hostsim::IsFreshBackup(node, doc), call,
                        "the node is not a backup copy of the document's that never entered it")) {
    return 0;
  }
  delete static_cast<Node*>(node);
  --hostsim::Live().nodes;
  return 1;
}

DISPOBJ* CreateDisplay(IQuilDocComponent* doc, WNodeHandle* node, TvoUtl::ITaskProgress* progress) {
  ++Calls().CreateDisplay;
  const auto call = [&] {
    return "CreateDisplay(" + hostsim::Name(doc) + ", " + hostsim::Name(node) + ", " +
           (progress == nullptr ? "null" : "a progress") + ")";
  };
  hostsim::Traced(call);
  // The module builds the display of the changed copy, before the copy takes the node's place.
  if (hostsim::RequireActive(doc, call)) {
    hostsim::Require(hostsim::IsFreshBackup(node, doc), call,
                     "the node is not a backup copy of the document's that has not entered it yet");
  }
  return nullptr;
}
