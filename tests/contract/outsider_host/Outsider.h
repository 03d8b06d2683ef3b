// SPDX-License-Identifier: Apache-2.0
// The outsider host's own control surface for its test: the application model, the events, the
// registrar and every complaint about a call outside the contract.
#pragma once

#include <string>
#include <vector>

#include "Contract.h"

namespace outsider {

/// Every call outside the contract, as text; the test expects none.
std::vector<std::string>& Complaints();
void Complain(const std::string& text);

/// An object node with its record: the ELLPATH first, the object kind at byte 76.
struct Record {
  ELLPATH ellpath;
  unsigned char other[56];
  std::int32_t kind;
};
struct Node : WNodeHandle {
  Record record{};
  bool bDisplayed = false;
};
static_assert(offsetof(Record, kind) == 76);

/// One replacement in an undo step: the node taken out, the one put in.
struct Replacement {
  Node* pOut;
  Node* pIn;
};
struct UndoStep {
  bool bPropertiesEdit = false;
  std::vector<Replacement> replacements;
};

/// A document: its nodes in order, the selected ones, the change bracket and the undo steps.
class Document final : public IQuilDocComponent,
                       public IQuilSelection,
                       public IQuilSelectionInfo,
                       public IQuilChangeBracket {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  Node* AddEllipse(std::int32_t nStart, std::int32_t nEnd);
  void SelectAll() { m_Selected = m_Nodes; }
  bool Holds(const WNodeHandle* node) const;
  bool IsBackup(const WNodeHandle* node) const;
  void Undo();

  IQuilSelection* GetSelection() override { return this; }
  IQuilChangeBracket* GetChangeBracket() override { return this; }
  IQuilSelectionInfo* GetSelectionInfo() override { return this; }
  int NotifyEditStart() override;
  int NotifyNodeEdit(WNodeHandle* node, int nReserved) override;
  std::vector<WNodeHandle*> GetSelectedNodes(int nReserved) override;
  void BeginChange() override;
  void EndChange(int nReserved) override;
  int GetSelectionType() override;
  int IsValidSelection() override;

  std::vector<Node*> m_Nodes;
  std::vector<Node*> m_Selected;
  std::vector<Node*> m_Backups;  // copies that have not entered the document
  std::vector<UndoStep> m_Undo;
  int m_nBracket = 0;
  int m_nEditStarts = 0;
};

/// The application: its one document (or none), the frame's data context, the preferences, and
/// the tool's state as the tool base reports it.
struct World {
  Document* pDocument = nullptr;
  DataContext frame;
  WPrefsApp prefs{};
  bool bPickState = true;
  bool bFriendly = true;
};
World& TheWorld();

/// Initialises and registers every listener not initialised yet, then calls every handler of the
/// event `name`.
void RaiseEvent(const CString& name);
void InitPendingListeners();
AppEventTable& EventTable();

/// The factories registered, and the name each factory gave while it was unregistered.
std::vector<IDataSourceFactory*>& Factories();
std::vector<CString>& NamesAtUnregister();

/// Creates the data source `name` through the registered factory of the provider's context.
IDataSource* CreateDataSource(DataSourceProvider& provider, const wchar_t* name);
/// Destroys every data source the provider holds.
void DestroyAll(DataSourceProvider& provider);

/// The names the data source notified, in order.
std::vector<CString>& Notified();
/// The memento and descriptor registered under `name` on `source`, as a binding finds them.
TvoUtils::DelegateMemento Delegate(IDataSource& source, const CString& name, std::string* typeName);

}  // namespace outsider
