// SPDX-License-Identifier: Apache-2.0
// The tool base's undo records, kept by the stand-in document they are logged into.
#include <BaseToolCore/UndoLog.h>

#include <string>

#include <hostsim/Calls.h>

#include "DocumentImpl.h"

// Both functions count and trace a call before checking it, so refused calls are counted too. Only
// a call that passes its checks reaches the document's internals; otherwise the result is 0.
int LogPropertiesEdit(IQuilDocComponent* doc, int nKind) {
  ++hostsim::Calls().LogPropertiesEdit;
  const auto call = [&] { return "LogPropertiesEdit(" + hostsim::Name(doc) + ", " + std::to_string(nKind) + ")"; };
  hostsim::Traced(call);
  // The ellipse tool's edit is of the kind 1.
  if (!hostsim::RequireActive(doc, call) || !hostsim::Require(nKind == 1, call, "the kind of edit is not 1")) {
    return 0;
  }
  return static_cast<hostsim::Document*>(doc)->Internals().LogPropertiesEdit(nKind);
}

int LogObjectReplace(IQuilDocComponent* doc, WNodeHandle* node, WNodeHandle* replacement) {
  ++hostsim::Calls().LogObjectReplace;
  // Builds the call's text only when run; the trace and the checks share it.
  const auto call = [&] {
    return "LogObjectReplace(" + hostsim::Name(doc) + ", " + hostsim::Name(node) + ", " + hostsim::Name(replacement) +
           ")";
  };
  hostsim::Traced(call);
  if (!hostsim::RequireActive(doc, call)) {
    return 0;
  }
  // This downcast is unchecked, so it has to come after the test of doc above.
  hostsim::Document::Impl& document = static_cast<hostsim::Document*>(doc)->Internals();
  // The tests stop at the first failure: a node outside the document is refused before the
  // replacement is examined.
  if (!hostsim::Require(document.Holds(node), call, "the node is not in the document") ||
      !hostsim::Require(hostsim::IsFreshBackup(replacement, doc), call,
                        "the replacement is not a backup copy of the document's that has not entered it yet")) {
    return 0;
  }
  return document.LogObjectReplace(node, replacement);
}
