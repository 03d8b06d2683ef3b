// SPDX-License-Identifier: Apache-2.0
// The graphics core's application, frame, document and selection interfaces, and its preferences.
#pragma once

#include <cstdint>
#include <vector>

#include <VgxCore/Api.h>
#include <VgxCore/Records.h>

class DataContext;
struct WNodeHandle;

/// A view of a document; the module only passes null where one is asked for.
class IQuilViewComponent {
 protected:
  ~IQuilViewComponent() = default;
};

/// The host's verdicts on the active document's selection.
class IQuilSelectionInfo {
 public:
  /// 0: nothing selected; 1: a mixed selection; 2: only ellipses.
  virtual int GetSelectionType() = 0;
  /// Nonzero when the selection can take ellipse properties.
  virtual int IsValidSelection() = 0;

 protected:
  ~IQuilSelectionInfo() = default;
};

/// The selected nodes of a document, in selection order.
class IQuilSelection {
 public:
  // The results of the two notifications are unused by the module; int is the host's choice.
  virtual int NotifyEditStart() = 0;
  virtual int NotifyNodeEdit(WNodeHandle* pNode, int nReserved) = 0;
  /// The selected nodes in order; the caller owns the vector, the document owns the nodes.
  virtual std::vector<WNodeHandle*> GetSelectedNodes(int nReserved) = 0;

 protected:
  ~IQuilSelection() = default;
};

/// Brackets that group changes into one undo step; they nest.
class IQuilChangeBracket {
 public:
  // Without a result: the host's choice, as the module uses none.
  virtual void BeginChange() = 0;
  virtual void EndChange(int nReserved) = 0;

 protected:
  ~IQuilChangeBracket() = default;
};

/// One open document.
class IQuilDocComponent {
 public:
  /// Null when the document has no selection object.
  virtual IQuilSelection* GetSelection() = 0;
  virtual IQuilChangeBracket* GetChangeBracket() = 0;
  /// Null when the document gives no verdicts.
  virtual IQuilSelectionInfo* GetSelectionInfo() = 0;

 protected:
  ~IQuilDocComponent() = default;
};

/// The application's main window.
class IQuilFrameComponent {
 public:
  /// The data context that holds the frame's data sources.
  virtual DataContext* GetDataContext() = 0;

 protected:
  ~IQuilFrameComponent() = default;
};

/// The application's ellipse defaults. Its constructors, destructor, the change hook and where
/// the record is kept are the host's choice; the module calls only the two members below.
class VGXCORE_API WPrefsApp0 {
 public:
  WPrefsApp0();
  virtual ~WPrefsApp0();

  /// The current defaults, by value.
  ELLIPSEPREFS GetEllipsePrefs();
  /// Stores a whole record as the new defaults.
  void SetEllipsePrefs(ELLIPSEPREFS prefs);

 protected:
  /// Called after every `SetEllipsePrefs`, with the record stored.
  virtual void OnEllipsePrefsChanged(const ELLIPSEPREFS& prefs);

 private:
  ELLIPSEPREFS m_EllipsePrefs;
};

/// The application's preferences object; the module uses its `WPrefsApp0` part. The class's name
/// and its other bases are the host's choice.
class VGXCORE_API WPrefsApp : public WPrefsApp0 {
 public:
  WPrefsApp();
  ~WPrefsApp() override;
};

/// The application.
class IQuilAppComponent {
 public:
  /// The active document, or null when none is open.
  virtual IQuilDocComponent* GetActiveDocument() = 0;
  virtual IQuilFrameComponent* GetFrame() = 0;
  /// The preferences object, or null. Its type is the host's choice; it has a `WPrefsApp0` part.
  virtual WPrefsApp* GetAppPreferences() = 0;

 protected:
  ~IQuilAppComponent() = default;
};

/// The application interface, fetched anew at every use.
VGXCORE_API IQuilAppComponent* QUILGetAppInterface();
