// SPDX-License-Identifier: Apache-2.0
// The shell's one view of the application: the bar's values, the nodes, the defaults and the edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <VgxCore/Records.h>
#include <hostsim/Application.h>
#include <hostsim/PropertyBar.h>

#include "Command.h"
#include "Properties.h"
#include "SvgRender.h"
#include "session/BarWatch.h"
#include "session/ModuleHost.h"

namespace shell {

/// Why a read or an edit was refused, in words for the user; `kind` lets a caller choose its
/// answer (an HTTP status, a result line instead of an error).
struct Refusal {
  enum class Kind {
    kNotLoaded,   // no module, so no bar
    kNoDocument,  // the edit needs an active document
    kNoSuchNode,  // a node number the active document does not have
    kBar,         // the bar refused: not found, read-only, wrong type, not bound
    kNothingToDo  // undo or redo with an empty stack
  };
  Kind kind;
  std::string message;
};
/// Nothing when it was done.
using Outcome = std::optional<Refusal>;

/// One property as the bar reads it.
struct BarValue {
  PropertySpec spec;
  hostsim::BindStatus status = hostsim::BindStatus::kOk;
  /// Meaningful when `status` is kOk.
  hostsim::Value value;
  bool writable = false;
};

/// A pair of angles in degrees.
struct AnglePair {
  double start = 0;
  double end = 0;
};

/// An ellipse's angles in both conventions: the object's own, and the bar's, which mirrors them
/// (the bar's starting angle is the mirror of the object's end, its ending angle that of the start).
struct AngleViews {
  AnglePair object;
  AnglePair bar;
};

/// What one node of the active document holds.
struct NodeRecord {
  int number = 0;
  /// "ellipse", "arc", "pie" or "rect".
  std::string_view kind;
  bool ellipse = false;
  /// The record's raw angles (object convention, millionths of a degree) and pie flag; 0 for a rectangle.
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t pie = 0;
  AngleViews angles;
  hostsim::Geometry geometry;
};

/// The active document as a whole.
struct DocumentRecord {
  int number = 0;
  std::vector<NodeRecord> nodes;
  /// Node numbers in selection order.
  std::vector<int> selection;
  std::size_t undo = 0;
  std::size_t redo = 0;
};

/// The data source's current policy: "none", "selection", "preference", "object" or "unknown";
/// `type` is the host's number for it (-1 when it does not know it).
struct PolicyRecord {
  std::string_view name;
  int type = -1;
};

/// The ellipse preferences, the defaults for new ellipses, as the tool reads them.
struct DefaultsRecord {
  ELLIPSEPREFS prefs{};
  /// "ellipse" when the angles are equal, else "arc" or "pie".
  std::string_view kind;
  /// The tool's angles in degrees.
  AnglePair bar;
};

/// How a node is added: outside the undo history, as a script sets a document up, or as a user
/// draws one.
enum class Adding { kOutsideHistory, kAsDrawn };

/// The single view of the application that every front end of the shell reads and edits through:
/// the text commands and the served page. It renders nothing; its records are for the callers to
/// print. Not thread-safe, like the module and the stand-in host behind it.
class DocumentView {
 public:
  explicit DocumentView(ModuleHost& host);
  DocumentView(const DocumentView&) = delete;
  DocumentView& operator=(const DocumentView&) = delete;

  /// Whether a module is loaded, and so a bar bound.
  [[nodiscard]] bool Loaded();
  /// The bar's notifications, for whoever listens; call `Watch().Attach()` after a (re)load.
  [[nodiscard]] BarWatch& Watch() { return m_Watch; }

  // Reading.

  /// One property through the bar: a kBar refusal "cannot read NAME: STATUS" when it fails.
  Outcome Read(std::string_view name, hostsim::Value* value);
  /// The properties `specs`, in that order, each with its status; empty when nothing is loaded.
  std::vector<BarValue> BarValues(std::span<const PropertySpec> specs);
  [[nodiscard]] bool IsWritable(std::string_view name);
  /// The active document's nodes, in document order; kNoDocument without one.
  Outcome Nodes(std::vector<NodeRecord>* nodes) const;
  /// Node `number` of the active document, if it has one.
  [[nodiscard]] std::optional<NodeRecord> FindNodeRecord(int number) const;
  /// The active document's number, if there is one.
  [[nodiscard]] std::optional<int> ActiveDocumentNumber() const;
  /// The active document with its selection and undo stacks, if there is one.
  [[nodiscard]] std::optional<DocumentRecord> ActiveDocument() const;
  /// The active document's selection as node numbers in selection order, without records of its nodes.
  [[nodiscard]] std::vector<int> SelectionNumbers() const;
  /// The active document as the host holds it, for a caller that sends it whole (the page's
  /// scene) rather than as records; null without one.
  [[nodiscard]] const hostsim::Document* HostDocument() const;
  [[nodiscard]] std::size_t DocumentCount() const;
  [[nodiscard]] PolicyRecord Policy() const;
  [[nodiscard]] DefaultsRecord Defaults() const;
  /// What a picture of the active document shows; kNoDocument without one.
  Outcome Scene(RenderScene* scene) const;

  // Editing. The bar re-reads what was notified only at `Flush`, once the host operation is over.

  /// Writes a property: "NAME has no setter" for a read-only one, "cannot write NAME: STATUS".
  /// A value the bar could not show afterwards is refused (kBar) and nothing is written: a
  /// ClockwiseChecked other than 0 or 1, a minimum angle above the maximum or a maximum below it.
  /// A non-empty `mergeKey` marks the write as a step of one gesture (an arrow run on a field, a
  /// handle drag): the document merges the undo steps of consecutive writes with the same key on
  /// the same nodes into one.
  Outcome ApplySet(const std::string& name, const hostsim::Value& value, const std::string& mergeKey = {});
  Outcome ApplyInvoke(const std::string& name);
  /// Selects the nodes numbered `numbers`, in that order; "document D has no node N" for a missing one.
  Outcome ApplySelect(std::span<const int> numbers);
  Outcome ApplySelectAll();
  /// A node of `kind` (kArc and kPie with the object angles `start` and `end`; kTool as the tool
  /// draws from the defaults), at `at` or else next in a row; its number in `*number`.
  /// kAsDrawn adds it as a user draws one: an undoable step that selects it alone.
  Outcome ApplyAdd(ShapeKind kind, std::int32_t start, std::int32_t end, const std::optional<Placement>& at,
                   int* number, Adding adding = Adding::kOutsideHistory);
  /// A node of `kind` ("ellipse", "arc" or "pie") as the tool draws one of that kind from the defaults.
  Outcome ApplyAddFromDefaults(std::string_view kind, const std::optional<Placement>& at, int* number,
                               Adding adding = Adding::kOutsideHistory);
  /// Deletes the active document's selected shapes as a user does: one undoable step, after
  /// which the shapes behind them are numbered on; kNothingToDo "nothing is selected" without a
  /// selection.
  Outcome ApplyDeleteSelection();
  /// kNothingToDo "nothing to undo" when the stack is empty.
  Outcome ApplyUndo();
  Outcome ApplyRedo();
  /// Opens a document and makes it active; its number.
  int ApplyNew();
  Outcome ApplyClose();
  /// The bar re-reads what the data source notified; a host does so once each operation is over.
  void Flush();

 private:
  hostsim::PropertyBar* Bar() { return m_Host.Bar(); }
  /// Why `value` must not be written to `name`, or nothing.
  Outcome CheckWrite(const std::string& name, const hostsim::Value& value);
  /// One step back (`undo`) or forward on the active document's undo stack.
  Outcome StepHistory(bool undo);
  /// A node of the object `path`, or a rectangle when it is null.
  Outcome AddNode(hostsim::Document& doc, const ELLPATH* path, const std::optional<Placement>& at, int* number,
                  Adding adding);

  /// The one application, which lives as long as the program: looked up once, not at each
  /// command.
  hostsim::Application& m_App;
  ModuleHost& m_Host;
  BarWatch m_Watch;
};

/// What a picture of `doc` draws: every node as its kind, the selected ones marked.
RenderScene SceneOf(const hostsim::Document& doc);

/// The object an ellipse tool draws from the defaults `prefs`: the tool's angles mirrored into the
/// object's, a clockwise default first turned round, since an object has no direction. Of the kind
/// the defaults give when `kind` is empty, else of `kind` ("ellipse", "arc" or "pie"); an arc or
/// pie from equal angles gets the tool's usual opening.
ELLPATH FromDefaults(const ELLIPSEPREFS& prefs, std::optional<std::string_view> kind = std::nullopt);

}  // namespace shell
