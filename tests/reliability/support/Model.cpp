// SPDX-License-Identifier: Apache-2.0
// The reference model's rules: lazy read, flagged writes, blank flags, the two conventions, the
// policies, the choice of policy on a selection change, and the host's documents and undo.
#include "Model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <EllipseToolCore/EllipseRecords.h>

#include "Ops.h"

namespace test_support {
namespace {

// Held in 64 bits so that Mirror can subtract a negative 32-bit angle from a full turn without
// overflow.
constexpr std::int64_t kTurn = kFullTurn;
constexpr std::int32_t kQuarterTurn = kFullTurn / 4;
constexpr std::int32_t kThreeQuarterTurn = kFullTurn / 4 * 3;
constexpr double kWidestDegrees = std::numeric_limits<std::int32_t>::max() / kAngleScale;

// Converts between the object and the tool convention. It undoes itself for angles from 0 up to a
// full turn: 90 degrees gives 270, 270 gives 90, and the modulo turns a full turn back into 0. An
// angle of -30 degrees comes out as 30.
std::int32_t Mirror(std::int32_t a) { return static_cast<std::int32_t>((kTurn - a) % kTurn); }

// The kind numbers are 0 for a whole ellipse, 1 for an arc and 2 for a pie. Here the pie flag is
// tested first, so a pie with equal angles is still a pie; the preference overload below tests the
// angles first.
int KindOf(const ELLPATH& r) {
  if (r.bPie != 0) {
    return 2;
  }
  return r.nStartAngle == r.nEndAngle ? 0 : 1;
}

int KindOf(const ELLIPSEPREFS& r) {
  if (r.nStartingAngle == r.nEndingAngle) {
    return 0;
  }
  return r.bArc != 0 ? 1 : 2;
}

// Degrees to millionths, half a millionth away from zero, as the data source stores them.
std::int32_t Millionths(double degrees) {
  // The half must carry the sign because trunc cuts toward zero: -90 degrees becomes -90000000.5
  // and then -90000000, where adding +0.5 would give -89999999. The caller keeps the value within
  // 32 bits before the cast.
  double scaled = degrees * kAngleScale;
  scaled += degrees < 0 ? -0.5 : 0.5;
  return static_cast<std::int32_t>(std::trunc(scaled));
}

bool IsEllipse(const hostsim::ObjectRecord& record) { return record.kind == kObjectKindEllipse; }

}  // namespace

// The argument is the dirty mark a newly made policy starts with. With 0, Install finds the new
// mark clean and tells the listeners even when the old policy was already dirty.
Model::Model(int newPolicyDirty)
    : m_Prefs{hostsim::Application::DefaultEllipsePrefs()}, m_nNewPolicyDirty(newPolicyDirty) {
  RecreateSource();
}

// ---- The application ----

void Model::NewDocument() {
  m_Docs.emplace_back();
  Raise(L"NewDocument");
  // The host tells the tools of the newly active document's selection.
  Raise(L"SelectionChange");
}

void Model::AddNode(const hostsim::ObjectRecord& record) {
  if (Doc* doc = Active()) {
    doc->nodes.push_back(record);
  }
}

bool Model::CloseDocument() {
  if (m_Docs.empty()) {
    return false;
  }
  // The document goes, with its undo and redo steps, before the events are raised, so the handlers
  // work on what is left.
  m_Docs.pop_back();
  Raise(L"CloseDocument");
  Raise(L"SelectionChange");
  return true;
}

void Model::Select(const std::vector<int>& numbers) {
  Doc* doc = Active();
  if (doc == nullptr) {
    return;
  }
  // Numbers count from 1. Those out of range and repeats are dropped and the given order is kept,
  // as the first usable ellipse supplies the values: with three nodes, {2, 9, 2, 1} selects {2,
  // 1}. The event follows even when the selection ends up empty or unchanged.
  doc->selection.clear();
  for (const int number : numbers) {
    if (number >= 1 && static_cast<std::size_t>(number) <= doc->nodes.size() &&
        std::find(doc->selection.begin(), doc->selection.end(), number) == doc->selection.end()) {
      doc->selection.push_back(number);
    }
  }
  Raise(L"SelectionChange");
}

bool Model::Undo() {
  Doc* doc = Active();
  if (doc == nullptr || doc->undo.empty()) {
    return false;
  }
  // The step moves to the redo stack whole, with its before and after records and both selections,
  // so Redo can replay it. Nodes, selection and stacks are all settled before the event is raised.
  Step step = std::move(doc->undo.back());
  doc->undo.pop_back();
  for (auto it = step.replaced.rbegin(); it != step.replaced.rend(); ++it) {
    doc->nodes[static_cast<std::size_t>(it->number) - 1] = it->before;
  }
  doc->selection = step.selectionBefore;
  doc->redo.push_back(std::move(step));
  Raise(L"SelectionChange");
  return true;
}

bool Model::Redo() {
  Doc* doc = Active();
  if (doc == nullptr || doc->redo.empty()) {
    return false;
  }
  Step step = std::move(doc->redo.back());
  doc->redo.pop_back();
  for (const Step::Replace& replace : step.replaced) {
    doc->nodes[static_cast<std::size_t>(replace.number) - 1] = replace.after;
  }
  doc->selection = step.selectionAfter;
  doc->undo.push_back(std::move(step));
  Raise(L"SelectionChange");
  return true;
}

void Model::Raise(const CString& name) {
  if (name == L"SelectionChange") {
    OnSelectionChange();
  } else if (name == L"NewDocument" || name == L"CloseDocument") {
    // Properties 1 and 6 are the two whose value in Get depends on whether a document is active.
    Notify(1);
    Notify(6);
  }
}

void Model::SetFaults(int number, const hostsim::NodeFaults& faults) {
  Doc* doc = Active();
  if (doc == nullptr) {
    return;
  }
  // A node without faults has no entry in the map, so clearing all three flags removes it.
  if (!faults.failBackup && !faults.copyWithoutRecord && !faults.noRecord) {
    doc->faults.erase(number);
  } else {
    doc->faults[number] = faults;
  }
}

// A replacement held in a step counts as one more node beside the one in the document. Three nodes
// and one step that replaced two give 5, and still 5 after Undo, which moves the step to the redo
// stack.
std::int64_t Model::LiveNodes() const {
  std::int64_t count = 0;
  for (const Doc& doc : m_Docs) {
    count += static_cast<std::int64_t>(doc.nodes.size());
    for (const Step& step : doc.undo) {
      count += static_cast<std::int64_t>(step.replaced.size());
    }
    for (const Step& step : doc.redo) {
      count += static_cast<std::int64_t>(step.replaced.size());
    }
  }
  return count;
}

bool Model::ValidForEllipses() {
  Doc* doc = Active();
  if (doc == nullptr || !m_Host.selectionInfo) {
    return false;
  }
  // A forced answer counts only with a document and selection info present. Otherwise a single
  // ellipse in the selection is enough, while SelectionTypeOf gives 2 only if all the selected
  // nodes are ellipses.
  if (m_Host.validSelection) {
    return *m_Host.validSelection;
  }
  return std::any_of(doc->selection.begin(), doc->selection.end(),
                     [doc](int number) { return IsEllipse(doc->nodes[static_cast<std::size_t>(number) - 1]); });
}

int Model::SelectionTypeOf(const Doc& doc) const {
  if (m_Host.selectionType) {
    return *m_Host.selectionType;
  }
  if (doc.selection.empty()) {
    return 0;
  }
  const bool bAllEllipses = std::all_of(doc.selection.begin(), doc.selection.end(), [&doc](int number) {
    return IsEllipse(doc.nodes[static_cast<std::size_t>(number) - 1]);
  });
  return bAllEllipses ? 2 : 1;
}

// Null means the read passes over this node: it is not an ellipse, or its record is made
// unavailable by a fault. The number must already be valid, as Select ensures.
const ELLPATH* Model::RecordOf(const Doc& doc, int number) const {
  const hostsim::ObjectRecord& record = doc.nodes[static_cast<std::size_t>(number) - 1];
  if (!IsEllipse(record)) {
    return nullptr;
  }
  const auto it = doc.faults.find(number);
  if (it != doc.faults.end() && it->second.noRecord) {
    return nullptr;
  }
  return &record.ellpath;
}

// ---- The tool component ----

void Model::OnSelectionChange() {
  Doc* doc = Active();
  const bool bToolContext = m_Host.stateMachine && doc != nullptr && m_Host.friendly.value_or(true);
  if (!bToolContext) {
    Install(PolicyKind::kPreference);
  } else {
    const bool n = ValidForEllipses();
    const bool v = m_Host.pickState;
    const bool s = m_Host.followingState;
    if (v && !n) {
      Install(PolicyKind::kPreference);
    } else if ((v || s) && n) {
      Install(PolicyKind::kSelection);
    } else {
      // Reached with no valid ellipse outside the pick state, or with one while neither state is
      // active. A valid but mixed selection gives k = 1 and installs nothing, so the current
      // policy stays. If the host's answers give n false and k = 2, both installs run and the
      // selection policy remains.
      const int k = m_Host.selectionInfo ? SelectionTypeOf(*doc) : 0;
      if (!n) {
        Install(PolicyKind::kPreference);
      }
      if (k == 2) {
        Install(PolicyKind::kSelection);
      }
    }
  }
  // Covers the path that installed nothing. After an install the policy is already dirty and this
  // stays silent, unless listeners that reread at once have cleaned it meanwhile, in which case
  // they are told again.
  SetDataDirty(1);
}

// ---- The data source ----

void Model::Notify(int property) {
  // Nobody hears a notification before the bar is bound.
  if (!m_bBarAttached) {
    return;
  }
  // The log takes every notification, but the queue holds a property once until Flush reads it.
  m_Notified.push_back(PropertyNames()[static_cast<std::size_t>(property)]);
  if (m_bRereadAtOnce) {
    Get(property);
  } else if (!m_Queued[static_cast<std::size_t>(property)]) {
    m_Queued[static_cast<std::size_t>(property)] = true;
    m_Queue.push_back(property);
  }
}

void Model::NotifyAll() {
  for (int property = 0; property < kPropertyCount; ++property) {
    Notify(property);
  }
}

// Listeners are told only on the step from clean to dirty. While the mark stands they have not
// read since the last notice, so another would add nothing. A missing policy counts as clean.
void Model::SetDataDirty(int dirty) {
  int previous = 0;
  if (m_Source.policy) {
    previous = m_Source.policy->dirty;
    m_Source.policy->dirty = dirty;
  }
  if (dirty != 0 && previous == 0) {
    NotifyAll();
  }
}

void Model::Install(PolicyKind kind) {
  // Both policies are marked dirty before anyone is told, and the listeners are told once, after
  // the new policy is in place, when either mark was news.
  bool bNotify = false;
  if (m_Source.policy) {
    bNotify = m_Source.policy->dirty == 0;
    m_Source.policy->dirty = 1;
  }
  // If the old policy was dirty and the new one starts dirty, nobody is told.
  m_Source.policy = Policy{kind, m_nNewPolicyDirty};
  bNotify = bNotify || m_Source.policy->dirty == 0;
  m_Source.policy->dirty = 1;
  if (bNotify) {
    NotifyAll();
  }
}

void Model::Validate() {
  if (!m_Source.policy || m_Source.policy->dirty == 0) {
    return;
  }
  // A read asked for while an apply runs waits for its end, when every property is offered again.
  if (m_Source.applyDepth > 0) {
    m_Source.readDeferred = true;
    return;
  }
  // The mark is cleared even if the read found nothing, as with an empty selection or no
  // preferences; the data source then keeps its earlier values.
  ReadThrough(m_Source.policy->kind);
  if (m_Source.policy) {
    m_Source.policy->dirty = 0;
  }
}

void Model::ReadThrough(PolicyKind kind) {
  if (kind == PolicyKind::kPreference) {
    if (m_bPrefsAvailable) {
      LoadPrefs(m_Prefs);
    }
    return;
  }
  // The list stays empty without a document or a selection object, so the loops below use doc only
  // when it is set.
  Doc* doc = Active();
  std::vector<int> numbers;
  if (doc != nullptr && m_Host.selectionObject) {
    numbers = doc->selection;
  }
  const std::size_t count = numbers.size();
  if (count == 0) {
    return;
  }
  // The first ellipse with a record gives the values; the others after it only set blank flags.
  std::size_t next = count;
  for (std::size_t i = 0; i < count; ++i) {
    if (const ELLPATH* r = RecordOf(*doc, numbers[i])) {
      LoadFirst(*r);
      next = i + 1;
      break;
    }
  }
  for (; next < count; ++next) {
    if (const ELLPATH* r = RecordOf(*doc, numbers[next]); r != nullptr && !CompareNext(*r)) {
      break;
    }
  }
}

// Mirroring reverses the direction, so the record's end angle gives the start: an arc of 0 to 90
// degrees reads as start 270, end 0. Clearing the changed flags drops edits not yet applied.
void Model::LoadFirst(const ELLPATH& r) {
  m_Source.changed = 0;
  m_Source.blank = 0;
  m_Source.type = KindOf(r);
  m_Source.start = Mirror(r.nEndAngle);
  m_Source.clockwise = 0;
  m_Source.end = Mirror(r.nStartAngle);
}

// Flag counts bits from one, so Flag(blank, 3) goes with mask 4U. Blank bits are kind, start, end;
// changed bits are kind, clockwise, start, end, min, max, so the start angle is flag 2 in one and
// flag 3 in the other. False means all three are blank and further records cannot add anything.
bool Model::CompareNext(const ELLPATH& r) {
  if (!Flag(m_Source.blank, 1) && KindOf(r) != m_Source.type) {
    m_Source.blank |= 1U;
  }
  if (!Flag(m_Source.blank, 2) && Mirror(r.nEndAngle) != m_Source.start) {
    m_Source.blank |= 2U;
  }
  if (!Flag(m_Source.blank, 3) && Mirror(r.nStartAngle) != m_Source.end) {
    m_Source.blank |= 4U;
  }
  return m_Source.blank != 7U;
}

// Preferences already hold tool angles, so nothing is mirrored or exchanged here.
void Model::LoadPrefs(const ELLIPSEPREFS& r) {
  m_Source.changed = 0;
  m_Source.blank = 0;
  m_Source.clockwise = r.bClockwise;
  m_Source.start = r.nStartingAngle;
  m_Source.end = r.nEndingAngle;
  m_Source.type = KindOf(r);
}

void Model::Merge(ELLPATH& r) {
  Source& s = m_Source;
  // While a picked kind is applied, the angles picking it gave are not written: each record
  // keeps its own where they suit the kind.
  const unsigned written = s.kindPicked && Flag(s.changed, 1) ? s.changed & ~s.kindAngles : s.changed;
  if (Flag(s.changed, 1)) {
    r.bPie = s.type == 2 ? 1 : 0;
    s.blank &= ~1U;
  }
  if (Flag(written, 3)) {
    r.nEndAngle = Mirror(s.start);
    s.blank &= ~2U;
  }
  if (Flag(written, 4)) {
    r.nStartAngle = Mirror(s.end);
    s.blank &= ~4U;
  }
  if (s.kindPicked && Flag(s.changed, 1)) {
    if (s.type == 0 && r.nStartAngle != r.nEndAngle) {
      // Three quarters of a turn mirrors to 90 degrees, the angle SetKind gives the data source
      // for a whole ellipse.
      r.nStartAngle = kThreeQuarterTurn;
      r.nEndAngle = kThreeQuarterTurn;
    } else if (s.type != 0 && r.nStartAngle == r.nEndAngle) {
      // The arc the bar gives a single whole ellipse: tool angles 0 to 270.
      r.nStartAngle = kQuarterTurn;
      r.nEndAngle = 0;
    }
  }
  // Each object's own two angles are exchanged (after the changed ones are written).
  if (Flag(s.changed, 2) && s.clockwise != 0) {
    // The data source's own angles must wait for the end of the apply. Exchanging them here would
    // hand the next record the wrong start and end.
    std::swap(r.nStartAngle, r.nEndAngle);
    s.turnOwed = true;
  }
  if (!s.kindPicked && Flag(s.changed, 1) && s.type == 0 && r.nStartAngle != r.nEndAngle) {
    s.changed |= 4U | 8U;
    r.nStartAngle = kThreeQuarterTurn;
    r.nEndAngle = kThreeQuarterTurn;
    s.blank &= ~(2U | 4U);
  }
  // Compared as a read compares them.
  const int type = KindOf(r);
  const std::int32_t start = Mirror(r.nEndAngle);
  const std::int32_t end = Mirror(r.nStartAngle);
  // The first merged record is the reference, and later ones collect their differences in the
  // layout of the blank bits. A copy the merge left unchanged counts too, because ApplyThrough
  // merges before it compares.
  if (!s.merged) {
    s.merged = true;
    s.mergedType = type;
    s.mergedStart = start;
    s.mergedEnd = end;
    s.mergedDiffer = 0;
  } else {
    s.mergedDiffer |=
        (type != s.mergedType ? 1U : 0U) | (start != s.mergedStart ? 2U : 0U) | (end != s.mergedEnd ? 4U : 0U);
  }
}

void Model::Merge(ELLIPSEPREFS& r) {
  const Source& s = m_Source;
  if (Flag(s.changed, 1)) {
    // A whole ellipse is stored with the arc flag set and equal angles; KindOf looks at the angles
    // first and so still reads it as 0.
    r.bArc = s.type == 2 ? 0 : 1;
  }
  if (Flag(s.changed, 2)) {
    r.bClockwise = s.clockwise;
  }
  if (Flag(s.changed, 3)) {
    r.nStartingAngle = s.start;
  }
  if (Flag(s.changed, 4)) {
    r.nEndingAngle = s.end;
  }
  if (Flag(s.changed, 1) && s.type == 0 && r.nStartingAngle != r.nEndingAngle) {
    r.nStartingAngle = kQuarterTurn;
    r.nEndingAngle = kQuarterTurn;
  }
}

void Model::ApplyIfImmediate() {
  // With immediate off the changed flags stay set, and edits gather until a later apply or until a
  // read clears them.
  if (!m_Source.policy || m_Source.immediate == 0 || m_Source.changed == 0) {
    return;
  }
  // The policy that starts the apply finishes it, even if a selection change replaces it meanwhile.
  const PolicyKind kind = m_Source.policy->kind;
  // The depth makes Validate put off reads caused by events during the apply. Such a read would
  // clear the changed flags, and the records still to come would miss the edit.
  ++m_Source.applyDepth;
  m_Source.merged = false;
  ApplyThrough(kind);
  --m_Source.applyDepth;
  if (m_Source.turnOwed) {
    m_Source.turnOwed = false;
    // Brings the data source in line with the exchanged records: start 270, end 0 becomes start 0,
    // end 270. Clockwise returns to 0, so the exchange is not repeated by the next edit.
    std::swap(m_Source.start, m_Source.end);
    m_Source.clockwise = 0;
  }
  m_Source.changed = 0;
  // The blank flags say where the records the apply wrote disagree; with none, they stay. Values
  // the first record holds otherwise than the data source are read back from the records.
  bool stale = false;
  if (m_Source.merged) {
    m_Source.blank = m_Source.mergedDiffer;
    m_Source.merged = false;
    // A start typed as -30 is written as a record end of 30, which reads back as 330. The values
    // differ, so the policy is marked dirty and the bar is offered every property again.
    stale = m_Source.mergedType != m_Source.type || m_Source.mergedStart != m_Source.start ||
            m_Source.mergedEnd != m_Source.end;
  }
  if (stale && m_Source.policy) {
    m_Source.policy->dirty = 1;
    m_Source.readDeferred = true;
  }
  if (m_Source.applyDepth == 0 && m_Source.readDeferred) {
    m_Source.readDeferred = false;
    NotifyAll();
  }
}

void Model::ApplyThrough(PolicyKind kind) {
  if (kind == PolicyKind::kPreference) {
    if (m_bPrefsAvailable) {
      ELLIPSEPREFS prefs = m_Prefs;
      Merge(prefs);
      m_Prefs = prefs;
    }
    return;
  }
  Doc* doc = Active();
  // Nothing is written in this case, yet ApplyIfImmediate still clears the changed flags, so the
  // edit is not kept for later.
  if (doc == nullptr || !ValidForEllipses()) {
    return;
  }
  // One bracket: the properties edit first, then one replacement per ellipse that took the change.
  bool bEventPending = false;
  Step step;
  step.selectionBefore = doc->selection;
  if (m_Host.selectionObject) {
    const std::vector<int> numbers = doc->selection;
    for (const int number : numbers) {
      hostsim::ObjectRecord& node = doc->nodes[static_cast<std::size_t>(number) - 1];
      if (!IsEllipse(node)) {
        continue;
      }
      const auto fault = doc->faults.find(number);
      if (fault != doc->faults.end() && (fault->second.failBackup || fault->second.copyWithoutRecord)) {
        continue;  // no copy, or a copy that is deleted again: the node stays as it is
      }
      hostsim::ObjectRecord copy = node;
      Merge(copy.ellpath);
      // A copy the merge left as it was is deleted: the node stays.
      if (std::memcmp(&copy.ellpath, &node.ellpath, sizeof copy.ellpath) == 0) {
        continue;
      }
      // The step needs the node as it was, so it is filled before the copy takes the node's place.
      step.replaced.push_back(Step::Replace{number, node, copy});
      node = copy;
      if (m_bEventsAtOnce) {
        Raise(L"SelectionChange");
      } else {
        bEventPending = true;
      }
    }
  }
  step.selectionAfter = doc->selection;
  // The edit's undo record comes with its first replacement: an edit that changes nothing logs
  // no step.
  if (!step.replaced.empty()) {
    doc->undo.push_back(std::move(step));
    doc->redo.clear();
  }
  if (bEventPending) {
    Raise(L"SelectionChange");
  }
}

void Model::SetAngle(bool bStarting, double value) {
  if (std::isnan(value)) {
    return;
  }
  double v = value;
  if (m_Source.min > v) {
    v = m_Source.min;
  } else if (v > m_Source.max) {
    v = m_Source.max;
  }
  // The limits can be set to any width, so this second clamp keeps the conversion within 32 bits,
  // at most 2147.483647 degrees either way.
  v = std::clamp(v, -kWidestDegrees, kWidestDegrees);
  const std::int32_t n = Millionths(v);
  std::int32_t& stored = bStarting ? m_Source.start : m_Source.end;
  // A value typed into a blank field is an edit even when it equals the first object's.
  if (n == stored && !Flag(m_Source.blank, bStarting ? 2 : 3)) {
    return;
  }
  m_Source.changed |= bStarting ? 4U : 8U;
  stored = n;
  // The apply comes before the notification, so a listener that rereads at once gets the value as
  // applied.
  ApplyIfImmediate();
  Notify(bStarting ? 7 : 9);
}

void Model::SetLimit(bool bMin, double value) {
  double& stored = bMin ? m_Source.min : m_Source.max;
  if (std::isnan(value) || value == stored) {
    return;
  }
  // Neither Merge looks at bits 16 and 32, so a new limit alone changes no record. The stored
  // angles are not clamped again either; the limit acts on the next SetAngle.
  m_Source.changed |= bMin ? 16U : 32U;
  stored = value;
  ApplyIfImmediate();
  Notify(bMin ? 11 : 12);
}

void Model::SetClockwise(int value) {
  // There is no test for an equal value: setting a nonzero value again exchanges the angles of the
  // selected ellipses again. The angle properties are therefore announced as well.
  m_Source.changed |= 2U;
  m_Source.clockwise = value;
  ApplyIfImmediate();
  Notify(5);
  Notify(7);
  Notify(9);
}

void Model::SetType(int type) {
  if (type == m_Source.type && !Flag(m_Source.blank, 1)) {
    return;
  }
  m_Source.changed |= 1U;
  m_Source.type = type;
  ApplyIfImmediate();
  Notify(6);
  Notify(0);
}

void Model::SetKind(const CString& text) {
  const int previous = m_Source.immediate;
  // Immediate is off while the angles are set, so SetAngle applies nothing by itself and the whole
  // pick becomes one apply, and at most one undo step, in SetType.
  m_Source.immediate = 0;
  const auto angles = [this] {
    Validate();
    const double s = m_Source.start / kAngleScale;
    Validate();
    const double e = m_Source.end / kAngleScale;
    return std::pair{s, e};
  };
  int target;
  unsigned before = 0;
  if (text == L"EllipseType") {
    const auto [s, e] = angles();
    // Taken after the angles are read, because that read may clear the changed flags.
    before = m_Source.changed;
    if (s != e) {
      SetAngle(true, 90.0);
      SetAngle(false, 90.0);
    }
    target = 0;
  } else if (text == L"PieType" || text == L"ArcType") {
    const auto [s, e] = angles();
    before = m_Source.changed;
    if (s == e) {
      SetAngle(true, 0.0);
      SetAngle(false, 270.0);
    }
    target = text == L"PieType" ? 2 : 1;
  } else {
    m_Source.immediate = previous;
    return;
  }
  m_Source.kindPicked = true;
  // Holds just the angle bits this pick added. If a start edit was pending (4) and the pick sets
  // both angles (12), only the end (8) is held back from the records and the user's start is still
  // written.
  m_Source.kindAngles = m_Source.changed & ~before & (4U | 8U);
  // Forces the apply even when the data source is not in immediate mode; the earlier setting is
  // put back below.
  m_Source.immediate = 1;
  SetType(target);
  m_Source.kindPicked = false;
  m_Source.immediate = previous;
}

// Writes the preferences straight from the data source, without Merge, a dirty mark or a
// notification.
void Model::RewritePrefs(int command) {
  if (!m_bPrefsAvailable) {
    return;
  }
  ELLIPSEPREFS& p = m_Prefs;
  const Source& s = m_Source;
  const auto starting = [&p, &s] {
    if (s.blank & 2U) {
      return;
    }
    // Preferences that hold a whole ellipse stay whole, since the other angle moves along. From
    // 90/90 with a source of 0 to 270, starting gives 0/0 and ending then gives 270/270.
    if (p.nStartingAngle == p.nEndingAngle) {
      p.nEndingAngle = s.start;
    } else if (s.start == p.nEndingAngle) {
      p.bArc = 0;
    }
    p.nStartingAngle = s.start;
  };
  const auto ending = [&p, &s] {
    if (s.blank & 4U) {
      return;
    }
    if (p.nStartingAngle == p.nEndingAngle) {
      p.nStartingAngle = s.end;
    } else if (s.end == p.nStartingAngle) {
      p.bArc = 0;
    }
    p.nEndingAngle = s.end;
  };
  switch (command) {
    case 0:
      if (s.type == 0) {
        p.nStartingAngle = p.nEndingAngle;
        p.bArc = 1;
      } else {
        // Equal angles would read back as a whole ellipse, so they are opened to 0 and 270 first.
        if (p.nStartingAngle == p.nEndingAngle) {
          p.nStartingAngle = 0;
          p.nEndingAngle = kThreeQuarterTurn;
        }
        p.bArc = s.type == 1 ? 1 : 0;
      }
      break;
    case 1:
      starting();
      ending();
      break;
    default:
      p.bClockwise = s.clockwise;
      break;
  }
}

// ---- The property bar ----

hostsim::BindStatus Model::Set(int property, const hostsim::Value& value) {
  if (!IsWritable(property)) {
    return hostsim::BindStatus::kReadOnly;
  }
  switch (ValueKindOf(property)) {
    case 0:
      if (!std::holds_alternative<int>(value)) {
        return hostsim::BindStatus::kWrongType;
      }
      SetClockwise(std::get<int>(value));
      break;
    case 1: {
      double degrees;
      // An angle or limit may come as a whole number too; other types are refused before anything
      // changes or is flushed.
      if (const double* d = std::get_if<double>(&value)) {
        degrees = *d;
      } else if (const int* n = std::get_if<int>(&value)) {
        degrees = *n;
      } else {
        return hostsim::BindStatus::kWrongType;
      }
      if (property == 7 || property == 9) {
        SetAngle(property == 7, degrees);
      } else {
        SetLimit(property == 11, degrees);
      }
      break;
    }
    default:
      if (!std::holds_alternative<CString>(value)) {
        return hostsim::BindStatus::kWrongType;
      }
      SetKind(std::get<CString>(value));
      break;
  }
  Flush();
  return hostsim::BindStatus::kOk;
}

void Model::Invoke(int command) {
  RewritePrefs(command);
  Flush();
}

hostsim::Value Model::Get(int property) {
  static const wchar_t* const kKinds[] = {L"EllipseType", L"ArcType", L"PieType"};
  switch (property) {
    case 0:
      Validate();
      // Selected ellipses of different kinds give an empty string.
      return Flag(m_Source.blank, 1) ? CString() : CString(kKinds[m_Source.type]);
    case 1:
      // Without a document the answer is 0 and Validate is not called, so a dirty mark stays for
      // the next read.
      if (Active() == nullptr) {
        return 0;
      }
      Validate();
      return 1;
    case 2:
    case 3:
    case 4:
      Validate();
      return Flag(m_Source.blank, 1) ? 1 : 0;
    case 5:
      Validate();
      return m_Source.clockwise;
    case 6:
      if (Active() == nullptr) {
        return 0;
      }
      Validate();
      // A blank kind means some ellipse is an arc or a pie, whatever kind the first one has.
      return m_Source.type != 0 || Flag(m_Source.blank, 1) ? 1 : 0;
    case 7:
      Validate();
      return m_Source.start / kAngleScale;
    case 8:
      Validate();
      return Flag(m_Source.blank, 2) ? 1 : 0;
    case 9:
      Validate();
      return m_Source.end / kAngleScale;
    case 10:
      Validate();
      return Flag(m_Source.blank, 3) ? 1 : 0;
    case 11:
      Validate();
      return m_Source.min;
    case 12:
      Validate();
      return m_Source.max;
    default:
      Validate();
      return 11;
  }
}

std::size_t Model::Flush() {
  std::vector<int> queue;
  // The queue is emptied first and each mark cleared before its read, so a property announced
  // during these reads is queued for the next Flush instead of being lost.
  std::swap(queue, m_Queue);
  for (const int property : queue) {
    m_Queued[static_cast<std::size_t>(property)] = false;
    Get(property);
  }
  return queue.size();
}

void Model::RecreateSource() {
  m_Source = Source{};
  m_Queue.clear();
  m_Queued.fill(false);
  // The new data source installs its preference policy before any bar is bound to it.
  m_bBarAttached = false;
  // With the bar detached the install reaches nobody, but it leaves the policy dirty, so the first
  // Get loads the preferences.
  Install(PolicyKind::kPreference);
  m_bBarAttached = true;
}

}  // namespace test_support
