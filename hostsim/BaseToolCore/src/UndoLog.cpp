// The tool base's undo records, kept by the stand-in document they are logged into.
#include <BaseToolCore/UndoLog.h>

#include <hostsim/Calls.h>

#include "DocumentImpl.h"

int LogPropertiesEdit(IQuilDocComponent* doc, int nKind) {
  ++hostsim::Calls().LogPropertiesEdit;
  return doc == nullptr ? 0 : static_cast<hostsim::Document*>(doc)->Internals().LogPropertiesEdit(nKind);
}

int LogObjectReplace(IQuilDocComponent* doc, WNodeHandle* node, WNodeHandle* replacement) {
  ++hostsim::Calls().LogObjectReplace;
  return doc == nullptr ? 0 : static_cast<hostsim::Document*>(doc)->Internals().LogObjectReplace(node, replacement);
}
