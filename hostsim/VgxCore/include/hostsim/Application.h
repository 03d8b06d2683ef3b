// SPDX-License-Identifier: Apache-2.0
// The stand-in application: documents of object nodes, selection, change brackets, undo,
// preferences and the host's verdicts, with the controls that tests, benchmarks and the shell use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <TvoFrmWk/DataContext.h>
#include <TvoUtils/Guid.h>
#include <VgxCore/Application.h>
#include <VgxCore/Objects.h>
#include <VgxCore/Records.h>

namespace hostsim {

enum class ObjectKind : std::int32_t { kRectangle = 1, kEllipse = kObjectKindEllipse };

/// Where an object is drawn: its centre and radii (half width and half height), in points.
struct Geometry {
  double cx = 0;
  double cy = 0;
  double rx = 40;
  double ry = 25;
};

/// An object's record: the ELLPATH first (ellipses only), the geometry in bytes the module never
/// touches, and the object kind at byte 76.
struct ObjectRecord {
  ELLPATH ellpath;            // bytes 0..19
  std::uint8_t pad0[4];       // bytes 20..23
  Geometry geometry;          // bytes 24..55
  std::uint8_t reserved[20];  // bytes 56..75
  std::int32_t kind;          // bytes 76..79
};
static_assert(sizeof(ObjectRecord) == 80);
static_assert(offsetof(ObjectRecord, kind) == kObjectKindOffset);

class Document;

/// A node of a document. Its number is what a user sees; a replacement takes the number of the
/// node it replaces.
struct Node : WNodeHandle {
  ObjectRecord record;
  int number = 0;
  /// Set on a backup copy made under `NodeFaults::copyWithoutRecord`: it answers GetObjectProp
  /// with null until it enters the document.
  bool recordHidden = false;
  /// The document a backup copy was made in, while the copy has entered no document; null for
  /// every other node.
  Document* backupOf = nullptr;

  [[nodiscard]] bool IsEllipse() const { return record.kind == kObjectKindEllipse; }
};

/// Faults a test can inject into the next operations on a node, by node number.
struct NodeFaults {
  bool failBackup = false;         // OBJBackupObject returns null for it
  bool copyWithoutRecord = false;  // its backup copy answers GetObjectProp with null
  bool noRecord = false;           // the node itself answers GetObjectProp with null
};

/// One document: nodes in order, an ordered selection, nested change brackets and an undo stack
/// of one step per outermost bracket.
class VGXCORE_API Document final : public IQuilDocComponent,
                                   public IQuilSelection,
                                   public IQuilSelectionInfo,
                                   public IQuilChangeBracket {
 public:
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  /// The document's number, from 1 in the order opened.
  [[nodiscard]] int Number() const;

  /// Appends an ellipse whose record holds `start`, `end` (object convention) and `pie`.
  Node* AddEllipse(std::int32_t start, std::int32_t end, bool pie, const Geometry& geometry = {});
  Node* AddRectangle(const Geometry& geometry = {});
  /// Appends a node as a user draws one: a step of its own ("insert N") that adds it and selects
  /// it alone, raising "SelectionChange" when the step closes. Undo takes it out again and gives
  /// back the selection before it. AddEllipse and AddRectangle stand outside the history; called
  /// while the history holds an insertion, they clear the history.
  Node* InsertEllipse(std::int32_t start, std::int32_t end, bool pie, const Geometry& geometry = {});
  Node* InsertRectangle(const Geometry& geometry = {});
  /// Takes the nodes numbered `numbers` out as a user deletes them: a step of its own ("remove N"
  /// for each) after which the nodes behind them are numbered on from the gap, the selection
  /// keeps the nodes that stay, and "SelectionChange" is raised when the step closes. Undo puts
  /// each back in its place, with its number and the selection before the step. False, changing
  /// nothing, when `numbers` is empty or names a node the document does not hold.
  bool Remove(std::vector<int> numbers);

  /// Marks the steps that close from now on as parts of one gesture: a step whose outermost
  /// bracket opened under a non-empty key merges into the step on top of the undo stack when that
  /// step carries the same key, replaced the same set of nodes, and nothing has happened to the
  /// history since it (no other step, undo or redo). The merged step undoes to the records and
  /// selection before the first step of the run. Steps that insert nodes never merge. An empty
  /// key (the default) marks nothing. A host program sets a key per gesture (an arrow run on one
  /// field, one handle drag) and clears it when the gesture ends.
  void SetUndoMergeKey(std::string key);
  [[nodiscard]] const std::string& UndoMergeKey() const;
  /// Nodes in document order.
  [[nodiscard]] const std::vector<Node*>& Nodes() const;
  /// The greatest cx + |rx| of the nodes (a NaN among them passed over), the lowest finite number
  /// when there are none. Kept as nodes come and go, so that asking costs the same in any document;
  /// a node's geometry is set when it is made.
  [[nodiscard]] double RightEdge() const;
  /// The node numbered `number`, or null.
  [[nodiscard]] Node* FindNode(int number) const;

  /// Sets the selection, in the order given; raises "SelectionChange" when `raiseEvent`.
  void Select(std::vector<Node*> nodes, bool raiseEvent = true);
  [[nodiscard]] const std::vector<Node*>& Selection() const;

  /// Undo and redo of whole steps; false when there is nothing to undo or redo, or a bracket is
  /// open. Each restores the records and the selection and raises one "SelectionChange".
  bool Undo();
  bool Redo();
  [[nodiscard]] std::size_t UndoCount() const;
  [[nodiscard]] std::size_t RedoCount() const;
  /// Bytes held by the undo and redo stacks, the nodes they keep included.
  [[nodiscard]] std::size_t UndoBytes() const;
  /// How many of the oldest undo steps the application's undo budget has dropped since the
  /// document opened.
  [[nodiscard]] std::size_t DroppedUndoSteps() const;
  /// The records of the step on top of the undo stack: "properties-edit", "replace N", "insert N"
  /// or "remove N".
  [[nodiscard]] std::vector<std::string> TopUndoStep() const;
  [[nodiscard]] int BracketDepth() const;
  [[nodiscard]] std::size_t NotifyEditStartCount() const;
  /// The nodes given to NotifyNodeEdit, in order, since the selection was last set or
  /// NotifyEditStart last called (so repeated edits of a large selection do not pile up).
  [[nodiscard]] const std::vector<WNodeHandle*>& EditedNodes() const;

  void SetFaults(int number, const NodeFaults& faults);
  void ClearFaults();

  // IQuilDocComponent
  IQuilSelection* GetSelection() override;
  IQuilChangeBracket* GetChangeBracket() override;
  IQuilSelectionInfo* GetSelectionInfo() override;
  // IQuilSelection
  int NotifyEditStart() override;
  int NotifyNodeEdit(WNodeHandle* node, int nReserved) override;
  std::vector<WNodeHandle*> GetSelectedNodes(int nReserved) override;
  // IQuilSelectionInfo
  int GetSelectionType() override;
  int IsValidSelection() override;
  // IQuilChangeBracket
  void BeginChange() override;
  void EndChange(int nReserved) override;

  struct Impl;
  [[nodiscard]] Impl& Internals() const { return *m_pImpl; }

 private:
  friend class Application;
  explicit Document(int number);
  ~Document();
  std::unique_ptr<Impl> m_pImpl;
};

/// Told what a program that draws the documents must redraw, after each change. Calls come from
/// inside host operations, the module's among them: an observer notes what changed and reads the
/// document later, never changing it from the call.
class VGXCORE_API DocumentObserver {
 public:
  /// Node `number` of `doc` was added, taken out (an insertion undone: the number is then past
  /// the document's nodes) or took another node's place (an edit, an undo or a redo).
  virtual void NodeChanged(const Document& doc, int number) = 0;
  /// `doc`'s selection was set or given back by an undo or a redo.
  virtual void SelectionChanged(const Document& doc) = 0;

 protected:
  ~DocumentObserver() = default;
};

/// Overrides of the host's verdicts; an empty optional means the host decides.
struct Verdicts {
  std::optional<bool> friendly;        // IsFriendlyState; default true
  std::optional<bool> validSelection;  // IsValidSelection; default: the selection holds an ellipse
  std::optional<int> selectionType;    // GetSelectionType; default 0 empty, 2 only ellipses, 1 mixed
  bool pickState = true;               // IsValidPickState
  TvoUtils::Guid activeState{};        // GetActiveStateIdentifier
  bool stateMachine = true;            // SMGetActiveStateMachine non-null
  bool selectionInfo = true;           // GetSelectionInfo non-null
  bool selectionObject = true;         // GetSelection non-null
};

/// The application: documents, the active one, the frame's data context, the preferences.
class VGXCORE_API Application {
 public:
  static Application& Instance();

  /// Opens a document, makes it active and raises "NewDocument", then "SelectionChange" (the
  /// active document's selection is now the new document's empty one).
  Document* NewDocument();
  /// Closes the active document (if any), makes the last opened one before it active and raises
  /// "CloseDocument", then "SelectionChange". False when no document was open.
  bool CloseActiveDocument();
  [[nodiscard]] Document* ActiveDocument() const;
  [[nodiscard]] std::size_t DocumentCount() const;
  /// The open documents in the order opened; the active one is the last.
  [[nodiscard]] const std::vector<Document*>& Documents() const;

  /// The frame's data context, named "frame".
  DataContext& FrameContext();

  /// The preferences object; `SetPreferencesAvailable(false)` makes GetAppPreferences give null.
  WPrefsApp& Preferences();
  void SetPreferencesAvailable(bool available);
  /// Called after every SetEllipsePrefs with the record stored (the shell persists it).
  void SetPreferencesObserver(std::function<void(const ELLIPSEPREFS&)> observer);

  Verdicts& Overrides();

  /// The one observer of every document's changes, or null (the default) for none; Reset clears it.
  void SetDocumentObserver(DocumentObserver* observer);
  [[nodiscard]] DocumentObserver* Observer() const;

  /// When true, LogObjectReplace of a selected node raises "SelectionChange" at once, as some
  /// hosts do; when false (default) one is raised when the outermost bracket closes.
  void SetSelectionEventsAtOnce(bool atOnce);
  [[nodiscard]] bool SelectionEventsAtOnce() const;

  /// Holds each document's undo and redo stacks to about `bytes`, counted as `UndoBytes` counts
  /// them (each step's selections in full): once a new step is on the stack, the oldest steps go
  /// first; the newest always stays, so that the last edit can be undone. 0, the default, keeps
  /// every step.
  void SetUndoBudget(std::size_t bytes);
  [[nodiscard]] std::size_t UndoBudget() const;

  /// The host's default ELLIPSEPREFS: an arc from 0 to 270 degrees, counter-clockwise.
  static ELLIPSEPREFS DefaultEllipsePrefs();

  /// Closes every document without raising events, destroys the frame's data sources, restores
  /// default verdicts, preferences and options. For tests.
  void Reset();

 private:
  friend IQuilAppComponent* ::QUILGetAppInterface();
  Application();
  ~Application();
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};

}  // namespace hostsim
