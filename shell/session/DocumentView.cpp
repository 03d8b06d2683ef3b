// SPDX-License-Identifier: Apache-2.0
// The shell's view of the application: reads through the bar and the documents, and the edits.
#include "session/DocumentView.h"

#include <algorithm>

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <typeinfo>
#include <unordered_set>
#include <utility>

#include <BaseToolCore/DataSourcePolicy.h>
#include <hostsim/Application.h>
#include <hostsim/Policies.h>

#include "Text.h"
#include "Units.h"

namespace shell {
namespace {

// Nodes added without a place go in a row, one slot per node already in the document, where a
// script expects them; when a shape placed by hand reaches that slot, the new one goes to the
// right of everything instead, so that it never covers another.
constexpr double kRowStart = 0;
// Distance between the centres of neighbouring slots.
constexpr double kRowStep = 110;
// Free space left between the drawing's right edge and a shape that had to leave its slot.
constexpr double kRowGap = 30;

// An arc or pie drawn from defaults whose angles are equal gets the tool's usual opening.
constexpr std::int32_t kDefaultEndingAngle = 270 * kMillionthsPerDegree;

// Gives the centre x for a new shape of half-width `rx`. With two nodes the slot is 0 + 110 * 2 =
// 220. If the right edge is at 165 and `rx` is 40, clearing it needs 165 + 30 + 40 = 235, so 235
// wins; with the edge at 100 only 170 is needed and the slot stays.
double NextInRow(const hostsim::Document& doc, double rx) {
  const double slot = kRowStart + kRowStep * static_cast<double>(doc.Nodes().size());
  const double cx = doc.Nodes().empty() ? slot : std::max(slot, doc.RightEdge() + kRowGap + rx);
  // A drawing that already reaches the end of the number line gets the new shape at that end.
  return std::isfinite(cx) ? cx : std::numeric_limits<double>::max();
}

// A host knows a policy by its run-time class, which the module exports under its own name;
// anything else it does not know (-1).
int PolicyTypeOf(WBaseDataSourcePolicy* policy) {
  int status = 0;
  // The demangler returns a buffer from malloc, hence std::free as the deleter. On failure it
  // returns null, and the raw type name is used below.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(*policy).name(), nullptr, nullptr, &status), std::free);
  // This view points into the buffer `demangled` owns, so it must not outlive that pointer.
  const std::string_view name = status == 0 && demangled ? demangled.get() : typeid(*policy).name();
  // The whole demangled name is compared, so a class of the same name inside a namespace does not
  // match and ends as -1.
  if (name == "WEllipseSelectionPolicy") {
    return 0;
  }
  if (name == "WEllipsePreferencePolicy") {
    return 1;
  }
  if (name == "WEllipseObjectPolicy") {
    return 2;
  }
  return -1;
}

std::string_view PolicyName(int type) {
  // The numbers are those PolicyTypeOf returns; a new policy needs a case in both functions.
  switch (type) {
    case 0:
      return "selection";
    case 1:
      return "preference";
    case 2:
      return "object";
    default:
      return "unknown";
  }
}

// The kind a record reads as: the pie flag wins in an object, equal angles in the preferences.
std::string_view KindOf(const hostsim::Node& node) {
  if (!node.IsEllipse()) {
    return "rect";
  }
  const ELLPATH& path = node.record.ellpath;
  // A pie with equal angles still reads as "pie", while without the flag equal angles mean a full
  // ellipse.
  return path.bPie != 0 ? "pie" : path.nStartAngle != path.nEndAngle ? "arc" : "ellipse";
}

NodeRecord RecordOf(const hostsim::Node& node) {
  NodeRecord record;
  record.number = node.number;
  record.kind = KindOf(node);
  record.ellipse = node.IsEllipse();
  record.geometry = node.record.geometry;
  // A rectangle skips this and keeps the zeros NodeRecord starts with, whatever its ellipse path
  // holds.
  if (record.ellipse) {
    const ELLPATH& path = node.record.ellpath;
    record.start = path.nStartAngle;
    record.end = path.nEndAngle;
    record.pie = path.bPie;
    record.angles.object = {DegreesOf(path.nStartAngle), DegreesOf(path.nEndAngle)};
    // Start and end trade places as they are mirrored, the counterpart of what FromDefaults does
    // when it turns tool angles into object angles. Keep the two in step.
    record.angles.bar = {DegreesOf(MirrorAngle(path.nEndAngle)), DegreesOf(MirrorAngle(path.nStartAngle))};
  }
  return record;
}

Refusal NoDocument() { return {Refusal::Kind::kNoDocument, "no active document (new opens one)"}; }

}  // namespace

ELLPATH FromDefaults(const ELLIPSEPREFS& prefs, std::optional<std::string_view> kind) {
  std::int32_t start = prefs.nStartingAngle;
  std::int32_t end = prefs.nEndingAngle;
  // The kind is settled from the angles as stored, before they are changed below. Equal angles
  // count first, so the arc flag matters only when they differ.
  if (!kind) {
    kind = start == end ? "ellipse" : prefs.bArc != 0 ? "arc" : "pie";
  }
  // The turn must come before the mirroring. For a default of 0 to 90 degrees the object starts at
  // the mirror of 90 and ends at the mirror of 0; for a clockwise one it starts at the mirror of 0
  // and ends at the mirror of 90.
  if (prefs.bClockwise != 0) {
    std::swap(start, end);
  }
  // A full ellipse is stored as two equal angles, which is how KindOf recognises it. Differing
  // defaults are therefore collapsed onto one of them when an ellipse is asked for.
  if (*kind == "ellipse") {
    start = end;
  } else if (start == end) {
    // Without an opening, an arc would read back as an ellipse. This comes after the clockwise
    // swap, so both directions get the same 0 to 270 degrees before mirroring.
    start = 0;
    end = kDefaultEndingAngle;
  }
  ELLPATH path{};
  path.nStartAngle = MirrorAngle(end);
  path.nEndAngle = MirrorAngle(start);
  // The kind is not validated: a word other than "pie" or "ellipse" is treated as an arc.
  path.bPie = *kind == "pie" ? 1 : 0;
  return path;
}

RenderScene SceneOf(const hostsim::Document& doc) {
  RenderScene scene;
  scene.documentNumber = doc.Number();
  const std::vector<hostsim::Node*>& selection = doc.Selection();
  // Built once, so that marking each node takes a hash lookup rather than a walk through the
  // selection.
  const std::unordered_set<const hostsim::Node*> selected(selection.begin(), selection.end());
  scene.items.reserve(doc.Nodes().size());
  for (const hostsim::Node* node : doc.Nodes()) {
    RenderItem item;
    item.number = node->number;
    item.ellipse = node->IsEllipse();
    item.cx = node->record.geometry.cx;
    item.cy = node->record.geometry.cy;
    item.rx = node->record.geometry.rx;
    item.ry = node->record.geometry.ry;
    // Unlike RecordOf, this copies the angles and pie flag of a rectangle too, so `ellipse` has to
    // be looked at first.
    item.start = node->record.ellpath.nStartAngle;
    item.end = node->record.ellpath.nEndAngle;
    item.pie = node->record.ellpath.bPie != 0;
    item.selected = selected.contains(node);
    scene.items.push_back(item);
  }
  return scene;
}

// The host is held by reference here and in the watch, whose destructor still asks it for the bar,
// so `host` must outlive the view. Nothing is observed until Attach is called.
DocumentView::DocumentView(ModuleHost& host) : m_App(hostsim::Application::Instance()), m_Host(host), m_Watch(host) {}

bool DocumentView::Loaded() { return Bar() != nullptr; }

Outcome DocumentView::Read(std::string_view name, hostsim::Value* value) {
  hostsim::PropertyBar* bar = Bar();
  if (bar == nullptr) {
    return Refusal{Refusal::Kind::kNotLoaded, "the module is not loaded"};
  }
  // The value is assigned before the status is looked at, so after a refusal the caller must not
  // rely on what `*value` holds.
  hostsim::BindStatus status = hostsim::BindStatus::kOk;
  *value = bar->Get(Widen(name), &status);
  if (status != hostsim::BindStatus::kOk) {
    return Refusal{Refusal::Kind::kBar, "cannot read " + std::string(name) + ": " + hostsim::ToString(status)};
  }
  return std::nullopt;
}

std::vector<BarValue> DocumentView::BarValues(std::span<const PropertySpec> specs) {
  std::vector<BarValue> values;
  hostsim::PropertyBar* bar = Bar();
  if (bar == nullptr) {
    return values;
  }
  values.reserve(specs.size());
  // A property that cannot be read does not end the loop: it keeps its place in the result and
  // carries its own status.
  for (const PropertySpec& spec : specs) {
    const CString wide = Widen(spec.name);
    BarValue entry;
    entry.spec = spec;
    entry.value = bar->Get(wide, &entry.status);
    entry.writable = bar->IsWritable(wide);
    values.push_back(std::move(entry));
  }
  return values;
}

bool DocumentView::IsWritable(std::string_view name) {
  hostsim::PropertyBar* bar = Bar();
  // False both for a read-only property and when no module is loaded; Loaded tells the two apart.
  return bar != nullptr && bar->IsWritable(Widen(name));
}

Outcome DocumentView::Nodes(std::vector<NodeRecord>* nodes) const {
  hostsim::Document* doc = m_App.ActiveDocument();
  if (doc == nullptr) {
    return NoDocument();
  }
  // Emptied only once a document is found, so a refusal leaves the caller's vector as it was.
  nodes->clear();
  nodes->reserve(doc->Nodes().size());
  for (const hostsim::Node* node : doc->Nodes()) {
    nodes->push_back(RecordOf(*node));
  }
  return std::nullopt;
}

std::optional<NodeRecord> DocumentView::FindNodeRecord(int number) const {
  const hostsim::Document* doc = m_App.ActiveDocument();
  const hostsim::Node* node = doc != nullptr ? doc->FindNode(number) : nullptr;
  // No active document and no such node give the same empty answer.
  if (node == nullptr) {
    return std::nullopt;
  }
  return RecordOf(*node);
}

std::optional<int> DocumentView::ActiveDocumentNumber() const {
  const hostsim::Document* doc = m_App.ActiveDocument();
  return doc != nullptr ? std::optional<int>(doc->Number()) : std::nullopt;
}

// Without a document the list is empty, just as with nothing selected; ActiveDocumentNumber tells
// the two apart.
std::vector<int> DocumentView::SelectionNumbers() const {
  std::vector<int> numbers;
  if (const hostsim::Document* doc = m_App.ActiveDocument()) {
    numbers.reserve(doc->Selection().size());
    for (const hostsim::Node* node : doc->Selection()) {
      numbers.push_back(node->number);
    }
  }
  return numbers;
}

const hostsim::Document* DocumentView::HostDocument() const { return m_App.ActiveDocument(); }

std::optional<DocumentRecord> DocumentView::ActiveDocument() const {
  const hostsim::Document* doc = m_App.ActiveDocument();
  if (doc == nullptr) {
    return std::nullopt;
  }
  // The record holds copies and node numbers, no node pointers, so it can be kept while the
  // document changes, though it then goes stale.
  DocumentRecord record;
  record.number = doc->Number();
  record.nodes.reserve(doc->Nodes().size());
  for (const hostsim::Node* node : doc->Nodes()) {
    record.nodes.push_back(RecordOf(*node));
  }
  for (const hostsim::Node* node : doc->Selection()) {
    record.selection.push_back(node->number);
  }
  record.undo = doc->UndoCount();
  record.redo = doc->RedoCount();
  return record;
}

std::size_t DocumentView::DocumentCount() const { return m_App.DocumentCount(); }

PolicyRecord DocumentView::Policy() const {
  const std::vector<WBaseDataSourcePolicy*> held = hostsim::HeldPolicies();
  if (held.empty()) {
    // An unknown policy also has type -1, so only the name separates it from no policy at all.
    return {"none", -1};
  }
  // One data source holds one policy; should anything else hold one too, the newest is the source's.
  const int type = PolicyTypeOf(held.back());
  return {PolicyName(type), type};
}

DefaultsRecord DocumentView::Defaults() const {
  DefaultsRecord record;
  record.prefs = m_App.Preferences().GetEllipsePrefs();
  const ELLIPSEPREFS& prefs = record.prefs;
  // The same rule as in FromDefaults, so the kind reported is the one the tool draws; change both
  // together.
  record.kind = prefs.nStartingAngle == prefs.nEndingAngle ? "ellipse" : prefs.bArc != 0 ? "arc" : "pie";
  // These are already the tool's angles, so they are not mirrored as RecordOf does for an
  // object's.
  record.bar = {DegreesOf(prefs.nStartingAngle), DegreesOf(prefs.nEndingAngle)};
  return record;
}

Outcome DocumentView::Scene(RenderScene* scene) const {
  hostsim::Document* doc = m_App.ActiveDocument();
  if (doc == nullptr) {
    return NoDocument();
  }
  *scene = SceneOf(*doc);
  return std::nullopt;
}

Outcome DocumentView::CheckWrite(const std::string& name, const hostsim::Value& value) {
  // The data source stores a direction as it is given, and the preferences then keep it; the bar
  // shows only 0 and 1.
  if (name == prop::kClockwiseChecked) {
    const int* direction = std::get_if<int>(&value);
    // A value that is not an int passes this check, and the write itself then reports its status.
    if (direction != nullptr && *direction != 0 && *direction != 1) {
      return Refusal{Refusal::Kind::kBar,
                     "ClockwiseChecked is 0 or 1, not " + std::to_string(*direction) + "; nothing was changed"};
    }
    return std::nullopt;
  }
  // Limits the wrong way round would make every angle "limited" to one of them.
  const bool min = name == prop::kMinStartingEndingAngle;
  // Properties other than the direction and the two limits are not checked here.
  if (!min && name != prop::kMaxStartingEndingAngle) {
    return std::nullopt;
  }
  const double* limit = std::get_if<double>(&value);
  const std::string other(min ? prop::kMaxStartingEndingAngle : prop::kMinStartingEndingAngle);
  hostsim::Value otherValue;
  // An Outcome that holds something is a refusal: when the other limit cannot be read there is
  // nothing to compare with, and the write goes ahead.
  if (limit == nullptr || Read(other, &otherValue)) {
    return std::nullopt;
  }
  const double* otherLimit = std::get_if<double>(&otherValue);
  // With a maximum of 60, a minimum of 90 is refused and one of 60 is accepted, since equal limits
  // are allowed. To move both limits past the present range, the one on the far side must be
  // written first.
  if (otherLimit != nullptr && (min ? *limit > *otherLimit : *limit < *otherLimit)) {
    return Refusal{Refusal::Kind::kBar, name + " " + FormatDouble(*limit) + " would lie " +
                                            (min ? "above " : "below ") + other + " " + FormatDouble(*otherLimit) +
                                            "; nothing was changed"};
  }
  return std::nullopt;
}

Outcome DocumentView::ApplySet(const std::string& name, const hostsim::Value& value, const std::string& mergeKey) {
  hostsim::PropertyBar* bar = Bar();
  if (bar == nullptr) {
    return Refusal{Refusal::Kind::kNotLoaded, "the module is not loaded"};
  }
  // Checked before the merge key is set and the bar is called, so a refused value leaves no trace.
  if (Outcome refused = CheckWrite(name, value)) {
    return refused;
  }
  // The host program marks the gesture; the document's undo log merges it. The module's calls
  // stay those of any write.
  hostsim::Document* doc = m_App.ActiveDocument();
  if (doc != nullptr && !mergeKey.empty()) {
    doc->SetUndoMergeKey(mergeKey);
  }
  const hostsim::BindStatus status = bar->Set(Widen(name), value);
  // A handler may have closed the document meanwhile.
  const std::vector<hostsim::Document*>& open = m_App.Documents();
  // The old pointer is only compared with the open documents and used once found among them. The
  // key is cleared before the status is examined, so a failed write does not leave it to merge a
  // later edit into this gesture.
  if (doc != nullptr && !mergeKey.empty() && std::find(open.begin(), open.end(), doc) != open.end()) {
    doc->SetUndoMergeKey("");
  }
  // Must stay ahead of the general test below, which would otherwise give a read-only property the
  // "cannot write" wording.
  if (status == hostsim::BindStatus::kReadOnly) {
    return Refusal{Refusal::Kind::kBar, name + " has no setter"};
  }
  if (status != hostsim::BindStatus::kOk) {
    return Refusal{Refusal::Kind::kBar, "cannot write " + name + ": " + hostsim::ToString(status)};
  }
  return std::nullopt;
}

Outcome DocumentView::ApplyInvoke(const std::string& name) {
  hostsim::PropertyBar* bar = Bar();
  if (bar == nullptr) {
    return Refusal{Refusal::Kind::kNotLoaded, "the module is not loaded"};
  }
  // No document is required here; whatever goes wrong is known only from the bar's status.
  const hostsim::BindStatus status = bar->Invoke(Widen(name));
  if (status != hostsim::BindStatus::kOk) {
    return Refusal{Refusal::Kind::kBar, "cannot invoke " + name + ": " + hostsim::ToString(status)};
  }
  return std::nullopt;
}

Outcome DocumentView::ApplySelect(std::span<const int> numbers) {
  hostsim::Document* doc = m_App.ActiveDocument();
  if (doc == nullptr) {
    return NoDocument();
  }
  std::vector<hostsim::Node*> nodes;
  nodes.reserve(numbers.size());
  // Every number is resolved before the selection is touched. Asking for 1, 2 and 9 where there is
  // no 9 refuses the whole request and keeps the old selection. Repeated numbers are passed on as
  // given.
  for (const int number : numbers) {
    hostsim::Node* node = doc->FindNode(number);
    if (node == nullptr) {
      return Refusal{Refusal::Kind::kNoSuchNode,
                     "document " + std::to_string(doc->Number()) + " has no node " + std::to_string(number)};
    }
    nodes.push_back(node);
  }
  doc->Select(std::move(nodes));
  return std::nullopt;
}

Outcome DocumentView::ApplySelectAll() {
  hostsim::Document* doc = m_App.ActiveDocument();
  if (doc == nullptr) {
    return NoDocument();
  }
  // An empty document is not refused; it just passes on an empty list.
  doc->Select(doc->Nodes());
  return std::nullopt;
}

Outcome DocumentView::AddNode(hostsim::Document& doc, const ELLPATH* path, const std::optional<Placement>& at,
                              int* number, Adding adding) {
  hostsim::Geometry geometry{};
  if (at) {
    geometry.cx = at->x;
    geometry.cy = at->y;
    // The size counts only when both parts are given, and is halved into radii: a width of 80
    // gives an `rx` of 40. With just one part, both radii keep their initial values.
    if (at->width && at->height) {
      geometry.rx = *at->width / 2;
      geometry.ry = *at->height / 2;
    }
  } else {
    // Worked out before the node is added, so the count is of the nodes already there: the first
    // shape goes to 0.
    geometry.cx = NextInRow(doc, geometry.rx);
    geometry.cy = 0;
  }
  const hostsim::Node* node = nullptr;
  // Both branches take the same angles and geometry; they differ in whether the step enters the
  // undo history.
  if (adding == Adding::kAsDrawn) {
    node = path ? doc.InsertEllipse(path->nStartAngle, path->nEndAngle, path->bPie != 0, geometry)
                : doc.InsertRectangle(geometry);
  } else {
    node = path ? doc.AddEllipse(path->nStartAngle, path->nEndAngle, path->bPie != 0, geometry)
                : doc.AddRectangle(geometry);
  }
  *number = node->number;
  return std::nullopt;
}

Outcome DocumentView::ApplyAdd(ShapeKind kind, std::int32_t start, std::int32_t end, const std::optional<Placement>& at,
                               int* number, Adding adding) {
  hostsim::Document* doc = m_App.ActiveDocument();
  if (doc == nullptr) {
    return NoDocument();
  }
  std::optional<ELLPATH> path;
  switch (kind) {
    case ShapeKind::kRect:
      // The path stays empty, which AddNode receives as null and takes for a rectangle.
      break;
    case ShapeKind::kEllipse:
      // A zeroed path has equal angles and no pie flag, so it reads back as an ellipse. `start`
      // and `end` are ignored.
      path = ELLPATH{};
      break;
    case ShapeKind::kArc:
    case ShapeKind::kPie:
      path = ELLPATH{};
      // Object angles, stored unmirrored and unchecked: an arc given equal ones reads back as an
      // ellipse.
      path->nStartAngle = start;
      path->nEndAngle = end;
      path->bPie = kind == ShapeKind::kPie ? 1 : 0;
      break;
    case ShapeKind::kTool:
      // No kind is passed, so the defaults decide it, and equal default angles give an ellipse.
      path = FromDefaults(m_App.Preferences().GetEllipsePrefs());
      break;
  }
  return AddNode(*doc, path ? &*path : nullptr, at, number, adding);
}

Outcome DocumentView::ApplyAddFromDefaults(std::string_view kind, const std::optional<Placement>& at, int* number,
                                           Adding adding) {
  hostsim::Document* doc = m_App.ActiveDocument();
  if (doc == nullptr) {
    return NoDocument();
  }
  // The kind is forced here, so an arc or pie asked for from equal default angles gets the
  // 270-degree opening, where kTool would draw an ellipse.
  const ELLPATH path = FromDefaults(m_App.Preferences().GetEllipsePrefs(), kind);
  return AddNode(*doc, &path, at, number, adding);
}

Outcome DocumentView::StepHistory(bool undo) {
  hostsim::Document* doc = m_App.ActiveDocument();
  if (doc == nullptr) {
    return NoDocument();
  }
  // The document's own answer decides; the stacks are not counted beforehand.
  if (!(undo ? doc->Undo() : doc->Redo())) {
    return Refusal{Refusal::Kind::kNothingToDo, undo ? "nothing to undo" : "nothing to redo"};
  }
  return std::nullopt;
}

Outcome DocumentView::ApplyDeleteSelection() {
  hostsim::Document* doc = m_App.ActiveDocument();
  if (doc == nullptr) {
    return NoDocument();
  }
  // Collected as numbers first, so that the removal does not work from the selection list it is
  // changing.
  std::vector<int> numbers;
  numbers.reserve(doc->Selection().size());
  for (const hostsim::Node* node : doc->Selection()) {
    numbers.push_back(node->number);
  }
  // An empty selection is not tested for above; it shows as a false result here.
  if (!doc->Remove(std::move(numbers))) {
    return Refusal{Refusal::Kind::kNothingToDo, "nothing is selected"};
  }
  return std::nullopt;
}

Outcome DocumentView::ApplyUndo() { return StepHistory(true); }

Outcome DocumentView::ApplyRedo() { return StepHistory(false); }

int DocumentView::ApplyNew() { return m_App.NewDocument()->Number(); }

Outcome DocumentView::ApplyClose() {
  if (!m_App.CloseActiveDocument()) {
    return Refusal{Refusal::Kind::kNoDocument, "no active document to close"};
  }
  return std::nullopt;
}

void DocumentView::Flush() {
  // Does nothing without a bar, so a caller may flush after any operation, even with no module
  // loaded.
  if (hostsim::PropertyBar* bar = Bar()) {
    bar->Flush();
  }
}

}  // namespace shell
