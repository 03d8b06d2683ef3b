// The shell's commands, run against the stand-in application and the module's property bar.
#include "Session.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <typeinfo>

#include <BaseToolCore/DataSourcePolicy.h>
#include <BaseToolCore/ToolDataSource.h>
#include <hostsim/Application.h>
#include <hostsim/Events.h>
#include <hostsim/Policies.h>

#include "PrefsStore.h"
#include "Properties.h"
#include "SvgRender.h"

namespace shell {
namespace {

using Error = std::optional<std::string>;

constexpr GUID kSelectionFollowingStateId{0x5F85CCC1, 0x041C, 0x11D4, {0xB3, 0x2E, 0x00, 0xA0, 0xC9, 0xE8, 0xA8, 0x37}};

// Nodes added without a place go in a row, one slot per node already in the document.
constexpr double kRowStart = 0;
constexpr double kRowStep = 110;
constexpr hostsim::Geometry kDefaultGeometry{};

// A host knows a policy by its run-time class, which the module exports under its own name;
// anything else it does not know (-1).
int PolicyTypeOf(WBaseDataSourcePolicy* policy) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(*policy).name(), nullptr, nullptr, &status), std::free);
  const std::string_view name = status == 0 && demangled ? demangled.get() : typeid(*policy).name();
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

const char* PolicyName(int type) {
  switch (type) {
    case 0:
      return "selection";
    case 1:
      return "preference";
    case 2:
      return "object";
    default:
      return nullptr;
  }
}

std::string_view Trim(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r\v\f");
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = line.find_last_not_of(" \t\r\v\f");
  return line.substr(first, last - first + 1);
}

}  // namespace

/// Runs one parsed command; each overload returns why it failed, or nothing.
struct Session::Runner {
  Session& session;

  hostsim::Application& App() const { return hostsim::Application::Instance(); }
  hostsim::PropertyBar& Bar() const { return *session.m_Host.Bar(); }
  std::ostream& Out() const { return session.m_Out; }

  Error ActiveDocument(hostsim::Document** doc) const {
    *doc = App().ActiveDocument();
    if (*doc == nullptr) {
      return "no active document (new opens one)";
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Nothing&) const { return std::nullopt; }

  Error operator()(const cmd::New&) const {
    hostsim::Document* doc = App().NewDocument();
    Out() << "document " << doc->Number() << "\n";
    return std::nullopt;
  }

  Error operator()(const cmd::Close&) const {
    if (!App().CloseActiveDocument()) {
      return "no active document to close";
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Add& add) const {
    hostsim::Document* doc = nullptr;
    if (Error error = ActiveDocument(&doc)) {
      return error;
    }
    hostsim::Geometry geometry = kDefaultGeometry;
    if (add.at) {
      geometry.cx = add.at->x;
      geometry.cy = add.at->y;
      if (add.at->width) {
        geometry.rx = *add.at->width / 2;
        geometry.ry = *add.at->height / 2;
      }
    } else {
      geometry.cx = kRowStart + kRowStep * static_cast<double>(doc->Nodes().size());
      geometry.cy = 0;
    }
    hostsim::Node* node = nullptr;
    switch (add.kind) {
      case ShapeKind::kRect:
        node = doc->AddRectangle(geometry);
        break;
      case ShapeKind::kEllipse:
        node = doc->AddEllipse(0, 0, false, geometry);
        break;
      case ShapeKind::kArc:
      case ShapeKind::kPie:
        node = doc->AddEllipse(add.start, add.end, add.kind == ShapeKind::kPie, geometry);
        break;
    }
    Out() << "node " << node->number << "\n";
    return std::nullopt;
  }

  Error operator()(const cmd::Nodes&) const {
    hostsim::Document* doc = nullptr;
    if (Error error = ActiveDocument(&doc)) {
      return error;
    }
    for (const hostsim::Node* node : doc->Nodes()) {
      if (node->IsEllipse()) {
        const ELLPATH& path = node->record.ellpath;
        Out() << node->number << " ellipse start=" << path.nStartAngle << " end=" << path.nEndAngle
              << " pie=" << path.bPie << "\n";
      } else {
        Out() << node->number << " rect\n";
      }
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Select& select) const {
    hostsim::Document* doc = nullptr;
    if (Error error = ActiveDocument(&doc)) {
      return error;
    }
    std::vector<hostsim::Node*> nodes;
    switch (select.mode) {
      case cmd::Select::Mode::kAll:
        nodes = doc->Nodes();
        break;
      case cmd::Select::Mode::kNone:
        break;
      case cmd::Select::Mode::kList:
        for (int number : select.numbers) {
          hostsim::Node* node = doc->FindNode(number);
          if (node == nullptr) {
            return "document " + std::to_string(doc->Number()) + " has no node " + std::to_string(number);
          }
          nodes.push_back(node);
        }
        break;
    }
    doc->Select(std::move(nodes));
    return std::nullopt;
  }

  Error operator()(const cmd::Tool& tool) const {
    hostsim::Verdicts& verdicts = App().Overrides();
    switch (tool.state) {
      case ToolState::kPick:
        verdicts.pickState = true;
        verdicts.activeState = TvoUtils::Guid{};
        break;
      case ToolState::kFollowing:
        verdicts.pickState = false;
        verdicts.activeState = TvoUtils::Guid{kSelectionFollowingStateId};
        break;
      case ToolState::kOther:
        verdicts.pickState = false;
        verdicts.activeState = TvoUtils::Guid{};
        break;
    }
    return std::nullopt;
  }

  Error operator()(const cmd::HostFriendly& host) const {
    App().Overrides().friendly = host.on;
    return std::nullopt;
  }

  Error operator()(const cmd::HostValid& host) const {
    App().Overrides().validSelection = host.value;
    return std::nullopt;
  }

  Error operator()(const cmd::HostSelectionType& host) const {
    App().Overrides().selectionType = host.value;
    return std::nullopt;
  }

  Error Print(std::string_view name) const {
    hostsim::BindStatus status = hostsim::BindStatus::kOk;
    const hostsim::Value value = Bar().Get(Widen(name), &status);
    if (status != hostsim::BindStatus::kOk) {
      return "cannot read " + std::string(name) + ": " + hostsim::ToString(status);
    }
    Out() << name << " = " << FormatValue(value) << "\n";
    return std::nullopt;
  }

  Error operator()(const cmd::Get& get) const { return Print(get.name); }

  Error operator()(const cmd::Set& set) const {
    const hostsim::BindStatus status = Bar().Set(Widen(set.name), set.value);
    if (status == hostsim::BindStatus::kReadOnly) {
      return set.name + " has no setter";
    }
    if (status != hostsim::BindStatus::kOk) {
      return "cannot write " + set.name + ": " + hostsim::ToString(status);
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Do& command) const {
    const hostsim::BindStatus status = Bar().Invoke(Widen(command.name));
    if (status != hostsim::BindStatus::kOk) {
      return "cannot invoke " + command.name + ": " + hostsim::ToString(status);
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Bar&) const {
    for (const PropertySpec& spec : kProperties) {
      if (Error error = Print(spec.name)) {
        return error;
      }
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Prefs&) const {
    const ELLIPSEPREFS prefs = App().Preferences().GetEllipsePrefs();
    Out() << "prefs arc=" << prefs.bArc << " clockwise=" << prefs.bClockwise << " start=" << prefs.nStartingAngle
          << " end=" << prefs.nEndingAngle << "\n";
    return std::nullopt;
  }

  Error operator()(const cmd::PrefsSet& set) const {
    WPrefsApp& preferences = App().Preferences();
    ELLIPSEPREFS prefs = preferences.GetEllipsePrefs();
    prefs.bArc = set.arc.value_or(prefs.bArc);
    prefs.bClockwise = set.clockwise.value_or(prefs.bClockwise);
    prefs.nStartingAngle = set.start.value_or(prefs.nStartingAngle);
    prefs.nEndingAngle = set.end.value_or(prefs.nEndingAngle);
    preferences.SetEllipsePrefs(prefs);
    return std::nullopt;
  }

  Error operator()(const cmd::Undo&) const {
    hostsim::Document* doc = nullptr;
    if (Error error = ActiveDocument(&doc)) {
      return error;
    }
    if (!doc->Undo()) {
      Out() << "nothing to undo\n";
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Redo&) const {
    hostsim::Document* doc = nullptr;
    if (Error error = ActiveDocument(&doc)) {
      return error;
    }
    if (!doc->Redo()) {
      Out() << "nothing to redo\n";
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Immediate& immediate) const {
    auto* source = dynamic_cast<WBaseDataSource*>(session.m_Host.Source());
    if (source == nullptr) {
      return std::string("the data source is not a tool data source");
    }
    source->SetImmediateMode(immediate.on ? 1 : 0);
    return std::nullopt;
  }

  Error operator()(const cmd::Policy&) const {
    const std::vector<WBaseDataSourcePolicy*> held = hostsim::HeldPolicies();
    if (held.empty()) {
      Out() << "policy none\n";
      return std::nullopt;
    }
    // One data source holds one policy; should anything else hold one too, the newest is the source's.
    const int type = PolicyTypeOf(held.back());
    if (const char* name = PolicyName(type)) {
      Out() << "policy " << name << "\n";
    } else {
      Out() << "policy unknown (" << type << ")\n";
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Watch& watch) const {
    session.m_bWatch = watch.on;
    session.InstallWatch();
    return std::nullopt;
  }

  Error operator()(const cmd::Event& event) const {
    hostsim::RaiseAppEvent(Widen(event.name));
    return std::nullopt;
  }

  Error operator()(const cmd::Render& render) const {
    hostsim::Document* doc = nullptr;
    if (Error error = ActiveDocument(&doc)) {
      return error;
    }
    RenderScene scene;
    scene.documentNumber = doc->Number();
    const std::vector<hostsim::Node*>& selection = doc->Selection();
    for (const hostsim::Node* node : doc->Nodes()) {
      RenderItem item;
      item.number = node->number;
      item.ellipse = node->IsEllipse();
      item.cx = node->record.geometry.cx;
      item.cy = node->record.geometry.cy;
      item.rx = node->record.geometry.rx;
      item.ry = node->record.geometry.ry;
      item.start = node->record.ellpath.nStartAngle;
      item.end = node->record.ellpath.nEndAngle;
      item.pie = node->record.ellpath.bPie != 0;
      item.selected = std::find(selection.begin(), selection.end(), node) != selection.end();
      scene.items.push_back(item);
    }
    std::ofstream file(render.path, std::ios::binary | std::ios::trunc);
    if (file) {
      file << RenderSvg(scene);
      file.close();
    }
    if (!file) {
      return "cannot write " + render.path;
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Reload&) const {
    Error problem = session.m_Host.Unload();
    if (Error loadProblem = session.m_Host.Load(session.m_Options.modulePath)) {
      session.m_bFatal = true;
      session.m_bFinished = true;
      return loadProblem;
    }
    session.InstallWatch();
    return problem;
  }

  Error operator()(const cmd::Help&) const {
    Out() << HelpText();
    return std::nullopt;
  }

  Error operator()(const cmd::Quit&) const {
    session.m_bFinished = true;
    return std::nullopt;
  }
};

Session::Session(SessionOptions options, std::ostream& out, std::ostream& err)
    : m_Options(std::move(options)), m_Out(out), m_Err(err) {}

Session::~Session() {
  m_Host.Unload();
  hostsim::Application::Instance().SetPreferencesObserver(nullptr);
}

bool Session::Start() {
  hostsim::Application& app = hostsim::Application::Instance();
  if (m_Options.prefsPath) {
    const PrefsLoad load = LoadPrefs(*m_Options.prefsPath, hostsim::Application::DefaultEllipsePrefs());
    if (!load.message.empty()) {
      m_Err << "warning: " << load.message << "\n";
    }
    app.Preferences().SetEllipsePrefs(load.prefs);
    app.SetPreferencesObserver([this](const ELLIPSEPREFS& prefs) {
      if (std::optional<std::string> problem = SavePrefs(*m_Options.prefsPath, prefs)) {
        m_SaveError = "cannot save the preferences: " + *problem;
      }
    });
  } else {
    m_Err << "warning: neither XDG_CONFIG_HOME nor HOME is set and no --prefs was given; the preferences "
             "will not be saved\n";
  }
  if (std::optional<std::string> problem = m_Host.Load(m_Options.modulePath)) {
    m_Err << "error: " << problem.value() << "\n";
    return false;
  }
  return true;
}

bool Session::Stop() {
  if (std::optional<std::string> problem = m_Host.Unload()) {
    m_Err << "error: " << problem.value() << "\n";
    return false;
  }
  return true;
}

void Session::InstallWatch() {
  hostsim::PropertyBar* bar = m_Host.Bar();
  if (bar == nullptr) {
    return;
  }
  if (m_bWatch) {
    bar->SetNotifyObserver([this](const CString& name) { m_Out << "notify " << Narrow(name) << "\n"; });
  } else {
    bar->SetNotifyObserver(nullptr);
  }
}

bool Session::RunLine(std::string_view line, int lineNumber) {
  if (m_Options.echo) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty()) {
      m_Out << "\n";
    } else if (trimmed.starts_with("#!")) {
      // Directives for the test driver are not part of the story.
    } else if (trimmed.front() == '#') {
      m_Out << trimmed << "\n";
    } else {
      m_Out << "> " << trimmed << "\n";
    }
  }
  std::variant<Command, ParseError> parsed = ParseLine(line);
  Error error;
  if (const ParseError* parseError = std::get_if<ParseError>(&parsed)) {
    error = parseError->message;
  } else {
    error = std::visit(Runner{*this}, std::get<Command>(parsed));
    // The bar re-reads what the data source notified once the host operation is over.
    if (hostsim::PropertyBar* bar = m_Host.Bar()) {
      bar->Flush();
    }
  }
  if (!error && m_SaveError) {
    error = std::move(m_SaveError);
  }
  m_SaveError.reset();
  if (error) {
    m_Out.flush();
    m_Err << "error: line " << lineNumber << ": " << *error << "\n";
    m_bAnyFailed = true;
    return false;
  }
  return true;
}

}  // namespace shell
