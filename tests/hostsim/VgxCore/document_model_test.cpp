// SPDX-License-Identifier: Apache-2.0
// The stand-in document model: applications and documents, nodes and records, selection and its
// verdicts, backups and injected faults.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/document_fixture.h"

namespace test_support {
namespace {

using namespace hostsim;

using DocumentModelTest = DocumentTest;

// The checks form one chain in which each relies on the counts left by the one before: the refused
// close leaves closed at 0, the two openings bring opened to 2, and the one successful close
// brings closed to 1, where Reset must leave it.
TEST_F(DocumentModelTest, DocumentsOpenInOrderAndTheLatestIsActive) {
  EventCounter opened(L"NewDocument");
  EventCounter closed(L"CloseDocument");
  EXPECT_EQ(QUILGetAppInterface()->GetActiveDocument(), nullptr);
  EXPECT_FALSE(App().CloseActiveDocument());
  EXPECT_EQ(closed.Count(), 0);

  Document* first = App().NewDocument();
  Document* second = App().NewDocument();
  EXPECT_EQ(opened.Count(), 2);
  EXPECT_EQ(first->Number(), 1);
  EXPECT_EQ(second->Number(), 2);
  EXPECT_EQ(App().DocumentCount(), 2U);
  EXPECT_EQ(QUILGetAppInterface()->GetActiveDocument(), static_cast<IQuilDocComponent*>(second));

  // With document 2 gone, the one opened before it becomes active again, so the active document
  // falls back to an earlier one instead of to none.
  EXPECT_TRUE(App().CloseActiveDocument());
  EXPECT_EQ(closed.Count(), 1);
  EXPECT_EQ(App().ActiveDocument(), first);
  EXPECT_EQ(QUILGetAppInterface()->GetActiveDocument(), static_cast<IQuilDocComponent*>(first));

  App().Reset();
  EXPECT_EQ(App().DocumentCount(), 0U);
  EXPECT_EQ(closed.Count(), 1) << "Reset closes without events";
  EXPECT_EQ(App().NewDocument()->Number(), 1) << "Reset restarts the numbering";
}

// Pins the order of the events and which document is active while each handler runs. Opening
// raises NewDocument and then SelectionChange with the new document already active. Closing raises
// its pair after the closed document has stopped being active, so closing document 2 logs "close
// 1" and closing the last one logs "close none".
TEST_F(DocumentModelTest, OpeningAndClosingTellTheToolsOfTheNewActiveDocumentsSelection) {
  // What each event's handler sees: the tools re-read the selection of the document active then.
  std::vector<std::string> seen;
  // Makes one handler for an event name. The inner lambda copies the pointer event, a parameter
  // that ends with this call, but refers to seen, because the three handlers must write to one
  // shared log for their order to show.
  const auto note = [&](const char* event) {
    return [&seen, event] {
      // Asked for at the moment of the event, not when the handler is made. It is null once the
      // last document has closed.
      IQuilDocComponent* active = QUILGetAppInterface()->GetActiveDocument();
      seen.push_back(std::string(event) + " " +
                     (active == nullptr ? "none" : std::to_string(static_cast<Document*>(active)->Number())));
    };
  };
  // The counters are declared after seen and so are destroyed before it, which keeps the log alive
  // for as long as a handler can write to it.
  EventCounter opened(L"NewDocument", note("new"));
  EventCounter closed(L"CloseDocument", note("close"));
  EventCounter selection(L"SelectionChange", note("selection"));

  Document* first = App().NewDocument();
  // The false keeps this selection silent; with an event the log would hold a second "selection 1"
  // before "new 2".
  first->Select({first->AddEllipse(0, 1, false)}, false);
  App().NewDocument();
  App().CloseActiveDocument();
  App().CloseActiveDocument();
  // A refused close must add nothing to the log: the eight strings are two for each of the two
  // openings and two closings.
  EXPECT_FALSE(App().CloseActiveDocument());
  EXPECT_EQ(seen, (std::vector<std::string>{"new 1", "selection 1", "new 2", "selection 2", "close 1", "selection 1",
                                            "close none", "selection none"}));
}

// Both kinds draw from one sequence, so the rectangle made between two ellipses takes number 2.
TEST_F(DocumentModelTest, NodesAreNumberedFromOneAcrossKinds) {
  Document* doc = App().NewDocument();
  Node* a = doc->AddEllipse(0, 90000000, false);
  Node* b = doc->AddRectangle();
  Node* c = doc->AddEllipse(10, 20, true);
  EXPECT_EQ(a->number, 1);
  EXPECT_EQ(b->number, 2);
  EXPECT_EQ(c->number, 3);
  EXPECT_EQ(doc->Nodes(), (std::vector<Node*>{a, b, c}));
  EXPECT_EQ(doc->FindNode(2), b);
  // 0 and 4 lie just outside the numbers in use, 1 to 3, and must find null, not a neighbour.
  EXPECT_EQ(doc->FindNode(0), nullptr);
  EXPECT_EQ(doc->FindNode(4), nullptr);
  EXPECT_EQ(Live().nodes, 3);
}

// The three ellipses are given equal values, so their reserved bytes can differ only through the
// node or document they belong to. a and b share a document. other has the same number as a, 1,
// but in a second document, so the last check shows that the pattern does not depend on the number
// alone.
TEST_F(DocumentModelTest, EllipseRecordHoldsItsValuesAndADistinctReservedPattern) {
  Document* doc = App().NewDocument();
  const Geometry geometry{.cx = 10, .cy = -20, .rx = 30, .ry = 5};
  Node* a = doc->AddEllipse(-45000000, 180000000, true, geometry);
  Node* b = doc->AddEllipse(-45000000, 180000000, true, geometry);
  Node* other = App().NewDocument()->AddEllipse(-45000000, 180000000, true, geometry);

  EXPECT_EQ(GetObjectKind(a), kObjectKindEllipse);
  // The pointer leads to the record inside the same node. A copy of a node therefore needs its own
  // pointer, which the backup test checks.
  EXPECT_EQ(a->m_pRecord, reinterpret_cast<unsigned char*>(&a->record));
  auto* path = static_cast<ELLPATH*>(GetObjectProp(a, kEllipsePropId, nullptr));
  // The property is the record inside the node, not a copy of it, so a write through path changes
  // the node. The assertion stops the test before a wrong pointer is read.
  ASSERT_EQ(path, &a->record.ellpath);
  EXPECT_EQ(path->nStartAngle, -45000000);
  EXPECT_EQ(path->nEndAngle, 180000000);
  EXPECT_EQ(path->bPie, 1);
  EXPECT_EQ(a->record.geometry.cx, 10);
  EXPECT_EQ(a->record.geometry.ry, 5);
  // The pattern is what a careless copy would lose: it must tell nodes and documents apart.
  EXPECT_NE(std::memcmp(a->record.ellpath.reserved, b->record.ellpath.reserved, sizeof(ELLPATH::reserved)), 0);
  EXPECT_NE(std::memcmp(a->record.ellpath.reserved, other->record.ellpath.reserved, sizeof(ELLPATH::reserved)), 0);
}

// Null answers three mismatches: a node of another kind, another property id and no node. Refused
// calls are counted as well, the one with a null node included, which gives 3.
TEST_F(DocumentModelTest, GetObjectPropAnswersOnlyTheEllipseRecord) {
  Document* doc = App().NewDocument();
  Node* ellipse = doc->AddEllipse(0, 1, false);
  Node* rectangle = doc->AddRectangle();
  EXPECT_EQ(GetObjectKind(rectangle), 1);
  EXPECT_EQ(GetObjectProp(rectangle, kEllipsePropId, nullptr), nullptr);
  EXPECT_EQ(GetObjectProp(ellipse, kEllipsePropId + 1, nullptr), nullptr);
  EXPECT_EQ(GetObjectProp(nullptr, kEllipsePropId, nullptr), nullptr);
  EXPECT_EQ(Calls().GetObjectProp, 3U);
}

// One row of the verdict table. An empty override leaves that verdict to the selection, and one
// that is set replaces that verdict alone: typeForced turns the type of "er" from 1 into 2 while
// its validity stays 1.
struct VerdictCase {
  const char* name;
  const char* kinds;  // 'e' ellipse, 'r' rectangle, in selection order
  // Empty is not the same as false: {} lets the selection decide, whereas false gives 0 even for
  // two ellipses.
  std::optional<bool> validOverride;
  std::optional<int> typeOverride;
  // Unless forced, 0 for an empty selection, 2 when it holds ellipses alone and 1 once a rectangle
  // is in it.
  int type;
  // Unless forced, 1 as soon as one ellipse is selected, whatever its place: "er" and "re" give 1,
  // "r" gives 0.
  int valid;
};

class SelectionVerdictTest : public DocumentTest, public ::testing::WithParamInterface<VerdictCase> {};

// The overrides are set after the selection has been made, so the rows also show that they act on
// a selection already in place.
TEST_P(SelectionVerdictTest, VerdictsFollowTheSelection) {
  const VerdictCase& c = GetParam();
  Document* doc = App().NewDocument();
  std::vector<Node*> selection;
  // The empty string of the first row skips the loop and leaves nothing selected. Any letter other
  // than 'e' makes a rectangle.
  for (const char* k = c.kinds; *k != '\0'; ++k) {
    selection.push_back(*k == 'e' ? doc->AddEllipse(0, 1, false) : doc->AddRectangle());
  }
  doc->Select(selection, false);
  App().Overrides().validSelection = c.validOverride;
  App().Overrides().selectionType = c.typeOverride;
  IQuilSelectionInfo* info = doc->GetSelectionInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetSelectionType(), c.type);
  EXPECT_EQ(info->IsValidSelection(), c.valid);
}

// The closing lambda takes each test's name from its row. GoogleTest wants these names unique and
// made of letters, digits and underscores, which limits what a new row may be called.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionVerdictTest,
    ::testing::Values(VerdictCase{"empty", "", {}, {}, 0, 0}, VerdictCase{"oneEllipse", "e", {}, {}, 2, 1},
                      VerdictCase{"twoEllipses", "ee", {}, {}, 2, 1}, VerdictCase{"rectangle", "r", {}, {}, 1, 0},
                      VerdictCase{"ellipseThenRectangle", "er", {}, {}, 1, 1},
                      VerdictCase{"rectangleThenEllipse", "re", {}, {}, 1, 1},
                      VerdictCase{"validForcedOff", "ee", false, {}, 2, 0},
                      VerdictCase{"validForcedOn", "r", true, {}, 1, 1}, VerdictCase{"typeForced", "er", {}, 2, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Two separate overrides switch off the two objects. A call that answers null still counts:
// GetSelection is called once before and once after the switch, hence 2 against 1.
TEST_F(DocumentModelTest, MissingSelectionObjectsAreNull) {
  Document* doc = App().NewDocument();
  // The document serves as its own selection object, seen through its IQuilSelection base.
  EXPECT_EQ(doc->GetSelection(), static_cast<IQuilSelection*>(doc));
  App().Overrides().selectionInfo = false;
  App().Overrides().selectionObject = false;
  EXPECT_EQ(doc->GetSelectionInfo(), nullptr);
  EXPECT_EQ(doc->GetSelection(), nullptr);
  EXPECT_EQ(Calls().GetSelectionInfo, 1U);
  EXPECT_EQ(Calls().GetSelection, 2U);
}

// Six entries go in and three stay: the foreign node, the second a and the null are dropped. What
// stays keeps the order given, numbers 3, 1, 2, and is not sorted into document order.
TEST_F(DocumentModelTest, SelectionKeepsOrderDropsDuplicatesAndForeignNodes) {
  Document* other = App().NewDocument();
  Node* foreign = other->AddEllipse(0, 1, false);
  Document* doc = App().NewDocument();
  Node* a = doc->AddEllipse(0, 1, false);
  Node* b = doc->AddRectangle();
  Node* c = doc->AddEllipse(0, 1, false);
  EventCounter changes(L"SelectionChange");

  // Without a second argument one event is raised for the whole call, not one per node; the false
  // passed further down raises none.
  doc->Select({c, a, foreign, b, a, nullptr});
  EXPECT_EQ(changes.Count(), 1);
  EXPECT_EQ(doc->Selection(), (std::vector<Node*>{c, a, b}));
  EXPECT_EQ(doc->GetSelectedNodes(0), (std::vector<WNodeHandle*>{c, a, b}));
  EXPECT_EQ(doc->GetSelectionType(), 1);

  doc->Select({b}, false);
  EXPECT_EQ(changes.Count(), 1);
  // The type is 1 before and after this selection, so only the validity below can show that the
  // two ellipses selected earlier are no longer counted.
  EXPECT_EQ(doc->GetSelectionType(), 1);
  EXPECT_EQ(doc->IsValidSelection(), 0) << "the ellipse count must follow a reselection";
}

// Both a new edit start and a selection empty the document's list of edited nodes, while the
// totals in Calls() run on: two starts and three node edits by the end.
TEST_F(DocumentModelTest, EditNotificationsAreRecordedUntilTheNextEditOrSelection) {
  Document* doc = App().NewDocument();
  Node* a = doc->AddEllipse(0, 1, false);
  Node* b = doc->AddEllipse(0, 1, false);
  doc->NotifyEditStart();
  doc->NotifyNodeEdit(a, 0);
  doc->NotifyNodeEdit(b, 0);
  EXPECT_EQ(doc->NotifyEditStartCount(), 1U);
  EXPECT_EQ(doc->EditedNodes(), (std::vector<WNodeHandle*>{a, b}));
  doc->NotifyEditStart();
  EXPECT_TRUE(doc->EditedNodes().empty());
  doc->NotifyNodeEdit(b, 0);
  doc->Select({a}, false);
  EXPECT_TRUE(doc->EditedNodes().empty());
  EXPECT_EQ(Calls().NotifyEditStart, 2U);
  EXPECT_EQ(Calls().NotifyNodeEdit, 3U);
}

// A backup counts as a live node but is not in Nodes(). It stays with the caller until it is
// deleted, as here, or put into the document by LogObjectReplace. It keeps its source's number
// while having a record of its own.
TEST_F(DocumentModelTest, BackupIsAnIndependentCopyOutsideTheDocument) {
  Document* doc = App().NewDocument();
  Node* node = doc->AddEllipse(5, 6, false, {.cx = 1, .cy = 2, .rx = 3, .ry = 4});
  auto* copy = static_cast<Node*>(OBJBackupObject(doc, node));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Live().nodes, 2);
  EXPECT_EQ(copy->number, node->number);
  // If the pointer were copied as it stood, it would lead to the source's record, and editing the
  // copy would change the document's node.
  EXPECT_EQ(copy->m_pRecord, reinterpret_cast<unsigned char*>(&copy->record));
  // The comparison covers the reserved bytes too: a backup repeats its source's pattern and does
  // not get a new one.
  EXPECT_EQ(std::memcmp(&copy->record, &node->record, sizeof(ObjectRecord)), 0);
  EXPECT_EQ(doc->Nodes(), (std::vector<Node*>{node}));

  auto* path = static_cast<ELLPATH*>(GetObjectProp(copy, kEllipsePropId, nullptr));
  ASSERT_EQ(path, &copy->record.ellpath);
  path->nStartAngle = 77;
  EXPECT_EQ(node->record.ellpath.nStartAngle, 5);

  // No display is expected for the copy, yet the call is counted, as the last check shows.
  EXPECT_EQ(CreateDisplay(doc, copy, nullptr), nullptr);
  EXPECT_EQ(OBJDeleteObject(doc, copy), 1);
  EXPECT_EQ(Live().nodes, 1);
  EXPECT_EQ(Calls().OBJBackupObject, 1U);
  EXPECT_EQ(Calls().OBJDeleteObject, 1U);
  EXPECT_EQ(Calls().CreateDisplay, 1U);
}

// Faults given to one node, with what should still work under them.
struct FaultCase {
  const char* name;
  NodeFaults faults;
  bool backupMade;
  bool nodeAnswers;
  // Looked at only when a copy came back, so it plays no part in the failBackup row, where none is
  // expected.
  bool copyAnswers;
};

class NodeFaultTest : public DocumentTest, public ::testing::WithParamInterface<FaultCase> {};

// Node 2 gets the faults while node 1 must answer and be backed up as usual. After ClearFaults
// node 2 must do both again, which shows that the faults leave no lasting mark on it.
TEST_P(NodeFaultTest, FaultsHitOnlyTheNodeNumberGiven) {
  const FaultCase& c = GetParam();
  Document* doc = App().NewDocument();
  Node* healthy = doc->AddEllipse(0, 1, false);
  Node* faulty = doc->AddEllipse(0, 1, false);
  doc->SetFaults(faulty->number, c.faults);

  EXPECT_NE(GetObjectProp(healthy, kEllipsePropId, nullptr), nullptr);
  EXPECT_EQ(GetObjectProp(faulty, kEllipsePropId, nullptr) != nullptr, c.nodeAnswers);
  WNodeHandle* copy = OBJBackupObject(doc, faulty);
  EXPECT_EQ(copy != nullptr, c.backupMade);
  if (copy != nullptr) {
    // Under noRecord the node answers null but its copy answers, although both bear number 2: that
    // fault does not pass to the copy.
    EXPECT_EQ(GetObjectProp(copy, kEllipsePropId, nullptr) != nullptr, c.copyAnswers);
    OBJDeleteObject(doc, copy);
  }
  WNodeHandle* healthyCopy = OBJBackupObject(doc, healthy);
  ASSERT_NE(healthyCopy, nullptr);
  EXPECT_NE(GetObjectProp(healthyCopy, kEllipsePropId, nullptr), nullptr);
  OBJDeleteObject(doc, healthyCopy);

  doc->ClearFaults();
  EXPECT_NE(GetObjectProp(faulty, kEllipsePropId, nullptr), nullptr);
  WNodeHandle* later = OBJBackupObject(doc, faulty);
  ASSERT_NE(later, nullptr);
  EXPECT_NE(GetObjectProp(later, kEllipsePropId, nullptr), nullptr);
  OBJDeleteObject(doc, later);
}

// Each row after the first sets a single fault and leaves the others at their defaults, so a
// failing row points to one fault.
INSTANTIATE_TEST_SUITE_P(Cases, NodeFaultTest,
                         ::testing::Values(FaultCase{"none", {}, true, true, true},
                                           FaultCase{"failBackup", {.failBackup = true}, false, true, false},
                                           FaultCase{
                                               "copyWithoutRecord", {.copyWithoutRecord = true}, true, true, false},
                                           FaultCase{"noRecord", {.noRecord = true}, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Node 2 of five is replaced while it stands second in the selection 4, 2. The copy must take over
// in three places: the document order, the lookup by number and the selection, whose order stays
// 4, 2.
TEST_F(DocumentModelTest, ReplacementTakesTheNumberAndPlaceInOrderAndSelection) {
  Document* doc = App().NewDocument();
  std::vector<Node*> nodes;
  for (int i = 0; i < 5; ++i) {
    nodes.push_back(doc->AddEllipse(0, 1, false));
  }
  doc->Select({nodes[3], nodes[1]}, false);
  auto* copy = static_cast<Node*>(OBJBackupObject(doc, nodes[1]));
  // From here the document holds copy. The node it replaced has left the order but stays alive, so
  // five nodes in place and one kept give the 6 below.
  ASSERT_EQ(LogObjectReplace(doc, nodes[1], copy), 1);

  EXPECT_EQ(copy->number, 2);
  EXPECT_EQ(doc->Nodes()[1], copy);
  EXPECT_EQ(doc->FindNode(2), copy);
  EXPECT_EQ(doc->Selection(), (std::vector<Node*>{nodes[3], copy}));
  EXPECT_EQ(doc->GetSelectionType(), 2);
  EXPECT_EQ(Live().nodes, 6) << "the replaced node is kept for undo, never copied again";
}

// A selected ellipse turns into a rectangle by replacement alone, with no new call to Select. The
// type must go from 2 to 1, validity must stay 1 because b is still an ellipse, and Undo must
// bring the type back to 2.
TEST_F(DocumentModelTest, ReplacingAnEllipseByAnotherKindUpdatesTheVerdicts) {
  Document* doc = App().NewDocument();
  Node* a = doc->AddEllipse(0, 1, false);
  Node* b = doc->AddEllipse(0, 1, false);
  doc->Select({a, b}, false);
  auto* copy = static_cast<Node*>(OBJBackupObject(doc, a));
  // Only the kind is altered and the copy keeps its ellipse values, so the verdict has to come
  // from the kind.
  copy->record.kind = static_cast<std::int32_t>(ObjectKind::kRectangle);
  LogObjectReplace(doc, a, copy);
  EXPECT_EQ(doc->GetSelectionType(), 1);
  EXPECT_EQ(doc->IsValidSelection(), 1);
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->GetSelectionType(), 2);
}

// The interface is fetched once and reused, hence a count of 1, while GetAppPreferences reaches 2
// because its null answer counts too.
TEST_F(DocumentModelTest, ApplicationInterfaceCountsEveryCall) {
  IQuilAppComponent* app = QUILGetAppInterface();
  ASSERT_NE(app, nullptr);
  DataContext* context = app->GetFrame()->GetDataContext();
  EXPECT_EQ(context, &App().FrameContext());
  EXPECT_EQ(std::wstring(context->GetContextName()), L"frame");
  EXPECT_EQ(app->GetAppPreferences(), &App().Preferences());
  App().SetPreferencesAvailable(false);
  EXPECT_EQ(app->GetAppPreferences(), nullptr);
  EXPECT_EQ(Calls().QUILGetAppInterface, 1U);
  EXPECT_EQ(Calls().GetFrame, 1U);
  EXPECT_EQ(Calls().GetDataContext, 1U);
  EXPECT_EQ(Calls().GetAppPreferences, 2U);
  // Reset makes the preferences available again, and app, fetched before it, can still be called
  // afterwards.
  App().Reset();
  EXPECT_NE(app->GetAppPreferences(), nullptr);
}

// Follows the stored preferences from the defaults through a change and back by Reset. They are
// compared with memcmp, so the whole structure has to come through, not only a field or two.
TEST_F(DocumentModelTest, PreferencesStoreTellTheObserverAndResetToDefaults) {
  const ELLIPSEPREFS defaults = Application::DefaultEllipsePrefs();
  EXPECT_EQ(defaults.bArc, 1);
  EXPECT_EQ(defaults.bClockwise, 0);
  EXPECT_EQ(defaults.nStartingAngle, 0);
  EXPECT_EQ(defaults.nEndingAngle, 270000000);
  WPrefsApp0& prefs = *QUILGetAppInterface()->GetAppPreferences();
  const ELLIPSEPREFS initial = prefs.GetEllipsePrefs();
  EXPECT_EQ(std::memcmp(&initial, &defaults, sizeof defaults), 0);

  std::vector<ELLIPSEPREFS> seen;
  // The lambda refers to seen, so it must not be called once seen is gone; the Reset below
  // detaches it in time.
  App().SetPreferencesObserver([&](const ELLIPSEPREFS& stored) { seen.push_back(stored); });
  const ELLIPSEPREFS changed{.bArc = 0, .bClockwise = 1, .nStartingAngle = -5, .nEndingAngle = 7};
  prefs.SetEllipsePrefs(changed);
  const ELLIPSEPREFS read = prefs.GetEllipsePrefs();
  EXPECT_EQ(std::memcmp(&read, &changed, sizeof changed), 0);
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(std::memcmp(&seen[0], &changed, sizeof changed), 0);
  EXPECT_EQ(Calls().SetEllipsePrefs, 1U);
  // The two reads are initial and read. Taking the defaults from Application does not count as a
  // call.
  EXPECT_EQ(Calls().GetEllipsePrefs, 2U);

  App().Reset();
  const ELLIPSEPREFS restored = App().Preferences().GetEllipsePrefs();
  EXPECT_EQ(std::memcmp(&restored, &defaults, sizeof defaults), 0);
  // Storing once more is what proves the detachment: an observer still attached would add a second
  // entry to seen.
  App().Preferences().SetEllipsePrefs(changed);
  EXPECT_EQ(seen.size(), 1U) << "Reset detaches the observer";
}

}  // namespace
}  // namespace test_support
