// SPDX-License-Identifier: Apache-2.0
// The outsider host's data-binding framework: data sources, their by-name maps, the registrar and
// the providers that create data sources through it.
#include <algorithm>

#include "Outsider.h"

namespace {

// The descriptor of what is not registered; it is the same type only as itself.
class NoType final : public runtime_type_base {
 public:
  bool IsDifferentType(const runtime_type_base& other) const override { return !IsSameType(other); }
  bool IsSameType(const runtime_type_base& other) const override { return &other == this; }
  // The derived types all lead back to this object, so a chain of such calls stays on a valid
  // descriptor.
  const runtime_type_base& GetConstType() const override { return *this; }
  const runtime_type_base& GetPointerType() const override { return *this; }
  const runtime_type_base& GetReferenceType() const override { return *this; }
  bool IsConst() const override { return false; }
  bool IsFunction() const override { return false; }
  bool IsPointer() const override { return false; }
  bool IsReference() const override { return false; }
  bool IsVoid() const override { return false; }
  const runtime_type_base& GetNonConstType() const override { return *this; }
  const runtime_type_base& GetPointeeType() const override { return *this; }
  const runtime_type_base& GetReferencedType() const override { return *this; }
  int GetParameterCount() const override { return 0; }
  const runtime_type_base& GetParameterType(int /*index*/) const override { return *this; }
  const runtime_type_base& GetResultType() const override { return *this; }
  std::string GetTypeName() const override { return "(none)"; }
};
const NoType g_NoType;

struct Entry {
  TvoUtils::DelegateMemento memento{};
  // Not owned: the registered descriptor has to outlive the entry.
  const runtime_type_base* pType = nullptr;
};

}  // namespace

struct IReflectable::Map {
  std::map<CString, Entry> entries;
};

IDataSourceBase::~IDataSourceBase() = default;
IBroadcaster::~IBroadcaster() = default;

IReflectable::IReflectable() : m_pMap(new Map) {}
// The copy gets an empty map of its own. Sharing the pointer would delete the map twice, and
// copied mementos would still carry the object pointers registered for the other instance.
IReflectable::IReflectable(const IReflectable& /*other*/) : m_pMap(new Map) {}
IReflectable& IReflectable::operator=(const IReflectable& /*other*/) { return *this; }
IReflectable::~IReflectable() { delete m_pMap; }

TvoUtils::DelegateMemento IReflectable::GetDynamicDelegate(const CString& name, const runtime_type_base& type) {
  auto it = m_pMap->entries.find(name);
  // Three cases give the null memento: an unknown name, an entry that holds a type alone, and a
  // registered type that does not accept the requested one. The end test has to come first, as the
  // others read the entry.
  if (it == m_pMap->entries.end() || it->second.memento.m_pfnCode == nullptr || !it->second.pType->IsSameType(type)) {
    return TvoUtils::DelegateMemento{nullptr, nullptr};
  }
  return it->second.memento;
}

const runtime_type_base& IReflectable::GetDynamicType(const CString& name) {
  auto it = m_pMap->entries.find(name);
  // An unknown name yields the placeholder descriptor, so callers get a usable reference without a
  // check.
  return it == m_pMap->entries.end() ? g_NoType : *it->second.pType;
}

void IReflectable::_AddDelegate(const CString& name, const TvoUtils::DelegateMemento& delegate,
                                const runtime_type_base& type) {
  // The first registration of a name wins, since emplace leaves an existing entry alone. A name
  // first added by _AddType therefore stays without a delegate even if _AddDelegate follows.
  m_pMap->entries.emplace(name, Entry{delegate, &type});
}

void IReflectable::_AddType(const CString& name, const runtime_type_base& type) {
  m_pMap->entries.emplace(name, Entry{{nullptr, nullptr}, &type});
}

IDataSource::~IDataSource() = default;
IDataSourceBase* IDataSource::GetDataSourceBase() { return GetDataSourceBaseImpl(); }

DataSourceImpl::DataSourceImpl() : m_pProvider(nullptr), m_pFramework(nullptr) {}
// Only the provider carries over. The base copies start with an empty queue and an empty map, so
// the new object has to register its own names.
DataSourceImpl::DataSourceImpl(const DataSourceImpl& other)
    : PostConstructible(other), IDataSource(other), m_pProvider(other.m_pProvider), m_pFramework(nullptr) {}
DataSourceImpl& DataSourceImpl::operator=(const DataSourceImpl& other) {
  // The target keeps its own map, queue and framework word.
  m_pProvider = other.m_pProvider;
  return *this;
}
DataSourceImpl::~DataSourceImpl() = default;

// Calls no listener: the name is appended to a log, which keeps order and repeats.
void DataSourceImpl::UpdateListeners(const CString& name) { outsider::Notified().push_back(name); }

void DataSourceImpl::SetDataSourceProvider(DataSourceProvider* provider) {
  if (provider == nullptr) {
    outsider::Complain("SetDataSourceProvider with no provider");
  }
  // Any entry in the map is taken as the sign that post-construction has run. Like a null
  // provider, this is recorded without stopping the assignment below.
  if (!m_pMap->entries.empty()) {
    outsider::Complain("SetDataSourceProvider after the data source was post-constructed");
  }
  m_pProvider = provider;
}

namespace {

class Registrar final : public IDataSourceRegistrar {
 public:
  int Register(IDataSourceFactory* factory) override {
    // Not checked for duplicates: a factory registered twice is listed twice.
    outsider::Factories().push_back(factory);
    return 1;
  }
  int Unregister(IDataSourceFactory* factory) override {
    // The registrar may still ask a factory for its name while it takes the factory out.
    outsider::NamesAtUnregister().emplace_back(factory->GetName());
    auto& factories = outsider::Factories();
    // Removes every occurrence of the factory, and changes nothing if it was not listed.
    factories.erase(std::remove(factories.begin(), factories.end(), factory), factories.end());
    return 1;
  }
};

}  // namespace

IDataSourceRegistrar* IDataSourceRegistrar::GetInstance() {
  static Registrar s_Registrar;
  return &s_Registrar;
}

DataSourceProvider::~DataSourceProvider() = default;

IDataSource* DataSourceProvider::GetDataSource(const wchar_t* name) {
  // The lookup builds a string from the name, so the name must not be null. The source found still
  // belongs to the provider's map.
  auto it = m_Sources.find(name);
  return it == m_Sources.end() ? nullptr : it->second;
}

namespace outsider {

std::vector<IDataSourceFactory*>& Factories() {
  // Built on first use, so a factory registered during another source's static initialisation
  // finds the list ready.
  static std::vector<IDataSourceFactory*> s_Factories;
  return s_Factories;
}

std::vector<CString>& NamesAtUnregister() {
  static std::vector<CString> s_Names;
  return s_Names;
}

std::vector<CString>& Notified() {
  static std::vector<CString> s_Names;
  return s_Names;
}

IDataSource* CreateDataSource(DataSourceProvider& provider, const wchar_t* name) {
  for (IDataSourceFactory* factory : Factories()) {
    // Name and context must both match, and the first match decides: if that factory returns null,
    // the search ends there and later factories are not tried.
    if (CString(factory->GetName()) == name && CString(factory->GetContextName()) == provider.m_strContextName) {
      IDataSource* source = factory->CreateDataSource(&provider);
      // A null result is not stored, so DestroyAll and the lookups see real sources only.
      if (source != nullptr) {
        provider.m_Sources[name] = source;
      }
      return source;
    }
  }
  return nullptr;
}

void DestroyAll(DataSourceProvider& provider) {
  std::map<CString, IDataSource*> sources;
  // The provider's map is emptied before the first delete, so a destructor that looks up a source
  // gets null and not a pointer to one already destroyed.
  sources.swap(provider.m_Sources);
  for (auto& [name, source] : sources) {
    delete source;
  }
}

TvoUtils::DelegateMemento Delegate(IDataSource& source, const CString& name, std::string* typeName) {
  // The registered descriptor is passed back as the requested type, so the delegate lookup
  // compares it with itself. An unknown name gives "(none)" and a null memento.
  const runtime_type_base& type = source.GetDynamicType(name);
  *typeName = type.GetTypeName();
  return source.GetDynamicDelegate(name, type);
}

}  // namespace outsider
