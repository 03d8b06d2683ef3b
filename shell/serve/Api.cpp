// The page's JSON requests against the session: the bar's properties and commands, documents, nodes.
#include "Api.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <set>
#include <typeinfo>

#include <BaseToolCore/DataSourcePolicy.h>
#include <hostsim/Application.h>
#include <hostsim/Policies.h>
#include <hostsim/PropertyBar.h>

#include "Properties.h"
#include "Session.h"
#include "SvgRender.h"
#include "Text.h"

namespace shell::serve {
namespace {

using nlohmann::json;

constexpr std::int32_t kFullTurn = 360000000;
// An arc or pie drawn from defaults whose angles are equal gets the tool's usual opening.
constexpr std::int32_t kDefaultEndingAngle = 270000000;
// New nodes go in a row, as the shell's `add` without a place puts them.
constexpr double kRowStep = 110;

Reply Error(int status, std::string message) { return {status, json{{"error", std::move(message)}}}; }

hostsim::Application& App() { return hostsim::Application::Instance(); }

// The run-time class of the newest held policy names it, as the shell's `policy` reports it.
std::string PolicyName() {
  const std::vector<WBaseDataSourcePolicy*> held = hostsim::HeldPolicies();
  if (held.empty()) {
    return "none";
  }
  WBaseDataSourcePolicy* policy = held.back();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(*policy).name(), nullptr, nullptr, &status), std::free);
  const std::string_view name = status == 0 && demangled ? demangled.get() : typeid(*policy).name();
  if (name == "WEllipseSelectionPolicy") {
    return "selection";
  }
  if (name == "WEllipsePreferencePolicy") {
    return "preference";
  }
  if (name == "WEllipseObjectPolicy") {
    return "object";
  }
  return "unknown";
}

// The object angle of a tool angle and back: the two conventions are mirror images.
std::int32_t Mirror(std::int32_t angle) { return (kFullTurn - angle) % kFullTurn; }

json ToJson(const hostsim::Value& value) {
  if (const int* i = std::get_if<int>(&value)) {
    return *i;
  }
  if (const double* d = std::get_if<double>(&value)) {
    return *d;
  }
  return Narrow(std::get<CString>(value));
}

const char* KindOf(const hostsim::Node& node) {
  if (!node.IsEllipse()) {
    return "rect";
  }
  const ELLPATH& path = node.record.ellpath;
  if (path.bPie != 0) {
    return "pie";
  }
  return path.nStartAngle != path.nEndAngle ? "arc" : "ellipse";
}

json DocumentJson(const hostsim::Document& doc) {
  json nodes = json::array();
  for (const hostsim::Node* node : doc.Nodes()) {
    json entry{{"number", node->number}, {"kind", KindOf(*node)}};
    if (node->IsEllipse()) {
      entry["start"] = node->record.ellpath.nStartAngle / 1e6;
      entry["end"] = node->record.ellpath.nEndAngle / 1e6;
    }
    nodes.push_back(std::move(entry));
  }
  json selection = json::array();
  for (const hostsim::Node* node : doc.Selection()) {
    selection.push_back(node->number);
  }
  // A drawing too large for a double to lay out has no picture; the page says so instead.
  const std::optional<std::string> svg = RenderSvg(SceneOf(doc));
  return json{{"number", doc.Number()},
              {"nodes", std::move(nodes)},
              {"selection", std::move(selection)},
              {"undo", doc.UndoCount()},
              {"redo", doc.RedoCount()},
              {"svg", svg ? json(*svg) : json(nullptr)}};
}

// A JSON value for a property of `type`, or why it is not one. An int property takes an integer
// or a Boolean (the bar's Booleans are ints); a double property takes any finite number.
std::variant<hostsim::Value, std::string> ValueFor(const PropertySpec& spec, const json& value) {
  const std::string name(spec.name);
  switch (spec.type) {
    case ValueType::kString:
      if (value.is_string()) {
        return hostsim::Value{Widen(value.get<std::string>())};
      }
      return name + " takes a string";
    case ValueType::kInt:
      if (value.is_boolean()) {
        return hostsim::Value{value.get<bool>() ? 1 : 0};
      }
      if (value.is_number_integer()) {
        if (value.is_number_unsigned() ? value.get<std::uint64_t>() <= std::numeric_limits<int>::max()
                                       : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                             value.get<std::int64_t>() <= std::numeric_limits<int>::max()) {
          return hostsim::Value{static_cast<int>(value.get<std::int64_t>())};
        }
        return name + " takes a 32-bit integer";
      }
      return name + " takes an integer or a Boolean";
    case ValueType::kDouble:
      if (value.is_number() && std::isfinite(value.get<double>())) {
        return hostsim::Value{value.get<double>()};
      }
      return name + " takes a finite number";
  }
  return name + " has a type the page does not know";
}

// The outcome of a bar operation in the shell's words.
std::optional<Reply> BarFailure(hostsim::BindStatus status, const std::string& what) {
  if (status == hostsim::BindStatus::kOk) {
    return std::nullopt;
  }
  return Error(400, "cannot " + what + ": " + hostsim::ToString(status));
}

}  // namespace

Api::Api(Session& session) : m_Session(session) { Attach(); }

Api::~Api() {
  if (hostsim::PropertyBar* bar = m_Session.Host().Bar()) {
    bar->SetNotifyObserver(nullptr);
  }
}

void Api::Attach() {
  hostsim::PropertyBar* bar = m_Session.Host().Bar();
  if (bar == nullptr) {
    return;
  }
  bar->SetNotifyObserver([this](const CString& name) {
    std::string text = Narrow(name);
    // The shell's `watch on` prints what it sees; this observer stands in for its own.
    if (m_Session.Watching()) {
      std::cout << "notify " << text << "\n";
    }
    m_Notified.push_back(std::move(text));
  });
}

std::vector<std::string> Api::TakeNotified() {
  std::vector<std::string> taken;
  taken.swap(m_Notified);
  return taken;
}

void Api::RunLine(std::string_view line) {
  m_Session.RunLine(line, ++m_LineNumber);
  std::cout.flush();
  Attach();
}

Reply Api::State(const std::optional<std::vector<std::string>>& names) {
  hostsim::PropertyBar* bar = m_Session.Host().Bar();
  if (bar == nullptr) {
    return Error(503, "the module is not loaded");
  }
  std::vector<PropertySpec> specs;
  if (!names) {
    specs.assign(kProperties.begin(), kProperties.end());
  }
  for (const std::string& name : names.value_or(std::vector<std::string>{})) {
    const std::optional<PropertySpec> spec = FindProperty(name);
    if (!spec) {
      return Error(400, "no property " + name);
    }
    specs.push_back(*spec);
  }
  json values = json::object();
  for (const PropertySpec& spec : specs) {
    const CString wide = Widen(spec.name);
    hostsim::BindStatus status = hostsim::BindStatus::kOk;
    const hostsim::Value value = bar->Get(wide, &status);
    json entry{{"writable", bar->IsWritable(wide)}};
    if (status == hostsim::BindStatus::kOk) {
      entry["value"] = ToJson(value);
    } else {
      entry["error"] = std::string("cannot read: ") + hostsim::ToString(status);
    }
    values[std::string(spec.name)] = std::move(entry);
  }
  const ELLIPSEPREFS prefs = App().Preferences().GetEllipsePrefs();
  json state{{"bar", std::move(values)},
             {"policy", PolicyName()},
             {"prefs",
              {{"arc", prefs.bArc},
               {"clockwise", prefs.bClockwise},
               {"start", prefs.nStartingAngle / 1e6},
               {"end", prefs.nEndingAngle / 1e6}}},
             {"documents", App().DocumentCount()}};
  const hostsim::Document* doc = App().ActiveDocument();
  state["document"] = doc != nullptr ? DocumentJson(*doc) : json(nullptr);
  return {200, std::move(state)};
}

Reply Api::Post(std::string_view action, std::string_view body) {
  json request = json::object();
  if (!body.empty()) {
    request = json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
      return Error(400, "the request is not a JSON object");
    }
  }
  Reply reply = Run(action, request);
  // The bar re-reads what the data source notified once the host operation is over.
  if (hostsim::PropertyBar* bar = m_Session.Host().Bar()) {
    bar->Flush();
  }
  return reply;
}

Reply Api::Run(std::string_view action, const json& request) {
  hostsim::PropertyBar* bar = m_Session.Host().Bar();
  if (bar == nullptr) {
    return Error(503, "the module is not loaded");
  }
  const auto text = [&request](const char* key) -> std::optional<std::string> {
    const auto found = request.find(key);
    if (found == request.end() || !found->is_string()) {
      return std::nullopt;
    }
    return found->get<std::string>();
  };

  if (action == "set") {
    const std::optional<std::string> name = text("name");
    if (!name) {
      return Error(400, "set needs a property name");
    }
    const std::optional<PropertySpec> spec = FindProperty(*name);
    if (!spec) {
      return Error(400, "no property " + *name);
    }
    if (!bar->IsWritable(Widen(*name))) {
      return Error(400, *name + " has no setter");
    }
    const auto value = request.find("value");
    if (value == request.end()) {
      return Error(400, "set needs a value");
    }
    std::variant<hostsim::Value, std::string> converted = ValueFor(*spec, *value);
    if (const std::string* why = std::get_if<std::string>(&converted)) {
      return Error(400, *why);
    }
    // A step of a gesture (an arrow run on one field, a handle drag) names its run: the document
    // merges the run's steps into one undo step, as a host's undo log does.
    const auto merge = request.find("merge");
    if (merge != request.end() && !merge->is_string()) {
      return Error(400, "merge takes the name of a run of steps");
    }
    hostsim::Document* active = App().ActiveDocument();
    if (active != nullptr && merge != request.end()) {
      active->SetUndoMergeKey(merge->get<std::string>());
    }
    const hostsim::BindStatus status = bar->Set(Widen(*name), std::get<hostsim::Value>(converted));
    // A handler may have closed the document meanwhile.
    const std::vector<hostsim::Document*>& open = App().Documents();
    if (active != nullptr && std::find(open.begin(), open.end(), active) != open.end()) {
      active->SetUndoMergeKey("");
    }
    if (auto failure = BarFailure(status, "write " + *name)) {
      return *failure;
    }
    return {200, json{{"ok", true}}};
  }

  if (action == "invoke") {
    const std::optional<std::string> name = text("name");
    if (!name || !IsBoundCommand(*name)) {
      return Error(400, "no command " + name.value_or(""));
    }
    if (auto failure = BarFailure(bar->Invoke(Widen(*name)), "invoke " + *name)) {
      return *failure;
    }
    return {200, json{{"ok", true}}};
  }

  if (action == "new") {
    return {200, json{{"document", App().NewDocument()->Number()}}};
  }
  if (action == "close") {
    if (!App().CloseActiveDocument()) {
      return Error(409, "no active document to close");
    }
    return {200, json{{"ok", true}}};
  }

  hostsim::Document* doc = App().ActiveDocument();
  const bool known = action == "select" || action == "add" || action == "undo" || action == "redo";
  if (!known) {
    return Error(404, "no action " + std::string(action));
  }
  if (doc == nullptr) {
    return Error(409, "no active document (new opens one)");
  }

  if (action == "select") {
    const auto numbers = request.find("nodes");
    if (numbers == request.end() || !numbers->is_array()) {
      return Error(400, "select needs a list of node numbers");
    }
    std::vector<hostsim::Node*> nodes;
    std::set<int> seen;
    for (const json& number : *numbers) {
      if (!number.is_number_integer()) {
        return Error(400, "a node number is an integer, not " + number.dump());
      }
      const std::int64_t wanted = number.get<std::int64_t>();
      hostsim::Node* node = wanted >= std::numeric_limits<int>::min() && wanted <= std::numeric_limits<int>::max()
                                ? doc->FindNode(static_cast<int>(wanted))
                                : nullptr;
      if (node == nullptr) {
        return Error(400, "document " + std::to_string(doc->Number()) + " has no node " + number.dump());
      }
      if (!seen.insert(node->number).second) {
        return Error(400, "node " + std::to_string(node->number) + " is listed twice");
      }
      nodes.push_back(node);
    }
    doc->Select(std::move(nodes));
    return {200, json{{"ok", true}}};
  }

  if (action == "add") {
    const std::optional<std::string> kind = text("kind");
    hostsim::Geometry geometry;
    geometry.cx = kRowStep * static_cast<double>(doc->Nodes().size());
    hostsim::Node* node = nullptr;
    // Added as a user draws: one undoable step that selects the new shape.
    if (kind == "rect") {
      node = doc->InsertRectangle(geometry);
    } else if (kind == "ellipse" || kind == "arc" || kind == "pie") {
      // As the tool draws a new shape of that kind from its defaults: the defaults hold tool
      // angles, and a clockwise default runs the other way round, so the angles trade places.
      const ELLIPSEPREFS prefs = App().Preferences().GetEllipsePrefs();
      std::int32_t starting = prefs.nStartingAngle;
      std::int32_t ending = prefs.nEndingAngle;
      if (prefs.bClockwise != 0) {
        std::swap(starting, ending);
      }
      if (kind == "ellipse") {
        starting = ending;
      } else if (starting == ending) {
        starting = 0;
        ending = kDefaultEndingAngle;
      }
      node = doc->InsertEllipse(Mirror(ending), Mirror(starting), kind == "pie", geometry);
    } else {
      return Error(400, "add takes a kind: ellipse, arc, pie or rect");
    }
    return {200, json{{"node", node->number}}};
  }

  const bool undo = action == "undo";
  if (!(undo ? doc->Undo() : doc->Redo())) {
    return Error(409, undo ? "nothing to undo" : "nothing to redo");
  }
  return {200, json{{"ok", true}}};
}

}  // namespace shell::serve
