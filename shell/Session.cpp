// The shell's commands, run against the stand-in application and the module's property bar.
#include "Session.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <unordered_set>

#include <BaseToolCore/DataSourcePolicy.h>
#include <BaseToolCore/ToolDataSource.h>
#include <hostsim/Application.h>
#include <hostsim/Events.h>
#include <hostsim/Policies.h>

#include "OutputFile.h"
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

using Json = nlohmann::ordered_json;

constexpr double kMillionths = 1e6;

double Degrees(std::int32_t millionths) { return static_cast<double>(millionths) / kMillionths; }

bool SamePrefs(const ELLIPSEPREFS& a, const ELLIPSEPREFS& b) {
  return a.bArc == b.bArc && a.bClockwise == b.bClockwise && a.nStartingAngle == b.nStartingAngle &&
         a.nEndingAngle == b.nEndingAngle;
}

// The kind a record reads as: the pie flag wins in an object, equal angles in the preferences.
const char* KindOf(const ELLPATH& path) {
  return path.bPie != 0 ? "pie" : path.nStartAngle != path.nEndAngle ? "arc" : "ellipse";
}
const char* KindOf(const ELLIPSEPREFS& prefs) {
  return prefs.nStartingAngle == prefs.nEndingAngle ? "ellipse" : prefs.bArc != 0 ? "arc" : "pie";
}

// An object as the tool draws it from the defaults: the tool's angles mirrored into the object's,
// a clockwise default first turned round, since an object has no direction.
ELLPATH FromDefaults(const ELLIPSEPREFS& prefs) {
  ELLPATH path{};
  std::int32_t start = prefs.nStartingAngle;
  std::int32_t end = prefs.nEndingAngle;
  if (start == end) {
    path.nStartAngle = path.nEndAngle = MirrorAngle(start);
    return path;
  }
  if (prefs.bClockwise != 0) {
    std::swap(start, end);
  }
  path.nStartAngle = MirrorAngle(end);
  path.nEndAngle = MirrorAngle(start);
  path.bPie = prefs.bArc != 0 ? 0 : 1;
  return path;
}

Json ToJson(const hostsim::Value& value) {
  if (const int* i = std::get_if<int>(&value)) {
    return *i;
  }
  if (const double* d = std::get_if<double>(&value)) {
    return *d;
  }
  return Narrow(std::get<CString>(value));
}

// The error of a failed write of `path`, with the system's reason.
std::optional<std::string> WriteWholeFile(const std::string& path, const std::string& text) {
  std::string refusal;
  const int fd = OpenRegularForWriting(path, &refusal);
  if (fd < 0) {
    return refusal;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      return "cannot write " + path + ": " + std::strerror(error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    return "cannot write " + path + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace

/// Runs one parsed command; each overload returns why it failed, or nothing.
struct Session::Runner {
  Session& session;

  hostsim::Application& App() const { return hostsim::Application::Instance(); }
  hostsim::PropertyBar& Bar() const { return *session.m_Host.Bar(); }
  Output& Print() const { return session.m_Output; }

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
    Print().Result("document " + std::to_string(doc->Number()), Json{{"document", doc->Number()}});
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
      case ShapeKind::kTool: {
        const ELLPATH path = FromDefaults(App().Preferences().GetEllipsePrefs());
        node = doc->AddEllipse(path.nStartAngle, path.nEndAngle, path.bPie != 0, geometry);
        break;
      }
    }
    Print().Result("node " + std::to_string(node->number), Json{{"node", node->number}});
    return std::nullopt;
  }

  static std::string Geometry(const hostsim::Geometry& g) {
    return "centre " + FormatDouble(g.cx) + " " + FormatDouble(g.cy) + ", size " + FormatDouble(2 * g.rx) + " " +
           FormatDouble(2 * g.ry);
  }

  Error operator()(const cmd::Nodes&) const {
    hostsim::Document* doc = nullptr;
    if (Error error = ActiveDocument(&doc)) {
      return error;
    }
    for (const hostsim::Node* node : doc->Nodes()) {
      const hostsim::Geometry& g = node->record.geometry;
      Json object{{"node", node->number}};
      std::string text = std::to_string(node->number) + " ";
      if (node->IsEllipse()) {
        const ELLPATH& path = node->record.ellpath;
        const char* kind = KindOf(path);
        // The bar's starting angle is the mirror of the object's end, its ending angle that of the start.
        const double barStart = Degrees(MirrorAngle(path.nEndAngle));
        const double barEnd = Degrees(MirrorAngle(path.nStartAngle));
        text += std::string(kind) + " start=" + std::to_string(path.nStartAngle) + " end=" +
                std::to_string(path.nEndAngle) + " pie=" + std::to_string(path.bPie) + ": object " +
                FormatDouble(Degrees(path.nStartAngle)) + " to " + FormatDouble(Degrees(path.nEndAngle)) + ", bar " +
                FormatDouble(barStart) + " to " + FormatDouble(barEnd) + " degrees; " + Geometry(g);
        object["kind"] = kind;
        object["start"] = path.nStartAngle;
        object["end"] = path.nEndAngle;
        object["pie"] = path.bPie;
        object["object"] = Json{{"start", Degrees(path.nStartAngle)}, {"end", Degrees(path.nEndAngle)}};
        object["bar"] = Json{{"start", barStart}, {"end", barEnd}};
      } else {
        text += "rect: " + Geometry(g);
        object["kind"] = "rect";
      }
      object["centre"] = Json::array({g.cx, g.cy});
      object["size"] = Json::array({2 * g.rx, 2 * g.ry});
      Print().Result(text, object);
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
        nodes.reserve(select.numbers.size());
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

  Error Read(std::string_view name, hostsim::Value* value) const {
    hostsim::BindStatus status = hostsim::BindStatus::kOk;
    *value = Bar().Get(Widen(name), &status);
    if (status != hostsim::BindStatus::kOk) {
      return "cannot read " + std::string(name) + ": " + hostsim::ToString(status);
    }
    return std::nullopt;
  }

  Error Show(std::string_view name) const {
    hostsim::Value value;
    if (Error error = Read(name, &value)) {
      return error;
    }
    Print().Result(std::string(name) + " = " + FormatValue(value),
                   Json{{"property", std::string(name)}, {"value", ToJson(value)}});
    return std::nullopt;
  }

  Error operator()(const cmd::Get& get) const { return Show(get.name); }

  // Why a value read back after a write differs from the one written, when the shell can tell.
  std::string Why(const cmd::Set& set, const hostsim::Value& back) const {
    if (set.name == "ClockwiseChecked") {
      return "an object has no direction, so the tool exchanged its two angles instead";
    }
    const double* written = std::get_if<double>(&set.value);
    const double* read = std::get_if<double>(&back);
    if ((set.name != "StartingAngle" && set.name != "EndingAngle") || written == nullptr || read == nullptr) {
      return "";
    }
    hostsim::Value low;
    hostsim::Value high;
    if (!Read("MinStartingEndingAngle", &low) && !Read("MaxStartingEndingAngle", &high)) {
      const double* min = std::get_if<double>(&low);
      const double* max = std::get_if<double>(&high);
      // A clamped angle may then be turned into one turn by the objects, 360 becoming 0.
      const auto clamped = [&](const char* which, double limit) {
        return std::string("clamped to the ") + which + " " + FormatDouble(limit) +
               (*read == limit ? "" : ", which the objects keep within one turn");
      };
      if (min != nullptr && *written < *min) {
        return clamped("lower limit MinStartingEndingAngle", *min);
      }
      if (max != nullptr && *written > *max) {
        return clamped("upper limit MaxStartingEndingAngle", *max);
      }
    }
    if (std::fabs(*read - *written) <= 0.5 / kMillionths) {
      return "rounded to a millionth of a degree";
    }
    const double turns = (*read - *written) / 360.0;
    if (std::fabs(turns - std::round(turns)) < 1e-9) {
      return "objects keep their angles within one turn";
    }
    return "";
  }

  Error operator()(const cmd::Set& set) const {
    // An angle can change the kind too (equal angles make a whole ellipse); the bar shows the
    // kind anyway, so reading it first changes nothing.
    const bool angle = set.name == "StartingAngle" || set.name == "EndingAngle";
    hostsim::Value kindBefore;
    if (angle && Read("ActiveEllipseType", &kindBefore)) {
      kindBefore = hostsim::Value{};
    }
    const hostsim::BindStatus status = Bar().Set(Widen(set.name), set.value);
    if (status == hostsim::BindStatus::kReadOnly) {
      return set.name + " has no setter";
    }
    if (status != hostsim::BindStatus::kOk) {
      return "cannot write " + set.name + ": " + hostsim::ToString(status);
    }
    // The data source clamps and turns values without a word; reading back tells the user.
    hostsim::Value back;
    if (Error error = Read(set.name, &back)) {
      return error;
    }
    hostsim::Value written = set.value;
    if (const int* i = std::get_if<int>(&written); i != nullptr && std::holds_alternative<double>(back)) {
      written = static_cast<double>(*i);
    }
    if (back != written) {
      const std::string why = Why(set, back);
      session.Report("note", set.name + " reads " + FormatValue(back) + ", not " + FormatValue(written) +
                                 (why.empty() ? "" : ": " + why),
                     session.m_nLine);
    }
    hostsim::Value kindAfter;
    if (angle && std::holds_alternative<CString>(kindBefore) && !Read("ActiveEllipseType", &kindAfter) &&
        kindAfter != kindBefore) {
      session.Report("note", "ActiveEllipseType reads " + FormatValue(kindAfter) + ", not " +
                                 FormatValue(kindBefore) + " as before",
                     session.m_nLine);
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
      if (Error error = Show(spec.name)) {
        return error;
      }
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Prefs&) const {
    const ELLIPSEPREFS prefs = App().Preferences().GetEllipsePrefs();
    const char* kind = KindOf(prefs);
    std::string text = "prefs arc=" + std::to_string(prefs.bArc) + " clockwise=" + std::to_string(prefs.bClockwise) +
                       " start=" + std::to_string(prefs.nStartingAngle) + " end=" + std::to_string(prefs.nEndingAngle) +
                       ": " + kind + ", bar " + FormatDouble(Degrees(prefs.nStartingAngle)) + " to " +
                       FormatDouble(Degrees(prefs.nEndingAngle)) + " degrees" +
                       (prefs.bClockwise != 0 ? ", clockwise" : ", counter-clockwise");
    Json object{{"prefs", Json{{"arc", prefs.bArc},
                               {"clockwise", prefs.bClockwise},
                               {"start", prefs.nStartingAngle},
                               {"end", prefs.nEndingAngle}}},
                {"kind", kind},
                {"bar", Json{{"start", Degrees(prefs.nStartingAngle)}, {"end", Degrees(prefs.nEndingAngle)}}}};
    Print().Result(text, object);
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

  Error operator()(const cmd::PrefsReset&) const {
    App().Preferences().SetEllipsePrefs(hostsim::Application::DefaultEllipsePrefs());
    return std::nullopt;
  }

  Error operator()(const cmd::Undo&) const {
    hostsim::Document* doc = nullptr;
    if (Error error = ActiveDocument(&doc)) {
      return error;
    }
    if (!doc->Undo()) {
      Print().Result("nothing to undo", Json{{"message", "nothing to undo"}});
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Redo&) const {
    hostsim::Document* doc = nullptr;
    if (Error error = ActiveDocument(&doc)) {
      return error;
    }
    if (!doc->Redo()) {
      Print().Result("nothing to redo", Json{{"message", "nothing to redo"}});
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

  Error operator()(const cmd::Apply&) const { return session.m_Host.ApplyChanges(); }

  Error operator()(const cmd::Policy&) const {
    const std::vector<WBaseDataSourcePolicy*> held = hostsim::HeldPolicies();
    if (held.empty()) {
      Print().Result("policy none", Json{{"policy", "none"}});
      return std::nullopt;
    }
    // One data source holds one policy; should anything else hold one too, the newest is the source's.
    const int type = PolicyTypeOf(held.back());
    if (const char* name = PolicyName(type)) {
      Print().Result(std::string("policy ") + name, Json{{"policy", name}});
    } else {
      Print().Result("policy unknown (" + std::to_string(type) + ")", Json{{"policy", "unknown"}, {"type", type}});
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
    const RenderScene scene = SceneOf(*doc);
    const std::optional<std::string> svg = RenderSvg(scene);
    if (!svg) {
      return "cannot draw document " + std::to_string(doc->Number()) +
             ": its nodes lie too far apart for the picture's coordinates";
    }
    return WriteWholeFile(render.path, *svg);
  }

  Error operator()(const cmd::Reload&) const {
    Error problem = session.m_Host.Unload();
    if (Error loadProblem = session.m_Host.Load(session.m_Options.modulePath)) {
      session.m_bFatal = true;
      session.m_bFinished = true;
      return loadProblem;
    }
    session.InstallWatch();
    // A host tells a newly loaded tool what is selected, as it does on every selection change.
    if (App().ActiveDocument() != nullptr) {
      hostsim::RaiseAppEvent(CString(L"SelectionChange"));
    }
    return problem;
  }

  Error operator()(const cmd::Help& help) const {
    const std::vector<HelpEntry> entries = HelpEntries();
    for (const HelpEntry& entry : entries) {
      if (!help.topic.empty() && entry.command != help.topic) {
        continue;
      }
      if (Print().IsJson()) {
        Print().Result("", Json{{"command", entry.command}, {"usage", entry.usage}, {"text", entry.text}});
      }
    }
    if (!Print().IsJson()) {
      Print().Out() << (help.topic.empty() ? HelpText() : HelpText(help.topic));
    }
    return std::nullopt;
  }

  Error operator()(const cmd::Quit&) const {
    session.m_bFinished = true;
    return std::nullopt;
  }
};

RenderScene SceneOf(const hostsim::Document& doc) {
  RenderScene scene;
  scene.documentNumber = doc.Number();
  const std::vector<hostsim::Node*>& selection = doc.Selection();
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
    item.start = node->record.ellpath.nStartAngle;
    item.end = node->record.ellpath.nEndAngle;
    item.pie = node->record.ellpath.bPie != 0;
    item.selected = selected.contains(node);
    scene.items.push_back(item);
  }
  return scene;
}

Session::Session(SessionOptions options, std::ostream& out, std::ostream& err)
    : m_Options(std::move(options)), m_Output(out, err, m_Options.json) {}

Session::~Session() {
  m_Host.Unload();
  hostsim::Application::Instance().SetPreferencesObserver(nullptr);
}

void Session::Report(std::string_view severity, const std::string& message, int line) {
  m_Output.Message(severity, line > 0 ? m_Options.sourceName : std::string(), line, message);
}

bool Session::Start() {
  hostsim::Application& app = hostsim::Application::Instance();
  if (m_Options.prefsPath) {
    const std::filesystem::path& path = *m_Options.prefsPath;
    const PrefsLoad load = LoadPrefs(path, hostsim::Application::DefaultEllipsePrefs());
    switch (load.origin) {
      case PrefsLoad::Origin::kRefused:
        Report("error", load.message);
        return false;
      case PrefsLoad::Origin::kUnreadable:
        // Saving now would put the defaults over values the user can no longer see.
        Report("warning", load.message);
        break;
      case PrefsLoad::Origin::kCorrupt:
        Report("warning", load.message);
        [[fallthrough]];
      case PrefsLoad::Origin::kFile:
      case PrefsLoad::Origin::kMissing:
        for (const std::string& warning : load.warnings) {
          Report("warning", path.string() + ": " + warning);
        }
        break;
    }
    m_SavedPrefs = load.prefs;
    app.Preferences().SetEllipsePrefs(load.prefs);
    if (load.origin != PrefsLoad::Origin::kUnreadable) {
      app.SetPreferencesObserver([this](const ELLIPSEPREFS& prefs) { SavePrefsChange(prefs); });
    }
  }
  if (std::optional<std::string> problem = m_Host.Load(m_Options.modulePath)) {
    Report("error", problem.value());
    return false;
  }
  return true;
}

void Session::SavePrefsChange(const ELLIPSEPREFS& after) {
  if (m_bTakingMerged) {
    return;
  }
  const PrefsUpdate update = UpdatePrefs(*m_Options.prefsPath, m_SavedPrefs, after);
  if (!update.written) {
    // What was saved last stays the base, so that the next save carries this change too.
    m_SaveError = "cannot save the preferences: " + update.error;
    return;
  }
  m_SavedPrefs = *update.written;
  if (!SamePrefs(*update.written, after)) {
    m_MergedPrefs = update.written;
  }
}

bool Session::Stop() {
  if (std::optional<std::string> problem = m_Host.Unload()) {
    Report("error", problem.value());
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
    bar->SetNotifyObserver([this](const CString& name) {
      m_Output.Result("notify " + Narrow(name), Json{{"notify", Narrow(name)}});
    });
  } else {
    bar->SetNotifyObserver(nullptr);
  }
}

bool Session::RunLine(std::string_view line, int lineNumber) {
  m_nLine = lineNumber;
  if (m_Options.echo) {
    m_Output.Echo(line);
  }
  std::variant<Command, ParseError> parsed = ParseLine(line);
  Error error;
  if (const ParseError* parseError = std::get_if<ParseError>(&parsed)) {
    error = parseError->message;
  } else {
    error = std::visit(Runner{*this}, std::get<Command>(parsed));
    // Another shell's changes, merged in when this one saved, become this session's too.
    if (m_MergedPrefs) {
      m_bTakingMerged = true;
      hostsim::Application::Instance().Preferences().SetEllipsePrefs(*m_MergedPrefs);
      m_bTakingMerged = false;
      m_MergedPrefs.reset();
    }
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
    Report("error", *error, lineNumber);
    m_bAnyFailed = true;
    return false;
  }
  return true;
}

}  // namespace shell
