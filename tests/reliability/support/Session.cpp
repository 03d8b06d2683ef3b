// SPDX-License-Identifier: Apache-2.0
// Running operations on the module and the model side by side, comparing, and shrinking failures.
#include "Session.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseDataSourcePolicy.h>
#include <EllipseToolCore/WEllipsePreferencePolicy.h>
#include <hostsim/Calls.h>
#include <hostsim/Events.h>
#include <hostsim/Policies.h>
#include <tool/WEllipseToolCore.h>

namespace test_support {
namespace {

// Runs each operation on the real module, hosted by the simulated application, and on the model,
// then reports the first difference as text. A session resets the application, creates the data
// source and binds a property bar to it; Run executes one operation on both sides, compares the
// notifications it caused and then compares the whole visible state. RunOps plays a sequence in a
// new session and checks after teardown that nothing is left alive. Shrink replays shorter
// sequences to find a small one that still fails, and Report prints it. The application and the
// document list are shared by the process, so sessions must run one after another.
const wchar_t* const kSourceName = L"WEllipseDataSource";

hostsim::Application& App() { return hostsim::Application::Instance(); }

std::string Narrow(const CString& text) { return std::string(text.begin(), text.end()); }

// Stricter than == on doubles in one way and looser in another: 0.0 and -0.0 differ, while two
// NaNs are the same. The type counts too, so the int 1 does not match the double 1.0.
bool SameValue(const hostsim::Value& a, const hostsim::Value& b) {
  if (a.index() != b.index()) {
    return false;
  }
  if (const double* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    return (*x == y && std::signbit(*x) == std::signbit(y)) || (std::isnan(*x) && std::isnan(y));
  }
  return a == b;
}

std::string Show(const hostsim::Value& value) {
  if (const int* n = std::get_if<int>(&value)) {
    return std::to_string(*n);
  }
  if (const double* d = std::get_if<double>(&value)) {
    char buffer[40];
    // Seventeen significant digits tell any two different doubles apart, so a mismatch in the last
    // bit is still visible in the message.
    std::snprintf(buffer, sizeof buffer, "%.17g", *d);
    return buffer;
  }
  return "\"" + Narrow(std::get<CString>(value)) + "\"";
}

// Shows only the readable fields. Records that differ elsewhere can print alike, which is why
// Compare adds a note about the reserved bytes.
std::string ShowRecord(const hostsim::ObjectRecord& r) {
  std::ostringstream out;
  if (r.kind != kObjectKindEllipse) {
    out << "rectangle";
  } else {
    out << "start=" << r.ellpath.nStartAngle << " end=" << r.ellpath.nEndAngle << " pie=" << r.ellpath.bPie;
  }
  return out.str();
}

std::optional<bool> Tri(std::int32_t b) {
  // The remainder of a negative number is negative or zero in C++, so 3 is added before the second
  // remainder. For b = -1 this gives -1, then 2, hence false; b = 4 gives 1, hence true.
  switch (((b % 3) + 3) % 3) {
    case 1:
      return true;
    case 2:
      return false;
    default:
      return std::nullopt;
  }
}

const char* PolicyName(std::optional<Model::PolicyKind> kind) {
  if (!kind) {
    return "none";
  }
  return *kind == Model::PolicyKind::kSelection ? "selection" : "preference";
}

// The documents the session opened, in order; the active one is the last.
std::vector<hostsim::Document*>& Documents() {
  // This list outlives a session, so the constructor and the destructor both clear it next to the
  // application's reset; otherwise the next session would start with the pointers of the last one.
  static std::vector<hostsim::Document*> documents;
  return documents;
}

}  // namespace

void PrepareProcess() {
  // The static initializer runs the setup once per process, however many sessions are made.
  static const bool s_bPrepared = [] {
    CreateQuilCoreComponent();
    hostsim::InitPendingListeners();
    return true;
  }();
  static_cast<void>(s_bPrepared);
}

// Asks the module itself which dirty state a new policy has, so that the model starts from the
// same value. The answer is reduced to 0 or 1 and kept for later sessions.
int NewPolicyDirty() {
  static const int s_nDirty = [] {
    WEllipseDataSourcePolicy* policy = WEllipsePreferencePolicy::CreatePolicy();
    const int dirty = policy->IsDataDirty() != 0 ? 1 : 0;
    // Takes a reference and gives it up again, so that the probe holds none when it returns.
    // Compare and RunOps count the living policies, and one held here would upset both.
    policy->AddRef();
    policy->Release();
    return dirty;
  }();
  return s_nDirty;
}

Session::Session() : m_Model(NewPolicyDirty()) {
  PrepareProcess();
  // The reset comes before MakeSource because the data source is created in the application's
  // frame context.
  App().Reset();
  Documents().clear();
  MakeSource();
}

Session::~Session() {
  m_pBar.reset();
  App().Reset();
  Documents().clear();
}

// Creates the data source and a bar bound to it; used at the start and again when the source is
// recreated. Since the bar is new each time, the bindings, the observer and the reread setting
// have to be applied again. The observer captures this, so the session must stay at its address
// while the bar lives.
void Session::MakeSource() {
  IDataSource* source = App().FrameContext().CreateDataSource(kSourceName);
  m_pSource = GetEllipseDataSource(&App().FrameContext());
  m_pBar = std::make_unique<hostsim::PropertyBar>(source);
  for (const CString& name : PropertyNames()) {
    m_pBar->BindProperty(name);
  }
  for (const CString& name : CommandNames()) {
    m_pBar->BindCommand(name);
  }
  // Set after the binding, so a notification during the binding would not be recorded.
  m_pBar->SetNotifyObserver([this](const CString& name) { m_Notified.push_back(name); });
  m_pBar->SetRereadAtOnce(m_bRereadAtOnce);
  hostsim::InitPendingListeners();
}

void Session::AddNodes(std::int32_t count, std::int32_t seed) {
  if (Documents().empty()) {
    return;
  }
  hostsim::Document* doc = Documents().back();
  for (const NodeSpec& spec : NodesFor(count, seed)) {
    hostsim::Node* node = spec.bEllipse ? doc->AddEllipse(spec.nStart, spec.nEnd, spec.bPie) : doc->AddRectangle();
    // The model is given the record that the host built, not one made from the spec, so both sides
    // start with the same bytes, including those that the spec says nothing about.
    m_Model.AddNode(node->record);
  }
}

std::optional<std::string> Session::Run(const Op& op) {
  // Both lists are emptied first, so the comparison covers this operation alone. It is by order
  // and number: the same names in another order, or one name twice, count as a difference.
  m_Notified.clear();
  m_Model.ClearNotified();
  std::string mismatch;
  Execute(op, mismatch);
  if (m_Notified != m_Model.Notified()) {
    std::string real;
    std::string model;
    for (const CString& name : m_Notified) {
      real += " " + Narrow(name);
    }
    for (const CString& name : m_Model.Notified()) {
      model += " " + Narrow(name);
    }
    mismatch += "notifications differ:\n    module:" + real + "\n    model: " + model + "\n";
  }
  // The state is compared even when the notifications already differ, so one report can show both.
  mismatch += Compare();
  if (mismatch.empty()) {
    return std::nullopt;
  }
  return mismatch;
}

void Session::Execute(const Op& op, std::string& mismatch) {
  std::vector<hostsim::Document*>& docs = Documents();
  // The active document and its node count are taken before the operation changes anything.
  hostsim::Document* doc = docs.empty() ? nullptr : docs.back();
  const std::size_t size = doc != nullptr ? doc->Nodes().size() : 0;
  switch (op.kind) {
    case OpKind::kNewDocument:
      // The document must be in the list before AddNodes runs, because AddNodes adds to the last
      // one there.
      docs.push_back(App().NewDocument());
      m_Model.NewDocument();
      AddNodes(op.a, op.b);
      break;
    case OpKind::kCloseDocument: {
      const bool bReal = App().CloseActiveDocument();
      // The list follows what the host really did, while the model is asked in either case; a
      // disagreement is reported here and again by the document counts in Compare.
      if (bReal) {
        docs.pop_back();
      }
      if (bReal != m_Model.CloseDocument()) {
        mismatch += "closing a document: the host and the model disagree on whether one was open\n";
      }
      break;
    }
    case OpKind::kAddNodes:
      AddNodes(op.a, op.b);
      break;
    case OpKind::kSelect: {
      if (doc == nullptr) {
        break;
      }
      std::vector<int> numbers;
      if (op.a == 1) {
        for (std::size_t i = 0; i < size; ++i) {
          // Node numbers start at 1, positions at 0.
          numbers.push_back(static_cast<int>(i) + 1);
        }
      } else if (op.a == 0 && size > 0) {
        // Brings any position into range, going through unsigned so that negative ones work too.
        // With 10 nodes, -1 becomes 4294967295, whose remainder is 5, so node 6 is chosen. The
        // size check above keeps the divisor from being zero. Positions that meet at the same node
        // are passed on as duplicates to both sides.
        for (const std::int32_t position : op.list) {
          numbers.push_back(static_cast<int>(static_cast<std::size_t>(static_cast<std::uint32_t>(position)) % size) +
                            1);
        }
      }
      std::vector<hostsim::Node*> nodes;
      for (const int number : numbers) {
        nodes.push_back(doc->FindNode(number));
      }
      doc->Select(nodes);
      m_Model.Select(numbers);
      break;
    }
    case OpKind::kSet: {
      // Any value of a selects a property: 15 gives 15 % 14 = 1, and -1 gives 4294967295 % 14 = 3.
      const int property = static_cast<int>(static_cast<std::uint32_t>(op.a) % kPropertyCount);
      const hostsim::BindStatus real = m_pBar->Set(PropertyNames()[static_cast<std::size_t>(property)], op.value);
      const hostsim::BindStatus model = m_Model.Set(property, op.value);
      // The status of the write is compared as well as its effect, so a refused write has to be
      // refused by both sides in the same way.
      if (real != model) {
        mismatch += std::string("the bar's write gave \"") + hostsim::ToString(real) + "\", the model \"" +
                    hostsim::ToString(model) + "\"\n";
      }
      break;
    }
    case OpKind::kInvoke: {
      const int command = static_cast<int>(static_cast<std::uint32_t>(op.a) % 3);
      m_pBar->Invoke(CommandNames()[static_cast<std::size_t>(command)]);
      m_Model.Invoke(command);
      break;
    }
    case OpKind::kUndo:
    case OpKind::kRedo: {
      if (doc == nullptr) {
        // Without a document neither side is asked, so the operation does nothing.
        break;
      }
      const bool bUndo = op.kind == OpKind::kUndo;
      const bool bReal = bUndo ? doc->Undo() : doc->Redo();
      const bool bModel = bUndo ? m_Model.Undo() : m_Model.Redo();
      if (bReal != bModel) {
        mismatch += std::string(bUndo ? "undo" : "redo") + ": the host " + (bReal ? "did" : "did not") +
                    " have a step, the model " + (bModel ? "did" : "did not") + "\n";
      }
      break;
    }
    case OpKind::kVerdict: {
      hostsim::Verdicts& v = App().Overrides();
      Model::Host& h = m_Model.m_Host;
      // The remainder keeps the value below kCount, so that case is never taken and stands only to
      // complete the switch.
      switch (static_cast<Verdict>(static_cast<std::uint32_t>(op.a) % static_cast<unsigned>(Verdict::kCount))) {
        case Verdict::kPickState:
          v.pickState = h.pickState = op.b != 0;
          break;
        case Verdict::kFollowingState:
          // The host needs a state id where the model needs only a yes or no, so the two are set
          // separately.
          v.activeState = op.b != 0 ? TvoUtils::Guid(SelectionFollowingStateId) : TvoUtils::Guid();
          h.followingState = op.b != 0;
          break;
        case Verdict::kFriendly:
          v.friendly = h.friendly = Tri(op.b);
          break;
        case Verdict::kValidSelection:
          v.validSelection = h.validSelection = Tri(op.b);
          break;
        case Verdict::kSelectionType:
          v.selectionType = h.selectionType = op.b < 0 ? std::nullopt : std::optional<int>(op.b);
          break;
        case Verdict::kStateMachine:
          v.stateMachine = h.stateMachine = op.b != 0;
          break;
        case Verdict::kSelectionInfo:
          v.selectionInfo = h.selectionInfo = op.b != 0;
          break;
        case Verdict::kSelectionObject:
          v.selectionObject = h.selectionObject = op.b != 0;
          break;
        case Verdict::kCount:
          break;
      }
      break;
    }
    case OpKind::kRaise: {
      const CString& name =
          EventNames()[static_cast<std::size_t>(static_cast<std::uint32_t>(op.a)) % EventNames().size()];
      hostsim::RaiseAppEvent(name);
      m_Model.Raise(name);
      break;
    }
    case OpKind::kImmediate:
      m_pSource->SetImmediateMode(op.a != 0 ? 1 : 0);
      m_Model.m_Source.immediate = op.a != 0 ? 1 : 0;
      break;
    case OpKind::kApply:
      m_pSource->ApplyChanges();
      m_Model.ApplyIfImmediate();
      break;
    case OpKind::kPrefsAvailable:
      App().SetPreferencesAvailable(op.a != 0);
      m_Model.m_bPrefsAvailable = op.a != 0;
      break;
    case OpKind::kPrefsWrite: {
      ELLIPSEPREFS prefs{};
      // This order fixes the meaning of the list: arc, clockwise, start, end. Missing entries
      // become 0, so a list of 1, 0, 45 gives an end angle of 0; entries after the fourth are
      // ignored.
      std::int32_t* fields[] = {&prefs.bArc, &prefs.bClockwise, &prefs.nStartingAngle, &prefs.nEndingAngle};
      for (std::size_t i = 0; i < 4; ++i) {
        *fields[i] = i < op.list.size() ? op.list[i] : 0;
      }
      App().Preferences().SetEllipsePrefs(prefs);
      m_Model.m_Prefs = prefs;
      break;
    }
    case OpKind::kRereadAtOnce:
      m_bRereadAtOnce = op.a != 0;
      m_pBar->SetRereadAtOnce(m_bRereadAtOnce);
      m_Model.m_bRereadAtOnce = m_bRereadAtOnce;
      break;
    case OpKind::kEventsAtOnce:
      App().SetSelectionEventsAtOnce(op.a != 0);
      m_Model.m_bEventsAtOnce = op.a != 0;
      break;
    case OpKind::kFault: {
      if (doc == nullptr || size == 0) {
        break;
      }
      const int number = static_cast<int>(static_cast<std::size_t>(static_cast<std::uint32_t>(op.a)) % size) + 1;
      // The three bits are independent and fill the fields in order: b = 5 sets the first and the
      // third fault and leaves the second off.
      const hostsim::NodeFaults faults{(op.b & 1) != 0, (op.b & 2) != 0, (op.b & 4) != 0};
      doc->SetFaults(number, faults);
      m_Model.SetFaults(number, faults);
      break;
    }
    case OpKind::kFlush: {
      // The bar's count of properties read again must match the model's, so a missing or an extra
      // reread shows even when the values agree.
      const std::size_t real = m_pBar->Flush();
      const std::size_t model = m_Model.Flush();
      if (real != model) {
        mismatch +=
            "the bar re-read " + std::to_string(real) + " properties, the model " + std::to_string(model) + "\n";
      }
      break;
    }
    case OpKind::kObserve:
      for (std::size_t i = 0; i < PropertyNames().size(); ++i) {
        // Starts from a failing status, so a read that leaves it untouched is reported and not
        // taken for a success.
        hostsim::BindStatus status = hostsim::BindStatus::kNotBound;
        const hostsim::Value real = m_pBar->Get(PropertyNames()[i], &status);
        const hostsim::Value model = m_Model.Get(static_cast<int>(i));
        if (status != hostsim::BindStatus::kOk || !SameValue(real, model)) {
          mismatch += Narrow(PropertyNames()[i]) + " reads " + Show(real) + " (" + hostsim::ToString(status) +
                      "), the model says " + Show(model) + "\n";
        }
      }
      break;
    case OpKind::kRecreateSource:
      // The source is destroyed while the bar is still there; then the bar goes and MakeSource
      // replaces both. It also renews m_pSource, which would otherwise point to the destroyed
      // source.
      App().FrameContext().DestroyDataSource(kSourceName);
      m_pBar.reset();
      MakeSource();
      m_Model.RecreateSource();
      break;
    case OpKind::kCount:
      break;
  }
}

// Collects the differences as text; an empty result means that both sides agree. Where a count
// differs, the entries under it are skipped, because they are matched by index and the model's
// side could be too short.
std::string Session::Compare() const {
  std::ostringstream out;
  const std::vector<hostsim::Document*>& docs = Documents();
  if (docs.size() != m_Model.m_Docs.size() || App().DocumentCount() != docs.size()) {
    out << "documents open: host " << App().DocumentCount() << ", model " << m_Model.m_Docs.size() << "\n";
    return out.str();
  }
  for (std::size_t d = 0; d < docs.size(); ++d) {
    const hostsim::Document& doc = *docs[d];
    const Model::Doc& model = m_Model.m_Docs[d];
    const std::vector<hostsim::Node*>& nodes = doc.Nodes();
    if (nodes.size() != model.nodes.size()) {
      out << "document " << d + 1 << ": " << nodes.size() << " nodes, the model has " << model.nodes.size() << "\n";
      continue;
    }
    int shown = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      // Compares all bytes of the record, not only the named fields, so a change to the reserved
      // part is found too. A node's number must also be its position plus one, which the selection
      // by number relies on.
      if (nodes[i]->number != static_cast<int>(i) + 1 ||
          std::memcmp(&nodes[i]->record, &model.nodes[i], sizeof(hostsim::ObjectRecord)) != 0) {
        // Prints at most four nodes per document, so that a difference across thousands of nodes
        // stays readable.
        if (shown++ < 4) {
          out << "document " << d + 1 << " node " << i + 1 << ": " << ShowRecord(nodes[i]->record) << ", the model "
              << ShowRecord(model.nodes[i])
              << (std::memcmp(&nodes[i]->record.ellpath.reserved, &model.nodes[i].ellpath.reserved,
                              sizeof(ELLPATH::reserved)) != 0
                      ? " (bytes 0 to 7 differ)"
                      : "")
              << "\n";
        }
      }
    }
    std::vector<int> selection;
    for (const hostsim::Node* node : doc.Selection()) {
      selection.push_back(node->number);
    }
    if (selection != model.selection) {
      out << "document " << d + 1 << ": the selection differs from the model's\n";
    }
    if (doc.UndoCount() != model.undo.size() || doc.RedoCount() != model.redo.size()) {
      out << "document " << d + 1 << ": undo " << doc.UndoCount() << " redo " << doc.RedoCount() << ", the model undo "
          << model.undo.size() << " redo " << model.redo.size() << "\n";
    }
    // Between operations no change bracket may remain open, whatever the model says.
    if (doc.BracketDepth() != 0) {
      out << "document " << d + 1 << ": a change bracket is still open (depth " << doc.BracketDepth() << ")\n";
    }
  }

  const ELLIPSEPREFS prefs = App().Preferences().GetEllipsePrefs();
  const ELLIPSEPREFS& modelPrefs = m_Model.m_Prefs;
  if (std::memcmp(&prefs, &modelPrefs, sizeof prefs) != 0) {
    out << "preferences arc=" << prefs.bArc << " clockwise=" << prefs.bClockwise << " start=" << prefs.nStartingAngle
        << " end=" << prefs.nEndingAngle << ", the model arc=" << modelPrefs.bArc
        << " clockwise=" << modelPrefs.bClockwise << " start=" << modelPrefs.nStartingAngle
        << " end=" << modelPrefs.nEndingAngle << "\n";
  }

  const Model::Source& s = m_Model.m_Source;
  WEllipseDataSourcePolicy* policy = m_pSource->GetDataSourcePolicy();
  std::optional<Model::PolicyKind> kind;
  if (policy != nullptr) {
    kind = policy->GetPolicyType() == ePolicySelection ? Model::PolicyKind::kSelection : Model::PolicyKind::kPreference;
  }
  const std::optional<Model::PolicyKind> modelKind =
      s.policy ? std::optional<Model::PolicyKind>(s.policy->kind) : std::nullopt;
  // The order of the tests matters: s.policy is read only when the kinds are equal and the module
  // has a policy, and then the model has one as well.
  if (kind != modelKind || (policy != nullptr && (policy->IsDataDirty() != 0) != (s.policy->dirty != 0))) {
    out << "policy " << PolicyName(kind) << (policy != nullptr && policy->IsDataDirty() != 0 ? " (dirty)" : "")
        << ", the model " << PolicyName(modelKind) << (s.policy && s.policy->dirty != 0 ? " (dirty)" : "") << "\n";
  }
  unsigned changed = 0;
  unsigned blank = 0;
  for (unsigned char n = 1; n <= 6; ++n) {
    // Flags are numbered from 1 and flag n goes to bit n - 1, so flags 1 and 3 set give 1 + 4 = 5.
    // The model keeps its flags in the same form.
    changed |= m_pSource->GetChangedDataFlags()->IsFlagSet(n) != 0 ? 1U << (n - 1) : 0U;
  }
  for (unsigned char n = 1; n <= 3; ++n) {
    blank |= m_pSource->GetBlankDataFlags()->IsFlagSet(n) != 0 ? 1U << (n - 1) : 0U;
  }
  if (changed != s.changed || blank != s.blank) {
    out << "flags changed=" << changed << " blank=" << blank << ", the model changed=" << s.changed
        << " blank=" << s.blank << "\n";
  }
  if (m_pSource->m_bImmediateMode != s.immediate) {
    out << "immediate mode " << m_pSource->m_bImmediateMode << ", the model " << s.immediate << "\n";
  }

  const hostsim::Ledger& live = hostsim::Live();
  // The ledger counts living objects, so this finds a policy that was replaced but not released,
  // which the data source no longer shows.
  if (live.policies != (s.policy ? 1 : 0) || hostsim::HeldPolicies().size() != (s.policy ? 1U : 0U)) {
    out << "policies alive: " << live.policies << ", the model holds " << (s.policy ? 1 : 0) << "\n";
  }
  if (live.nodes != m_Model.LiveNodes()) {
    out << "nodes alive: " << live.nodes << ", the model's documents and undo steps hold " << m_Model.LiveNodes()
        << "\n";
  }
  // There must be exactly one, also after a recreation; two would mean that the old source
  // survived.
  if (live.dataSources != 1) {
    out << "data sources alive: " << live.dataSources << "\n";
  }
  return out.str();
}

std::optional<Failure> RunOps(const std::vector<Op>& ops) {
  {
    // The inner block ends the session before the ledger is read below; inside it, the session's
    // own objects would still be counted.
    Session session;
    for (std::size_t i = 0; i < ops.size(); ++i) {
      if (std::optional<std::string> what = session.Run(ops[i])) {
        // Stops at the first difference, since later ones may only follow from it. The step is the
        // operation's index from 0; a failure after teardown uses ops.size() instead.
        return Failure{i, *what};
      }
    }
  }
  const hostsim::Ledger& live = hostsim::Live();
  if (live.policies != 0 || live.dataSources != 0 || live.nodes != 0) {
    return Failure{ops.size(), "after teardown: " + std::to_string(live.policies) + " policies, " +
                                   std::to_string(live.dataSources) + " data sources and " +
                                   std::to_string(live.nodes) + " nodes are still alive\n"};
  }
  return std::nullopt;
}

// Expects a sequence that fails already and does not check it. A candidate replaces the sequence
// only after failing itself, so the result fails too, though perhaps with another mismatch. The
// runs parameter limits how many candidates are tried; without a stillFails function, RunOps
// decides.
std::vector<Op> Shrink(std::vector<Op> ops, std::size_t runs,
                       const std::function<bool(const std::vector<Op>&)>& stillFails) {
  const auto fails = [&stillFails](const std::vector<Op>& candidate) {
    return stillFails ? stillFails(candidate) : RunOps(candidate).has_value();
  };
  // Delta debugging: drop ever smaller chunks while the sequence still fails.
  std::size_t parts = 2;
  while (ops.size() >= 2 && runs > 0) {
    // Rounded up, so the chunks cover the whole sequence: 5 operations in 2 parts give a chunk of
    // 3, and the pieces are 3 and 2 long. The std::min below keeps the shorter last piece inside
    // the sequence.
    const std::size_t chunk = (ops.size() + parts - 1) / parts;
    bool bReduced = false;
    for (std::size_t begin = 0; begin < ops.size() && runs > 0; begin += chunk) {
      std::vector<Op> candidate(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(begin));
      candidate.insert(candidate.end(), ops.begin() + static_cast<std::ptrdiff_t>(std::min(begin + chunk, ops.size())),
                       ops.end());
      --runs;
      if (fails(candidate)) {
        ops = std::move(candidate);
        parts = std::max<std::size_t>(parts - 1, 2);
        bReduced = true;
        // The sequence has just been replaced, so begin and chunk no longer fit it; the outer loop
        // works them out again.
        break;
      }
    }
    if (!bReduced) {
      // Chunks of one were the finest cut, so there is nothing smaller to try.
      if (chunk == 1) {
        break;
      }
      // Halves the chunks, roughly: 8 operations that cannot be reduced are tried in chunks of 4,
      // 2 and 1. The limit keeps the number of parts from exceeding the number of operations.
      parts = std::min(parts * 2, ops.size());
    }
  }
  return ops;
}

// The failure must come from running the shortest sequence, not the original, because its step is
// printed as a position in the list shown here. Steps count from 0 and the text from 1, hence the
// + 1.
std::string Report(std::uint64_t seed, const std::vector<Op>& original, const std::vector<Op>& shortest,
                   const Failure& failure) {
  std::ostringstream out;
  out << "seed " << seed << " (rerun with ETC_SEED=" << seed << " ETC_SEQUENCES=1): the module and the model differ\n"
      << "shortest failing sequence found: " << shortest.size() << " of " << original.size() << " operations\n"
      << ToString(shortest) << "after operation " << failure.step + 1 << ":\n"
      << failure.what;
  return out.str();
}

}  // namespace test_support
