// SPDX-License-Identifier: Apache-2.0
// A reference model of the ellipse data source, its policies, the tool component's choice of
// policy and the stand-in host, written from their rules and sharing no code with them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <VgxCore/Records.h>
#include <hostsim/Application.h>
#include <hostsim/PropertyBar.h>

#include "Ops.h"

namespace test_support {

class Model {
 public:
  enum class PolicyKind { kPreference, kSelection };

  struct Policy {
    PolicyKind kind;
    int dirty;
  };

  /// The data source's state, as a property bar and a policy see it.
  struct Source {
    std::optional<Policy> policy;
    unsigned changed = 0;  // changed flag n is bit n-1
    unsigned blank = 0;    // blank flag n is bit n-1
    int type = 0;          // 0 ellipse, 1 arc, 2 pie
    int clockwise = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
    double min = -360.0;
    double max = 360.0;
    int immediate = 1;
    int applyDepth = 0;
    bool readDeferred = false;
    // A record was exchanged for the clockwise direction: the values follow once the apply ends.
    bool turnOwed = false;
    // A picked kind being applied, and the angle flags (bits as in `changed`) that picking it set.
    bool kindPicked = false;
    unsigned kindAngles = 0;
    // The records of the running apply as its merges left them: the first one's kind and tool
    // angles, and the blank flags (bits as in `blank`) of the values on which later ones differ.
    bool merged = false;
    int mergedType = 0;
    std::int32_t mergedStart = 0;
    std::int32_t mergedEnd = 0;
    unsigned mergedDiffer = 0;
  };

  struct Step {
    struct Replace {
      int number;
      hostsim::ObjectRecord before;
      hostsim::ObjectRecord after;
    };
    std::vector<Replace> replaced;
    std::vector<int> selectionBefore;
    std::vector<int> selectionAfter;
  };

  struct Doc {
    std::vector<hostsim::ObjectRecord> nodes;  // node n is nodes[n - 1]
    std::vector<int> selection;                // node numbers, in selection order
    std::vector<Step> undo;
    std::vector<Step> redo;
    std::map<int, hostsim::NodeFaults> faults;
  };

  struct Host {
    std::optional<bool> friendly;
    std::optional<bool> validSelection;
    std::optional<int> selectionType;
    bool pickState = true;
    bool followingState = false;
    bool stateMachine = true;
    bool selectionInfo = true;
    bool selectionObject = true;
  };

  /// `newPolicyDirty`: the dirty mark that the host's policy base gives a new policy.
  explicit Model(int newPolicyDirty);

  // The application.
  void NewDocument();
  /// Appends a node to the active document; `record` is the node as the host made it.
  void AddNode(const hostsim::ObjectRecord& record);
  bool CloseDocument();
  /// Sets the active document's selection (duplicates dropped) and raises "SelectionChange".
  void Select(const std::vector<int>& numbers);
  bool Undo();
  bool Redo();
  void Raise(const CString& name);
  void SetFaults(int number, const hostsim::NodeFaults& faults);
  [[nodiscard]] Doc* Active() { return m_Docs.empty() ? nullptr : &m_Docs.back(); }

  // The property bar.
  hostsim::BindStatus Set(int property, const hostsim::Value& value);
  void Invoke(int command);
  /// A read through the bar's binding.
  hostsim::Value Get(int property);
  /// How many properties the flush re-read.
  std::size_t Flush();

  // What a host calls on the data source directly.
  void ApplyIfImmediate();
  /// The framework destroys the data source and makes a new one, with a new bar.
  void RecreateSource();

  /// Names notified since the last call of ClearNotified.
  [[nodiscard]] const std::vector<CString>& Notified() const { return m_Notified; }
  void ClearNotified() { m_Notified.clear(); }
  /// Nodes alive in documents and undo steps.
  [[nodiscard]] std::int64_t LiveNodes() const;

  std::vector<Doc> m_Docs;
  ELLIPSEPREFS m_Prefs;
  bool m_bPrefsAvailable = true;
  Host m_Host;
  bool m_bEventsAtOnce = false;
  bool m_bRereadAtOnce = false;
  Source m_Source;

 private:
  // The data source.
  void Notify(int property);
  void NotifyAll();
  void SetDataDirty(int dirty);
  void Install(PolicyKind kind);
  void Validate();
  void ReadThrough(PolicyKind kind);
  void LoadFirst(const ELLPATH& r);
  bool CompareNext(const ELLPATH& r);
  void LoadPrefs(const ELLIPSEPREFS& r);
  void Merge(ELLPATH& r);
  void Merge(ELLIPSEPREFS& r);
  void ApplyThrough(PolicyKind kind);
  void SetAngle(bool bStarting, double value);
  void SetLimit(bool bMin, double value);
  void SetClockwise(int value);
  void SetType(int type);
  void SetKind(const CString& text);
  void RewritePrefs(int command);
  void OnSelectionChange();
  [[nodiscard]] bool Flag(unsigned set, int n) const { return (set >> (n - 1) & 1U) != 0; }

  // The host.
  [[nodiscard]] bool ValidForEllipses();
  [[nodiscard]] int SelectionTypeOf(const Doc& doc) const;
  [[nodiscard]] const ELLPATH* RecordOf(const Doc& doc, int number) const;

  int m_nNewPolicyDirty;
  std::vector<CString> m_Notified;
  std::vector<int> m_Queue;
  std::array<bool, kPropertyCount> m_Queued{};
  bool m_bBarAttached = true;
};

}  // namespace test_support
