// SPDX-License-Identifier: Apache-2.0
// The page's JSON requests against the session: the bar's properties and commands, documents, nodes.
#include "Api.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <variant>

#include "Describe.h"
#include "Properties.h"
#include "Scene.h"
#include "Session.h"
#include "Text.h"
#include "Units.h"

namespace shell::serve {
namespace {

using nlohmann::json;

Reply Error(int status, std::string message) { return {status, json{{"error", std::move(message)}}}; }

// Deeper than any request of the page's; a value nested deeper is refused before anything walks it.
constexpr int kMaxNesting = 16;
// What of a text from the request an error message repeats.
constexpr std::size_t kQuotedBytes = 64;

// `text` cut at a character's boundary after kQuotedBytes, with control characters escaped, so
// that an error message stays a line however long or strange the request was.
std::string Quoted(std::string_view text) {
  if (text.size() <= kQuotedBytes) {
    return EscapeControls(text);
  }
  std::size_t cut = kQuotedBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return EscapeControls(text.substr(0, cut)) + "...";
}

// A request's value as an error message names it: its kind for an array or object, which could
// be nested without bound, a cut copy otherwise.
std::string Described(const json& value) {
  switch (value.type()) {
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    case json::value_t::string:
      return "the string \"" + Quoted(value.get_ref<const std::string&>()) + "\"";
    default:
      return Quoted(value.dump());
  }
}

// A refusal of the document view as the page hears it.
Reply Refused(const Refusal& refusal) {
  switch (refusal.kind) {
    case Refusal::Kind::kNotLoaded:
      return Error(503, refusal.message);
    case Refusal::Kind::kNoDocument:
    case Refusal::Kind::kNothingToDo:
      return Error(409, refusal.message);
    case Refusal::Kind::kNoSuchNode:
    case Refusal::Kind::kBar:
      break;
  }
  return Error(400, refusal.message);
}

Reply Done(const Outcome& outcome) { return outcome ? Refused(*outcome) : Reply{200, json{{"ok", true}}}; }

json DocumentJson(const DocumentRecord& doc) {
  json nodes = json::array();
  for (const NodeRecord& node : doc.nodes) {
    json entry{{"number", node.number}, {"kind", node.kind}};
    if (node.ellipse) {
      entry["start"] = node.angles.object.start;
      entry["end"] = node.angles.object.end;
    }
    nodes.push_back(std::move(entry));
  }
  return json{{"number", doc.number},
              {"nodes", std::move(nodes)},
              {"selection", doc.selection},
              {"undo", doc.undo},
              {"redo", doc.redo}};
}

// A JSON value for a property of `type`, or why it is not one. An int property takes an integer
// or a Boolean (the bar's Booleans are ints); a double property takes any finite number.
std::variant<hostsim::Value, std::string> ValueFor(const PropertySpec& spec, const json& value) {
  const std::string name(spec.name);
  switch (spec.type) {
    case ValueType::kString:
      if (!value.is_string()) {
        return name + " takes a string";
      }
      // As the shell's own `set`: the data source would ignore any other kind without a word.
      if (name == "ActiveEllipseType" && std::find(std::begin(kEllipseKinds), std::end(kEllipseKinds),
                                                   value.get_ref<const std::string&>()) == std::end(kEllipseKinds)) {
        return "ActiveEllipseType is \"EllipseType\", \"ArcType\" or \"PieType\", not " + Described(value);
      }
      return hostsim::Value{Widen(value.get<std::string>())};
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

}  // namespace

Api::Api(Session& session) : m_Session(session) {
  m_ListenId = m_Session.View().Watch().Listen([this](const std::string& name) { m_Notified.push_back(name); });
}

Api::~Api() { m_Session.View().Watch().Remove(m_ListenId); }

std::vector<std::string> Api::TakeNotified() {
  std::vector<std::string> taken;
  taken.swap(m_Notified);
  return taken;
}

std::optional<int> Api::RunLine(std::string_view line) {
  const std::optional<int> before = m_Session.View().ActiveDocumentNumber();
  const std::size_t documentsBefore = m_Session.View().DocumentCount();
  m_Session.RunLine(line, ++m_LineNumber, "<stdin>");
  m_Session.FlushOutput();
  // A line that opened a document acted on it; any other on the one active when it ran.
  if (!before || m_Session.View().DocumentCount() > documentsBefore) {
    return m_Session.View().ActiveDocumentNumber();
  }
  return before;
}

std::optional<Reply> Api::BarJson(const std::optional<std::vector<std::string>>& names, json* values) {
  DocumentView& view = m_Session.View();
  if (!view.Loaded()) {
    return Error(503, "the module is not loaded");
  }
  std::vector<PropertySpec> specs;
  if (!names) {
    specs.assign(kProperties.begin(), kProperties.end());
  }
  for (const std::string& name : names.value_or(std::vector<std::string>{})) {
    const std::optional<PropertySpec> spec = FindProperty(name);
    if (!spec) {
      return Error(400, "no property " + Quoted(name));
    }
    specs.push_back(*spec);
  }
  *values = json::object();
  for (const BarValue& read : view.BarValues(specs)) {
    json entry{{"writable", read.writable}};
    if (read.status == hostsim::BindStatus::kOk) {
      entry["value"] = JsonOf<json>(read.value);
    } else {
      entry["error"] = std::string("cannot read: ") + hostsim::ToString(read.status);
    }
    (*values)[std::string(read.spec.name)] = std::move(entry);
  }
  return std::nullopt;
}

// What every state and change carries whatever happened: a few numbers, cheaper to send than to
// decide whether they changed.
json Api::Surroundings() {
  DocumentView& view = m_Session.View();
  const DefaultsRecord defaults = view.Defaults();
  return json{{"policy", view.Policy().name},
              {"prefs",
               {{"arc", defaults.prefs.bArc},
                {"clockwise", defaults.prefs.bClockwise},
                {"start", defaults.bar.start},
                {"end", defaults.bar.end}}},
              {"documents", view.DocumentCount()}};
}

Reply Api::State(const std::optional<std::vector<std::string>>& names) {
  json values;
  if (std::optional<Reply> failure = BarJson(names, &values)) {
    return *failure;
  }
  json state = Surroundings();
  state["bar"] = std::move(values);
  const std::optional<DocumentRecord> doc = m_Session.View().ActiveDocument();
  state["document"] = doc ? DocumentJson(*doc) : json(nullptr);
  return {200, std::move(state)};
}

Reply Api::Scene() {
  json values;
  if (std::optional<Reply> failure = BarJson(std::nullopt, &values)) {
    return *failure;
  }
  json scene = Surroundings();
  scene["bar"] = std::move(values);
  // What the page would otherwise copy: the property names in the map's order, and the unit codes.
  json names = json::array();
  for (const PropertySpec& spec : kProperties) {
    names.push_back(spec.name);
  }
  scene["properties"] = std::move(names);
  scene["units"] = json{{"degrees", kAngleUnitDegrees}};
  const hostsim::Document* doc = m_Session.View().HostDocument();
  scene["document"] = doc != nullptr ? FullDocument(*doc) : json(nullptr);
  return {200, std::move(scene)};
}

json Api::TakeChange(bool wholeBar) {
  json change = Surroundings();
  std::vector<std::string> names = TakeNotified();
  std::optional<std::vector<std::string>> read;
  if (!wholeBar) {
    read.emplace();
    std::set<std::string> seen;
    for (const std::string& name : names) {
      if (FindProperty(name) && seen.insert(name).second) {
        read->push_back(name);
      }
    }
  }
  json values = json::object();
  if (!read || !read->empty()) {
    BarJson(read, &values);
  }
  change["names"] = std::move(names);
  change["bar"] = std::move(values);
  change["document"] = m_Changes.TakeDocument();
  return change;
}

Reply Api::Post(std::string_view action, std::string_view body) {
  json request = json::object();
  if (!body.empty()) {
    int deepest = 0;
    // The parser keeps its own stack, but printing or walking a value is recursive: one nested
    // deeper than any request needs is dropped as it is read.
    const json::parser_callback_t depth = [&deepest](int level, json::parse_event_t, json&) {
      deepest = std::max(deepest, level);
      return level <= kMaxNesting;
    };
    request = json::parse(body, depth, false);
    if (deepest > kMaxNesting) {
      return Error(400, "the request is nested more than " + std::to_string(kMaxNesting) + " levels deep");
    }
    if (request.is_discarded() || !request.is_object()) {
      return Error(400, "the request is not a JSON object");
    }
  }
  // An edit from the page drops the oldest undo steps past the budget as a line's does, and says so.
  const Session::UndoMark mark = m_Session.MarkUndo();
  Reply reply = Run(action, request);
  m_Session.NoteDroppedSteps(mark, 0);
  m_Session.TakeInMergedPrefs();
  m_Session.View().Flush();
  // A save that the request caused and that failed is the request's failure, said here and now.
  if (std::optional<std::string> failed = m_Session.TakeSaveError(); failed && reply.status == 200) {
    m_Session.Report("error", "the page's " + std::string(action) + ": " + *failed);
    reply = Error(500, *failed);
  }
  // What the session printed of the edit (the notifications it watches) shows as it happens.
  m_Session.FlushOutput();
  return reply;
}

namespace {

// A request's string field, if it has one.
std::optional<std::string> Text(const json& request, const char* key) {
  const auto found = request.find(key);
  if (found == request.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

Reply SetAction(DocumentView& view, const json& request) {
  const std::optional<std::string> name = Text(request, "name");
  if (!name) {
    return Error(400, "set needs a property name");
  }
  const std::optional<PropertySpec> spec = FindProperty(*name);
  if (!spec) {
    return Error(400, "no property " + Quoted(*name));
  }
  if (!view.IsWritable(*name)) {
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
  // A step of a gesture (an arrow run on one field, a handle drag) names its run, so that the
  // document takes the run back as one undo step.
  const auto merge = request.find("merge");
  if (merge != request.end() && !merge->is_string()) {
    return Error(400, "merge takes the name of a run of steps");
  }
  return Done(view.ApplySet(*name, std::get<hostsim::Value>(converted),
                            merge != request.end() ? merge->get<std::string>() : std::string()));
}

Reply InvokeAction(DocumentView& view, const json& request) {
  const std::optional<std::string> name = Text(request, "name");
  if (!name || !IsBoundCommand(*name)) {
    return Error(400, "no command " + Quoted(name.value_or("")));
  }
  return Done(view.ApplyInvoke(*name));
}

Reply NewAction(DocumentView& view, const json&) { return {200, json{{"document", view.ApplyNew()}}}; }

Reply CloseAction(DocumentView& view, const json&) { return Done(view.ApplyClose()); }

// The nodes `numbers` names, each once and each of the active document `document`; why not.
std::variant<std::vector<int>, Reply> NodeNumbers(DocumentView& view, const json& numbers, int document) {
  std::vector<int> wanted;
  std::set<int> seen;
  for (const json& number : numbers) {
    if (!number.is_number_integer()) {
      return Error(400, "a node number is an integer, not " + Described(number));
    }
    const std::int64_t given = number.get<std::int64_t>();
    const bool fits = given >= std::numeric_limits<int>::min() && given <= std::numeric_limits<int>::max();
    if (!fits || !view.FindNodeRecord(static_cast<int>(given))) {
      return Error(400, "document " + std::to_string(document) + " has no node " + number.dump());
    }
    if (!seen.insert(static_cast<int>(given)).second) {
      return Error(400, "node " + std::to_string(given) + " is listed twice");
    }
    wanted.push_back(static_cast<int>(given));
  }
  return wanted;
}

// The nodes already selected leave the selection, keeping the order of the rest; the others join
// it at the end.
std::vector<int> Toggled(std::vector<int> selection, const std::vector<int>& toggled) {
  std::set<int> turned(toggled.begin(), toggled.end());
  std::erase_if(selection, [&turned](int number) { return turned.erase(number) > 0; });
  std::copy_if(toggled.begin(), toggled.end(), std::back_inserter(selection),
               [&turned](int number) { return turned.contains(number); });
  return selection;
}

Reply SelectAction(DocumentView& view, const json& request) {
  // Besides a list, the page selects everything or turns some nodes over (a shift-click), so
  // that neither sends the numbers of a large selection back.
  const auto all = request.find("all");
  if (all != request.end() && *all == true) {
    return Done(view.ApplySelectAll());
  }
  const auto toggle = request.find("toggle");
  const auto numbers = toggle != request.end() ? toggle : request.find("nodes");
  if (numbers == request.end() || !numbers->is_array()) {
    return Error(400, "select needs a list of node numbers");
  }
  std::variant<std::vector<int>, Reply> wanted = NodeNumbers(view, *numbers, view.ActiveDocumentNumber().value_or(0));
  if (const Reply* refused = std::get_if<Reply>(&wanted)) {
    return *refused;
  }
  std::vector<int>& nodes = std::get<std::vector<int>>(wanted);
  if (toggle != request.end()) {
    nodes = Toggled(view.SelectionNumbers(), nodes);
  }
  return Done(view.ApplySelect(nodes));
}

Reply AddAction(DocumentView& view, const json& request) {
  const std::optional<std::string> kind = Text(request, "kind");
  int number = 0;
  Outcome outcome;
  // Added as a user draws: one undoable step that selects the new shape.
  if (kind == "rect") {
    outcome = view.ApplyAdd(ShapeKind::kRect, 0, 0, std::nullopt, &number, Adding::kAsDrawn);
  } else if (kind == "ellipse" || kind == "arc" || kind == "pie") {
    outcome = view.ApplyAddFromDefaults(*kind, std::nullopt, &number, Adding::kAsDrawn);
  } else {
    return Error(400, "add takes a kind: ellipse, arc, pie or rect");
  }
  if (outcome) {
    return Refused(*outcome);
  }
  return {200, json{{"node", number}}};
}

Reply UndoAction(DocumentView& view, const json&) { return Done(view.ApplyUndo()); }

Reply RedoAction(DocumentView& view, const json&) { return Done(view.ApplyRedo()); }
Reply DeleteAction(DocumentView& view, const json&) { return Done(view.ApplyDeleteSelection()); }

struct Action {
  std::string_view name;
  /// Refused with 409 when no document is open.
  bool needsDocument;
  Reply (*run)(DocumentView& view, const json& request);
};

constexpr Action kActions[] = {
    {"set", false, SetAction},     {"invoke", false, InvokeAction}, {"new", false, NewAction},
    {"close", false, CloseAction}, {"select", true, SelectAction},  {"add", true, AddAction},
    {"undo", true, UndoAction},    {"redo", true, RedoAction},      {"delete", false, DeleteAction},
};

}  // namespace

Reply Api::Run(std::string_view action, const json& request) {
  DocumentView& view = m_Session.View();
  if (!view.Loaded()) {
    return Error(503, "the module is not loaded");
  }
  const auto found = std::find_if(std::begin(kActions), std::end(kActions),
                                  [action](const Action& known) { return known.name == action; });
  if (found == std::end(kActions)) {
    return Error(404, "no action " + std::string(action));
  }
  if (found->needsDocument && !view.ActiveDocumentNumber()) {
    return Error(409, "no active document (new opens one)");
  }
  return found->run(view, request);
}

}  // namespace shell::serve
