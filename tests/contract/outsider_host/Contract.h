// SPDX-License-Identifier: Apache-2.0
// The host's side of the module's contract, written from the contract's tables alone, as another
// host would write it: the classes and functions the module uses, with their names, qualifiers,
// relations and slot orders. Where the contract gives no fields or leaves a choice to the host,
// the choice is marked; it is then the plain one, which the module was built against too.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Host's choice: the wide string of the platform's standard library.
using CString = std::wstring;

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};

// ---- Utility library ----

namespace TvoUtils {

struct Guid : GUID {};

/// Two words: the object, then the code address.
struct DelegateMemento {
  void* m_pObject;
  void* m_pfnCode;
};

template <class Signature>
class Delegate;
/// Two words, the memento.
template <>
class Delegate<void()> {
 public:
  DelegateMemento m_Memento;
};

class PostConstructible {
 public:
  PostConstructible();
  PostConstructible(const PostConstructible& other);
  PostConstructible& operator=(const PostConstructible& other);
  virtual ~PostConstructible();
  virtual void PostConstruct();
  void CallOnPostConstruct(Delegate<void()> delegate);

 private:
  // Host's choice: the queue of delegates.
  std::vector<Delegate<void()>> m_Queue;
};

namespace helpers {
template <class T, int Tag>
class refcount_helper_impl {
 public:
  std::int32_t m_nRefCount = 0;
};
}  // namespace helpers

template <class T, int Tag>
class solo_refcount_helper : public helpers::refcount_helper_impl<T, Tag + 1> {
 public:
  unsigned long Release();
};

}  // namespace TvoUtils

// ---- Data-binding framework ----

class runtime_type_base {
 public:
  virtual bool IsDifferentType(const runtime_type_base& other) const = 0;
  virtual bool IsSameType(const runtime_type_base& other) const = 0;
  virtual const runtime_type_base& GetConstType() const = 0;
  virtual const runtime_type_base& GetPointerType() const = 0;
  virtual const runtime_type_base& GetReferenceType() const = 0;
  virtual bool IsConst() const = 0;
  virtual bool IsFunction() const = 0;
  virtual bool IsPointer() const = 0;
  virtual bool IsReference() const = 0;
  virtual bool IsVoid() const = 0;
  virtual const runtime_type_base& GetNonConstType() const = 0;
  virtual const runtime_type_base& GetPointeeType() const = 0;
  virtual const runtime_type_base& GetReferencedType() const = 0;
  virtual int GetParameterCount() const = 0;
  virtual const runtime_type_base& GetParameterType(int index) const = 0;
  virtual const runtime_type_base& GetResultType() const = 0;
  virtual std::string GetTypeName() const = 0;
};

class IDataSourceBase {
 public:
  virtual ~IDataSourceBase();
};

class IBroadcaster {
 public:
  virtual ~IBroadcaster();
  virtual void UpdateListeners(const CString& name) = 0;
};

class IReflectable {
 public:
  struct Map;
  IReflectable();
  IReflectable(const IReflectable& other);
  IReflectable& operator=(const IReflectable& other);
  virtual ~IReflectable();
  virtual TvoUtils::DelegateMemento GetDynamicDelegate(const CString& name, const runtime_type_base& type);
  virtual const runtime_type_base& GetDynamicType(const CString& name);
  void _AddDelegate(const CString& name, const TvoUtils::DelegateMemento& delegate, const runtime_type_base& type);
  void _AddType(const CString& name, const runtime_type_base& type);

  // Host's choice: the map behind one pointer.
  Map* m_pMap;
};

class IDataSource : public IBroadcaster, public IReflectable {
 public:
  ~IDataSource() override;
  virtual const wchar_t* GetDataSourceName() const = 0;
  virtual IDataSourceBase* GetDataSourceBaseImpl() = 0;
  IDataSourceBase* GetDataSourceBase();
};

class DataSourceProvider;

class DataSourceImpl : public TvoUtils::PostConstructible, public IDataSource {
 public:
  DataSourceImpl();
  DataSourceImpl(const DataSourceImpl& other);
  DataSourceImpl& operator=(const DataSourceImpl& other);
  ~DataSourceImpl() override;
  void UpdateListeners(const CString& name) override;
  void SetDataSourceProvider(DataSourceProvider* provider);

  // Host's choice: the provider, and one word of the framework's own.
  DataSourceProvider* m_pProvider;
  void* m_pFramework;
};

class IDataSourceFactory {
 public:
  virtual void First() = 0;
  virtual void Second() = 0;
  virtual const wchar_t* GetName() = 0;
  virtual IDataSource* CreateDataSource(DataSourceProvider* provider) = 0;
  virtual void AutoCreate(DataSourceProvider* provider) = 0;
  virtual const wchar_t* GetContextName() = 0;
};

class IDataSourceRegistrar {
 public:
  static IDataSourceRegistrar* GetInstance();
  // Host's choice: the results.
  virtual int Register(IDataSourceFactory* factory) = 0;
  virtual int Unregister(IDataSourceFactory* factory) = 0;
};

// Host's choice, as for the data context and the preferences below: polymorphic, with a type
// information of its own, which a module built with the vptr sanitizer asks for.
class DataSourceProvider {
 public:
  virtual ~DataSourceProvider();
  IDataSource* GetDataSource(const wchar_t* name);

  // Host's own: the sources held, and the context name that picks their factories.
  std::map<CString, IDataSource*> m_Sources;
  CString m_strContextName;
};

// ---- Application framework ----

struct EventHandlerEntry {
  const runtime_type_base* m_pSignature;
  void* m_pObject;
  void* m_pfnCode;
};
bool operator<(const EventHandlerEntry& a, const EventHandlerEntry& b);

struct AppEventTable {
  std::map<CString, std::set<EventHandlerEntry>> m_Map;
};

class IAppEventListener {
 public:
  virtual void InitEventMap() = 0;
  virtual void RegisterAppEventListeners() = 0;
  virtual void UnregisterAppEventListeners() = 0;
};

class AppEventListener : public IAppEventListener {
 public:
  class EventRegisterBase {
   public:
    virtual void RegisterEvent(AppEventTable& table) = 0;
    virtual void UnregisterEvent(AppEventTable& table) = 0;
    CString m_strEventName;

   protected:
    ~EventRegisterBase() = default;
  };

  explicit AppEventListener(bool bKnown);
  AppEventListener(const AppEventListener& other);
  AppEventListener& operator=(const AppEventListener& other);
  ~AppEventListener();
  void RegisterAppEventListeners() override;
  void UnregisterAppEventListeners() override;

  std::vector<std::shared_ptr<EventRegisterBase>> m_EventRegisters;
  bool m_bEventMapInitialized;
};

// Host's choice: a data context is a provider.
class DataContext : public DataSourceProvider {
 public:
  ~DataContext() override;
  IDataSource* GetDataSource(const wchar_t* name) const;
};

// ---- Graphics core ----

struct ELLPATH {
  std::uint8_t reserved[8];
  std::int32_t nStartAngle;
  std::int32_t nEndAngle;
  std::int32_t bPie;
};
struct ELLIPSEPREFS {
  std::int32_t bArc;
  std::int32_t bClockwise;
  std::int32_t nStartingAngle;
  std::int32_t nEndingAngle;
};

struct WNodeHandle {
  void* m_pOwner;
  unsigned char* m_pRecord;
};

class IQuilViewComponent;
struct DISPOBJ;
namespace TvoUtl {
class ITaskProgress;
}

class IQuilSelectionInfo {
 public:
  virtual int GetSelectionType() = 0;
  virtual int IsValidSelection() = 0;
};
class IQuilSelection {
 public:
  // Host's choice: the results the module does not use.
  virtual int NotifyEditStart() = 0;
  virtual int NotifyNodeEdit(WNodeHandle* node, int nReserved) = 0;
  virtual std::vector<WNodeHandle*> GetSelectedNodes(int nReserved) = 0;
};
class IQuilChangeBracket {
 public:
  virtual void BeginChange() = 0;
  virtual void EndChange(int nReserved) = 0;
};
class IQuilDocComponent {
 public:
  virtual IQuilSelection* GetSelection() = 0;
  virtual IQuilChangeBracket* GetChangeBracket() = 0;
  virtual IQuilSelectionInfo* GetSelectionInfo() = 0;
};
class IQuilFrameComponent {
 public:
  virtual DataContext* GetDataContext() = 0;
};

class WPrefsApp0 {
 public:
  virtual ~WPrefsApp0();
  ELLIPSEPREFS GetEllipsePrefs();
  void SetEllipsePrefs(ELLIPSEPREFS prefs);

  // Host's choice: where the record is kept.
  ELLIPSEPREFS m_Prefs;
};
// Host's choice: the preferences object, whose first base is its WPrefsApp0 part.
class WPrefsApp : public WPrefsApp0 {};

class IQuilAppComponent {
 public:
  virtual IQuilDocComponent* GetActiveDocument() = 0;
  virtual IQuilFrameComponent* GetFrame() = 0;
  virtual WPrefsApp* GetAppPreferences() = 0;
};

IQuilAppComponent* QUILGetAppInterface();
void* GetObjectProp(WNodeHandle* node, unsigned int nPropId, unsigned int* pReserved);
WNodeHandle* OBJBackupObject(IQuilDocComponent* doc, WNodeHandle* node);
int OBJDeleteObject(IQuilDocComponent* doc, WNodeHandle* node);
DISPOBJ* CreateDisplay(IQuilDocComponent* doc, WNodeHandle* node, TvoUtl::ITaskProgress* progress);

// ---- Tool base ----

class WToolDataSourceBase {
 public:
  int SetImmediateMode(int bImmediate);
  static int IsValidPickState();
  static int IsFriendlyState(IQuilDocComponent* doc);

  int m_bImmediateMode;
};
class WBaseDataSource : public WToolDataSourceBase {
 public:
  WBaseDataSource();
  WBaseDataSource(const WBaseDataSource& other);
  virtual ~WBaseDataSource();
};

class WBaseDataSourcePolicy;
class WBaseDataSourcePolicy : public TvoUtils::solo_refcount_helper<WBaseDataSourcePolicy, 0> {
 public:
  WBaseDataSourcePolicy();
  WBaseDataSourcePolicy(const WBaseDataSourcePolicy& other);
  WBaseDataSourcePolicy& operator=(const WBaseDataSourcePolicy& other);
  virtual ~WBaseDataSourcePolicy();
  virtual int IsDataDirty();
  virtual void SetDataDirty(int bDirty);

  int m_bDataDirty;
};

class StateMachine {
 public:
  static TvoUtils::Guid GetActiveStateIdentifier(const IQuilViewComponent* view, int nReserved);
};
class IQuilStateMachine;
IQuilStateMachine* SMGetActiveStateMachine();
int LogPropertiesEdit(IQuilDocComponent* doc, int nKind);
int LogObjectReplace(IQuilDocComponent* doc, WNodeHandle* node, WNodeHandle* replacement);

// ---- The component interfaces the host calls ----

// The root interface answers no identifier itself.
class ITavloGeneric {
 public:
  virtual bool FindInterface(const GUID& /*id*/, void** /*out*/) { return false; }
  virtual ~ITavloGeneric() = default;
};
class ITavloCmn_Component : public ITavloGeneric {
 public:
  virtual std::int32_t Third(std::int32_t n) = 0;
  virtual std::int32_t Fourth() = 0;
  virtual GUID GetComponentGuid() = 0;
  virtual CString GetComponentName() = 0;
  virtual std::int32_t Seventh() = 0;
};
