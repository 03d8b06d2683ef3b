// SPDX-License-Identifier: Apache-2.0
// The stand-in's strictness: every document call outside the host contract is reported and
// refused, calls inside it report nothing, and the call trace names each argument as it stood.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/document_fixture.h"

namespace test_support {
namespace {

using namespace hostsim;

// Three selected ellipses n1..n3 in the active document; n1 replaced once, in the contract's way,
// so that "replaced n1" and its replacement exist.
class DocumentContractTest : public DocumentTest {
 protected:
  // Builds one document in which each kind of node the cases need exists: n2 and n3 untouched, the
  // replacement now standing as n1, and the original n1 outside the document.
  void SetUp() override {
    DocumentTest::SetUp();
    m_pDoc = App().NewDocument();
    for (int i = 0; i < 3; ++i) {
      m_Nodes.push_back(m_pDoc->AddEllipse(0, 90000000, false));
    }
    m_pDoc->Select(m_Nodes, false);
    m_pReplacement = ReplaceWithChangedCopy(m_pDoc, m_Nodes[0], 1, 2, false);
    // Taking the list also empties it, so a test starts without reports from the setup. A failure
    // here stops the test before its body runs.
    ASSERT_TRUE(hostsim::TakeViolations().empty());
  }

  Document* m_pDoc = nullptr;
  // Cases use index 0 when they need a node that was once in the document, and index 1 or 2 for
  // nodes that still are.
  std::vector<Node*> m_Nodes;  // the nodes as added; m_Nodes[0] has been replaced since
  Node* m_pReplacement = nullptr;
};

// One call outside the contract and the full text of the report it must cause. The name also
// becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct BreachCase {
  const char* name;
  std::function<void(DocumentContractTest&, Document* doc, const std::vector<Node*>& nodes, Node* replacement)> call;
  const char* violation;
};

// GoogleTest finds this overload by argument type and prints the name for a failing parameter
// instead of the raw bytes of the struct.
void PrintTo(const BreachCase& c, std::ostream* os) { *os << c.name; }

class BreachTest : public DocumentContractTest, public ::testing::WithParamInterface<BreachCase> {
 public:
  static std::string Name(const ::testing::TestParamInfo<BreachCase>& info) { return info.param.name; }
};

// The copy belongs to the caller until it replaces a node. A case whose replacement is refused has
// to delete it, or the count of live nodes would not return to its starting value.
WNodeHandle* Backup(Document* doc, Node* node) { return OBJBackupObject(doc, node); }

// Each row must cause exactly one report, so helper calls around the breach stay within the
// contract. In the texts a node is named by its state at the time of the call: "n2" in the
// document, "replaced n1" after it left, "copy of n3" before it enters.
const BreachCase kBreaches[] = {
    {"PropertiesEditOfAnotherKind", [](auto&, Document* doc, auto&, Node*) { LogPropertiesEdit(doc, 0); },
     "LogPropertiesEdit(doc1, 0): the kind of edit is not 1"},
    {"PropertiesEditWithoutDocument", [](auto&, Document*, auto&, Node*) { LogPropertiesEdit(nullptr, 1); },
     "LogPropertiesEdit(null, 1): the document is not the active one"},
    {"PropertiesEditOfADocumentNotActive",
     [](auto&, Document* doc, auto&, Node*) {
       // The new document becomes the active one, which turns an otherwise valid call on doc1 into
       // a breach.
       Application::Instance().NewDocument();
       LogPropertiesEdit(doc, 1);
     },
     "LogPropertiesEdit(doc1, 1): the document is not the active one"},
    {"ReplaceOfAReplacedNode",
     [](auto&, Document* doc, const std::vector<Node*>& nodes, Node*) {
       // The copy itself would be a valid replacement, so the report can only concern the node to
       // be replaced. As the copy never entered the document, deleting it afterwards is allowed
       // and adds no report.
       WNodeHandle* copy = Backup(doc, nodes[2]);
       LogObjectReplace(doc, nodes[0], copy);
       OBJDeleteObject(doc, copy);
     },
     "LogObjectReplace(doc1, replaced n1, copy of n3): the node is not in the document"},
    {"ReplaceByANodeOfTheDocument",
     [](auto&, Document* doc, const std::vector<Node*>& nodes, Node*) { LogObjectReplace(doc, nodes[2], nodes[1]); },
     "LogObjectReplace(doc1, n3, n2): the replacement is not a backup copy of the document's that has not entered "
     "it yet"},
    {"ReplaceByItself",
     [](auto&, Document* doc, const std::vector<Node*>& nodes, Node*) { LogObjectReplace(doc, nodes[2], nodes[2]); },
     "LogObjectReplace(doc1, n3, n3): the replacement is not a backup copy of the document's that has not entered "
     "it yet"},
    {"ReplaceByNull",
     [](auto&, Document* doc, const std::vector<Node*>& nodes, Node*) { LogObjectReplace(doc, nodes[2], nullptr); },
     "LogObjectReplace(doc1, n3, null): the replacement is not a backup copy of the document's that has not entered "
     "it yet"},
    {"ReplaceWithoutDocument",
     [](auto&, Document* doc, const std::vector<Node*>& nodes, Node*) {
       // The node and the copy are both in order here; only the missing document is wrong.
       WNodeHandle* copy = Backup(doc, nodes[2]);
       LogObjectReplace(nullptr, nodes[2], copy);
       OBJDeleteObject(doc, copy);
     },
     "LogObjectReplace(null, n3, copy of n3): the document is not the active one"},
    {"DeleteOfANodeOfTheDocument",
     [](auto&, Document* doc, const std::vector<Node*>& nodes, Node*) { OBJDeleteObject(doc, nodes[1]); },
     "OBJDeleteObject(doc1, n2): the node is not a backup copy of the document's that never entered it"},
    {"DeleteOfAReplacementThatEnteredTheDocument",
     [](auto&, Document* doc, auto&, Node* replacement) { OBJDeleteObject(doc, replacement); },
     "OBJDeleteObject(doc1, n1): the node is not a backup copy of the document's that never entered it"},
    {"DeleteOfAReplacedNode",
     [](auto&, Document* doc, const std::vector<Node*>& nodes, Node*) { OBJDeleteObject(doc, nodes[0]); },
     "OBJDeleteObject(doc1, replaced n1): the node is not a backup copy of the document's that never entered it"},
    {"DisplayOfTheOriginal",
     [](auto&, Document* doc, const std::vector<Node*>& nodes, Node*) { CreateDisplay(doc, nodes[1], nullptr); },
     "CreateDisplay(doc1, n2, null): the node is not a backup copy of the document's that has not entered it yet"},
    {"DisplayAfterTheReplacement",
     [](auto&, Document* doc, auto&, Node* replacement) { CreateDisplay(doc, replacement, nullptr); },
     "CreateDisplay(doc1, n1, null): the node is not a backup copy of the document's that has not entered it yet"},
    {"DisplayInADocumentNotActive",
     [](auto&, Document* doc, const std::vector<Node*>& nodes, Node*) {
       // The order matters: the backup is made while doc1 is active, since a backup for another
       // document is itself a breach. The second document is closed again before the copy is
       // deleted, and the row expects no report from that delete.
       WNodeHandle* copy = Backup(doc, nodes[2]);
       Application::Instance().NewDocument();
       CreateDisplay(doc, copy, nullptr);
       Application::Instance().CloseActiveDocument();
       OBJDeleteObject(doc, copy);
     },
     "CreateDisplay(doc1, copy of n3, null): the document is not the active one"},
    {"BackupOfAReplacedNode",
     [](auto&, Document* doc, const std::vector<Node*>& nodes, Node*) { Backup(doc, nodes[0]); },
     "OBJBackupObject(doc1, replaced n1): the node is not in the document"},
    {"BackupOfNull", [](auto&, Document* doc, auto&, Node*) { Backup(doc, nullptr); },
     "OBJBackupObject(doc1, null): the node is not in the document"},
    {"BackupWithoutDocument",
     [](auto&, Document*, const std::vector<Node*>& nodes, Node*) { Backup(nullptr, nodes[1]); },
     "OBJBackupObject(null, n2): the document is not the active one"},
    {"NodeEditWithAnotherArgument",
     [](auto&, Document* doc, const std::vector<Node*>& nodes, Node*) { doc->NotifyNodeEdit(nodes[1], 1); },
     "NotifyNodeEdit(n2, 1): the second argument is not 0"},
    {"NodeEditOfAReplacedNode",
     [](auto&, Document* doc, const std::vector<Node*>& nodes, Node*) { doc->NotifyNodeEdit(nodes[0], 0); },
     "NotifyNodeEdit(replaced n1, 0): the node is not in the document"},
    {"SelectedNodesWithAnotherArgument", [](auto&, Document* doc, auto&, Node*) { doc->GetSelectedNodes(1); },
     "GetSelectedNodes(1): the argument is not 0"},
    {"EndWithoutBegin", [](auto&, Document* doc, auto&, Node*) { doc->EndChange(0); },
     "EndChange(0): no change bracket is open"},
    {"EndWithAnotherArgument",
     [](auto&, Document* doc, auto&, Node*) {
       // The bracket is open, so only the argument is wrong. The test expects a depth of 0
       // afterwards, which means that EndChange reports the argument and still closes the bracket.
       doc->BeginChange();
       doc->EndChange(1);
     },
     "EndChange(1): the argument is not 0"},
};

// Runs one row and compares the document before and after. The report must match word for word and
// be the only one, and apart from it the call must leave no trace.
TEST_P(BreachTest, IsReportedAndRefused) {
  const BreachCase& c = GetParam();
  const std::vector<ObjectRecord> before = Records(m_pDoc);
  // Kept as pointers besides the records, because a node swapped for a copy with equal content
  // would pass the comparison of bytes.
  const std::vector<Node*> nodesBefore = m_pDoc->Nodes();
  const std::size_t undoBefore = m_pDoc->UndoCount();
  // Catches a refused call that frees the caller's node as well as one that keeps a node it should
  // have left alone.
  const std::int64_t liveBefore = Live().nodes;

  c.call(*this, m_pDoc, m_Nodes, m_pReplacement);

  EXPECT_EQ(hostsim::TakeViolations(), std::vector<std::string>{c.violation});
  EXPECT_EQ(m_pDoc->Nodes(), nodesBefore);
  EXPECT_TRUE(SameBytes(Records(m_pDoc), before));
  EXPECT_EQ(m_pDoc->UndoCount(), undoBefore);
  EXPECT_EQ(m_pDoc->BracketDepth(), 0);
  EXPECT_EQ(Live().nodes, liveBefore) << "a refused call keeps or frees nothing of the caller's";
}

// Makes one test per row, with the row's name at the end, so a single breach can be picked by a
// filter.
INSTANTIATE_TEST_SUITE_P(OutsideTheContract, BreachTest, ::testing::ValuesIn(kBreaches), BreachTest::Name);

TEST_F(DocumentContractTest, TheModulesWayReportsNothingAndTheTraceNamesEachArgument) {
  // Recording starts only here, so the calls made by SetUp are not in the expected trace.
  TraceRecording trace;
  m_pDoc->GetChangeBracket()->BeginChange();
  LogPropertiesEdit(m_pDoc, 1);
  // The selection has followed the replacement made in SetUp: index 0 is the new n1, while 1 and 2
  // are n2 and n3, as the trace confirms.
  const std::vector<WNodeHandle*> nodes = m_pDoc->GetSelection()->GetSelectedNodes(0);
  m_pDoc->NotifyEditStart();
  m_pDoc->NotifyNodeEdit(nodes[1], 0);
  WNodeHandle* copy = OBJBackupObject(m_pDoc, nodes[1]);
  GetObjectProp(copy, kEllipsePropId, nullptr);
  // The display has to be made before the replacement. Afterwards the copy is a node of the
  // document, and the same call would be reported.
  CreateDisplay(m_pDoc, copy, nullptr);
  LogObjectReplace(m_pDoc, nodes[1], copy);
  m_pDoc->NotifyNodeEdit(nodes[2], 0);
  // A copy that is made and then dropped is within the contract too. It leaves nothing in the undo
  // step, which lists only the replacement of node 2.
  WNodeHandle* dropped = OBJBackupObject(m_pDoc, nodes[2]);
  OBJDeleteObject(m_pDoc, dropped);
  // The same pointer was traced as n2 before the replacement and is now "replaced n2". The name is
  // therefore fixed at the time of the call and not when the trace is read.
  GetObjectProp(nodes[1], kEllipsePropId, nullptr);
  m_pDoc->EndChange(0);

  EXPECT_TRUE(hostsim::TakeViolations().empty());
  EXPECT_EQ(trace.Take(), (std::vector<std::string>{
                              "GetChangeBracket()",
                              "BeginChange()",
                              "LogPropertiesEdit(doc1, 1)",
                              "GetSelection()",
                              "GetSelectedNodes(0)",
                              "NotifyEditStart()",
                              "NotifyNodeEdit(n2, 0)",
                              "OBJBackupObject(doc1, n2)",
                              "GetObjectProp(copy of n2, 30, null)",
                              "CreateDisplay(doc1, copy of n2, null)",
                              "LogObjectReplace(doc1, n2, copy of n2)",
                              "NotifyNodeEdit(n3, 0)",
                              "OBJBackupObject(doc1, n3)",
                              "OBJDeleteObject(doc1, copy of n3)",
                              "GetObjectProp(replaced n2, 30, null)",
                              "EndChange(0)",
                          }));
  // The replacement enters the document as the very object the caller passed, not as another copy,
  // and takes over the number 2.
  EXPECT_EQ(m_pDoc->FindNode(2), copy);
  EXPECT_EQ(m_pDoc->TopUndoStep(), (std::vector<std::string>{"properties-edit", "replace 2"}));
}

// The bracket opened during the recording is closed after it has ended. That EndChange must not be
// traced, and the switch must be off again once the recording object is gone.
TEST_F(DocumentContractTest, NothingIsRecordedOutsideARecording) {
  {
    TraceRecording trace;
    m_pDoc->BeginChange();
    EXPECT_EQ(trace.Take(), std::vector<std::string>{"BeginChange()"});
  }
  m_pDoc->EndChange(0);
  EXPECT_TRUE(Trace().calls.empty());
  EXPECT_FALSE(Trace().on);
}

}  // namespace
}  // namespace test_support
