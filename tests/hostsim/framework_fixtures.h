// SPDX-License-Identifier: Apache-2.0
// Small stand-ins for what the module gives the framework: descriptors, data sources, factories, subscriptions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <DataBinding/DataSource.h>
#include <DataBinding/Registrar.h>
#include <DataBinding/RuntimeTypeBase.h>
#include <TvoFrmWk/AppEvent.h>
#include <TvoUtils/Delegate.h>

namespace test_support {

/// A descriptor whose answers are data. Two descriptors with the same id are the same type,
/// as two libraries' copies of one descriptor are; transforms that are not set lead to void.
class TestType final : public runtime_type_base {
 public:
  // Each field has a default, so a descriptor names only what sets it apart. The designated
  // initializers below must follow this order of declaration. The pointers are not owned; they
  // lead to descriptors with static storage.
  struct Shape {
    const char* szName = "";
    int nId = 0;
    bool bConst = false;
    bool bFunction = false;
    bool bReference = false;
    bool bVoid = false;
    int nParameters = 0;
    const TestType* pResult = nullptr;
    const TestType* pParameter = nullptr;
    const TestType* pNonConst = nullptr;
    const TestType* pReferenced = nullptr;
  };

  constexpr explicit TestType(Shape shape) noexcept : m_Shape(shape) {}
  // A copy keeps nId and the pointers in the shape, which makes it the same type at another
  // address; kIntCopy and kFnIntCopy rest on this.
  constexpr TestType(const TestType& other) noexcept = default;

  bool IsDifferentType(const runtime_type_base& other) const override { return !IsSameType(other); }
  // Identity goes by nId alone, not by address or name: kInt and kIntCopy both hold 2 and are the
  // same, kConstInt holds 6 and is not. A descriptor of another class fails the cast and so counts
  // as different.
  bool IsSameType(const runtime_type_base& other) const override {
    const auto* test = dynamic_cast<const TestType*>(&other);
    return test != nullptr && test->m_Shape.nId == m_Shape.nId;
  }
  // No field holds a const, pointer or reference form, so these three answer with the descriptor
  // itself: kInt.GetConstType() is kInt, not kConstInt.
  const runtime_type_base& GetConstType() const override { return *this; }
  const runtime_type_base& GetPointerType() const override { return *this; }
  const runtime_type_base& GetReferenceType() const override { return *this; }
  bool IsConst() const override { return m_Shape.bConst; }
  bool IsFunction() const override { return m_Shape.bFunction; }
  bool IsPointer() const override { return false; }
  bool IsReference() const override { return m_Shape.bReference; }
  bool IsVoid() const override { return m_Shape.bVoid; }
  // Falls back to the descriptor itself, so a type that is not const is its own non-const form:
  // kConstInt leads to kInt, and kInt to kInt.
  const runtime_type_base& GetNonConstType() const override { return Or(m_Shape.pNonConst, *this); }
  const runtime_type_base& GetPointeeType() const override { return *this; }
  // Together with GetNonConstType this peels a parameter down to its value type: kConstIntRef
  // leads to kConstInt, and that to kInt.
  const runtime_type_base& GetReferencedType() const override { return Or(m_Shape.pReferenced, *this); }
  int GetParameterCount() const override { return m_Shape.nParameters; }
  // Declared only, because both bodies need kVoid, which cannot be defined before this class is
  // complete.
  const runtime_type_base& GetParameterType(int index) const override;
  const runtime_type_base& GetResultType() const override;
  std::string GetTypeName() const override { return m_Shape.szName; }

 private:
  static const runtime_type_base& Or(const TestType* type, const runtime_type_base& fallback) {
    return type != nullptr ? *type : fallback;
  }
  Shape m_Shape;
};

// Value types and their const forms.
inline constexpr TestType kVoid{{.szName = "void", .nId = 1, .bVoid = true}};
// The id stands for the type, so a new descriptor needs one that is not taken; a reused id would
// make two types compare as the same.
inline constexpr TestType kInt{{.szName = "int", .nId = 2}};
inline constexpr TestType kDouble{{.szName = "double", .nId = 3}};
inline constexpr TestType kString{{.szName = "CString", .nId = 4}};
inline constexpr TestType kBool{{.szName = "bool", .nId = 5}};
inline constexpr TestType kConstInt{{.szName = "const int", .nId = 6, .bConst = true, .pNonConst = &kInt}};
inline constexpr TestType kConstDouble{{.szName = "const double", .nId = 7, .bConst = true, .pNonConst = &kDouble}};
inline constexpr TestType kConstString{{.szName = "const CString", .nId = 8, .bConst = true, .pNonConst = &kString}};
inline constexpr TestType kConstBool{{.szName = "const bool", .nId = 9, .bConst = true, .pNonConst = &kBool}};
// References.
inline constexpr TestType kConstIntRef{
    {.szName = "const int&", .nId = 10, .bReference = true, .pReferenced = &kConstInt}};
inline constexpr TestType kConstDoubleRef{
    {.szName = "const double&", .nId = 11, .bReference = true, .pReferenced = &kConstDouble}};
inline constexpr TestType kConstStringRef{
    {.szName = "const CString&", .nId = 12, .bReference = true, .pReferenced = &kConstString}};
inline constexpr TestType kIntRef{{.szName = "int&", .nId = 13, .bReference = true, .pReferenced = &kInt}};
// Functions.
inline constexpr TestType kFnVoid{{.szName = "void()", .nId = 20, .bFunction = true, .pResult = &kVoid}};
inline constexpr TestType kFnInt{{.szName = "int()", .nId = 21, .bFunction = true, .pResult = &kInt}};
inline constexpr TestType kFnDouble{{.szName = "double()", .nId = 22, .bFunction = true, .pResult = &kDouble}};
inline constexpr TestType kFnString{{.szName = "CString()", .nId = 23, .bFunction = true, .pResult = &kString}};
inline constexpr TestType kFnBool{{.szName = "bool()", .nId = 24, .bFunction = true, .pResult = &kBool}};
// The shape of a setter: one parameter, a const reference, and void as the result. nParameters and
// pParameter are independent answers, so both have to be set.
inline constexpr TestType kFnPutInt{{.szName = "void(const int&)",
                                     .nId = 25,
                                     .bFunction = true,
                                     .nParameters = 1,
                                     .pResult = &kVoid,
                                     .pParameter = &kConstIntRef}};
inline constexpr TestType kFnPutDouble{{.szName = "void(const double&)",
                                        .nId = 26,
                                        .bFunction = true,
                                        .nParameters = 1,
                                        .pResult = &kVoid,
                                        .pParameter = &kConstDoubleRef}};
inline constexpr TestType kFnPutString{{.szName = "void(const CString&)",
                                        .nId = 27,
                                        .bFunction = true,
                                        .nParameters = 1,
                                        .pResult = &kVoid,
                                        .pParameter = &kConstStringRef}};
// Near misses of the setter and command shapes.
inline constexpr TestType kFnPutIntByValue{
    {.szName = "void(int)", .nId = 28, .bFunction = true, .nParameters = 1, .pResult = &kVoid, .pParameter = &kInt}};
// Parts from kFnPutInt in the referenced type, which is not const here.
inline constexpr TestType kFnPutIntByMutableRef{{.szName = "void(int&)",
                                                 .nId = 29,
                                                 .bFunction = true,
                                                 .nParameters = 1,
                                                 .pResult = &kVoid,
                                                 .pParameter = &kIntRef}};
inline constexpr TestType kFnPutIntReturningInt{{.szName = "int(const int&)",
                                                 .nId = 30,
                                                 .bFunction = true,
                                                 .nParameters = 1,
                                                 .pResult = &kInt,
                                                 .pParameter = &kConstIntRef}};

/// Another library's copy of the int and int() descriptors: the same types at other addresses.
inline constexpr TestType kIntCopy{kInt};
// The pointers in the shape are copied as they are, so the result type of this copy is kInt
// itself, not kIntCopy.
inline constexpr TestType kFnIntCopy{kFnInt};

// Only index 0 can name a parameter; another index, or a descriptor without pParameter, gives
// void. kFnInt.GetParameterType(0) is kVoid.
inline const runtime_type_base& TestType::GetParameterType(int index) const {
  return index == 0 && m_Shape.pParameter != nullptr ? static_cast<const runtime_type_base&>(*m_Shape.pParameter)
                                                     : kVoid;
}
inline const runtime_type_base& TestType::GetResultType() const { return Or(m_Shape.pResult, kVoid); }

/// A data source with one property of each value type and a command; what it registers is up
/// to each test. Reads, writes and invocations are logged.
class TestSource : public DataSourceImpl {
 public:
  TestSource() = default;
  // The copy takes the log, the values and both hooks along, so m_OnDestroy runs for the copy and
  // for the original, each time with the object being destroyed.
  TestSource(const TestSource&) = default;
  ~TestSource() override {
    if (m_OnDestroy) {
      m_OnDestroy(*this);
    }
  }

  const wchar_t* GetDataSourceName() const override { return L"TestSource"; }
  IDataSourceBase* GetDataSourceBaseImpl() override { return nullptr; }

  // The hook runs after the log entry and before m_nCount is read, so a value that it sets is the
  // one returned.
  int GetCount() {
    m_Log.push_back("get Count");
    if (m_OnGetCount) {
      m_OnGetCount();
    }
    return m_nCount;
  }
  // Stores the value before listeners are told, so one that reads back during the notification
  // gets the new value. There is no comparison with the old value: setting the same number again
  // is logged and announced too.
  void SetCount(const int& nCount) {
    m_Log.push_back("put Count");
    m_nCount = nCount;
    if (m_bNotifyOnSet) {
      UpdateListeners(L"Count");
    }
  }
  double GetAngle() {
    m_Log.push_back("get Angle");
    return m_dAngle;
  }
  void SetAngle(const double& dAngle) {
    m_Log.push_back("put Angle");
    m_dAngle = dAngle;
    if (m_bNotifyOnSet) {
      UpdateListeners(L"Angle");
    }
  }
  CString GetLabel() {
    m_Log.push_back("get Label");
    return m_strLabel;
  }
  void SetLabel(const CString& strLabel) {
    m_Log.push_back("put Label");
    m_strLabel = strLabel;
    if (m_bNotifyOnSet) {
      UpdateListeners(L"Label");
    }
  }
  // Writes m_nCount directly, so the log shows "Reset" without a "put Count", and UpdateListeners
  // is called even when m_bNotifyOnSet is off.
  void Reset() {
    m_Log.push_back("Reset");
    m_nCount = 0;
    UpdateListeners(L"Count");
  }

  /// Registers the writable "Count", "Angle" and "Label" and the command "Reset", as a module would.
  void RegisterAll() {
    // A writable property takes three entries: the getter under "get_" and its name, the setter
    // under "put_" and its name, and the value type under the bare name. The descriptors are
    // passed by hand, so each must fit the signature of the method beside it.
    _AddDelegate(L"get_Count", TvoUtils::MakeMemento<&TestSource::GetCount>(this), kFnInt);
    _AddDelegate(L"put_Count", TvoUtils::MakeMemento<&TestSource::SetCount>(this), kFnPutInt);
    _AddType(L"Count", kInt);
    _AddDelegate(L"get_Angle", TvoUtils::MakeMemento<&TestSource::GetAngle>(this), kFnDouble);
    _AddDelegate(L"put_Angle", TvoUtils::MakeMemento<&TestSource::SetAngle>(this), kFnPutDouble);
    _AddType(L"Angle", kDouble);
    _AddDelegate(L"get_Label", TvoUtils::MakeMemento<&TestSource::GetLabel>(this), kFnString);
    _AddDelegate(L"put_Label", TvoUtils::MakeMemento<&TestSource::SetLabel>(this), kFnPutString);
    _AddType(L"Label", kString);
    _AddDelegate(L"Reset", TvoUtils::MakeMemento<&TestSource::Reset>(this), kFnVoid);
  }

  int m_nCount = 0;
  double m_dAngle = 0.0;
  CString m_strLabel;
  bool m_bNotifyOnSet = true;
  std::vector<std::string> m_Log;
  std::function<void(TestSource&)> m_OnDestroy;
  std::function<void()> m_OnGetCount;
};

/// A factory of TestSource objects for one name and one context name; counts what it is asked.
class TestFactory final : public IDataSourceFactory {
 public:
  // Keeps the pointers, not copies of the text, so both strings must live as long as the factory;
  // string literals do.
  TestFactory(const wchar_t* szName, const wchar_t* szContext) : m_szName(szName), m_szContext(szContext) {}

  void OnRegister() override { ++m_nOnRegister; }
  void OnUnregister() override { ++m_nOnUnregister; }
  const wchar_t* GetName() override {
    ++m_nGetName;
    return m_szName;
  }
  // The order matters: provider, then the hook, then PostConstruct. The hook thus gets a source
  // that already has its provider and can register properties before PostConstruct runs. The
  // factory keeps no pointer to the object and does not delete it. A refused creation is counted
  // as well.
  IDataSource* CreateDataSource(DataSourceProvider* provider) override {
    ++m_nCreate;
    if (!m_bMakes) {
      return nullptr;
    }
    auto* source = new TestSource;
    if (m_bGivesProvider) {
      source->SetDataSourceProvider(provider);
    }
    if (m_OnCreate) {
      m_OnCreate(*source);
    }
    if (m_bPostConstructs) {
      source->PostConstruct();
    }
    return source;
  }
  void AutoCreate(DataSourceProvider* /*provider*/) override {}
  const wchar_t* GetContextName() override {
    ++m_nGetContextName;
    return m_szContext;
  }

  const wchar_t* m_szName;
  const wchar_t* m_szContext;
  bool m_bMakes = true;
  /// The set-up steps that a factory owes the framework; a test leaves one out on purpose.
  bool m_bGivesProvider = true;
  bool m_bPostConstructs = true;
  std::function<void(TestSource&)> m_OnCreate;
  int m_nOnRegister = 0;
  int m_nOnUnregister = 0;
  int m_nGetName = 0;
  int m_nGetContextName = 0;
  int m_nCreate = 0;
};

/// A subscription of `Handler` of its owner to one event name, entering and leaving the table
/// the way the module's subscriptions do.
template <auto Handler>
class TestSubscription final : public AppEventListener::EventRegisterBase {
 public:
  // The owner is held as a plain pointer, so it has to outlive the entries that were made from it.
  TestSubscription(CString name, TvoUtils::MemberClass<Handler>* owner)
      : EventRegisterBase(std::move(name)), m_pOwner(owner) {}

  void RegisterEvent(AppEventTable& table) override { table.m_Map[m_strEventName].insert(Entry()); }
  void UnregisterEvent(AppEventTable& table) override {
    // Looks up with find, because indexing would create a key for a name that was not registered.
    auto it = table.m_Map.find(m_strEventName);
    if (it == table.m_Map.end()) {
      return;
    }
    it->second.erase(Entry());
    // Takes the name out together with its last handler, so that no key without handlers stays
    // behind in the table.
    if (it->second.empty()) {
      table.m_Map.erase(it);
    }
  }

  // Built anew for each use: the same owner and handler give the same entry, so unregistering
  // needs no memory of what registering put in. kFnVoid fits handlers that take nothing and return
  // nothing, as TestListener::OnEvent does.
  [[nodiscard]] EventHandlerEntry Entry() const {
    return EventHandlerEntry{&kFnVoid, static_cast<void*>(m_pOwner), TvoUtils::MemberCode<Handler>()};
  }

 private:
  TvoUtils::MemberClass<Handler>* m_pOwner;
};

/// A listener that subscribes OnEvent to each of its names and logs what the framework does to it.
class TestListener final : public AppEventListener {
 public:
  // The log is shared and not owned; null is allowed and silences the listener. Several listeners
  // on one log show their order by their tags.
  TestListener(std::vector<std::string>* log, std::string strTag, std::vector<CString> names, bool bKnown = true)
      : AppEventListener(bKnown), m_pLog(log), m_strTag(std::move(strTag)), m_Names(std::move(names)) {}
  TestListener(const TestListener& other) = default;
  TestListener& operator=(const TestListener& other) = default;

  // Each call is logged and runs the hook, but subscriptions are added only while the flag is
  // clear. With two names, two calls give two "init" lines and two subscriptions, not four.
  void InitEventMap() override {
    Log("init " + m_strTag);
    if (!m_bEventMapInitialized) {
      for (const CString& name : m_Names) {
        m_EventRegisters.push_back(std::make_shared<TestSubscription<&TestListener::OnEvent>>(name, this));
      }
    }
    m_bEventMapInitialized = true;
    if (m_OnInit) {
      m_OnInit(*this);
    }
  }
  void RegisterAppEventListeners() override {
    Log("register " + m_strTag);
    AppEventListener::RegisterAppEventListeners();
  }

  // The count goes up before the hook runs, so a hook can act on a given call, such as the second,
  // by reading m_nCalls.
  void OnEvent() {
    ++m_nCalls;
    Log(m_strTag);
    if (m_OnEvent) {
      m_OnEvent(*this);
    }
  }

  void Log(const std::string& line) {
    if (m_pLog != nullptr) {
      m_pLog->push_back(line);
    }
  }

  std::vector<std::string>* m_pLog;
  std::string m_strTag;
  std::vector<CString> m_Names;
  int m_nCalls = 0;
  std::function<void(TestListener&)> m_OnInit;
  std::function<void(TestListener&)> m_OnEvent;
};

}  // namespace test_support
