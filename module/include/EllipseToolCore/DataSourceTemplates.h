// Class templates that join a data-source class to the data-binding framework: the property map
// queued for post-construction, the registered name, creation and lookup, and the factory.
#pragma once

#include <new>

#include <DataBinding/DataSource.h>
#include <DataBinding/Registrar.h>
#include <TvoFrmWk/DataContext.h>
#include <TvoUtils/CString.h>
#include <TvoUtils/Delegate.h>

template <class T>
class DataSource;

namespace etc_detail {
/// The registered name for a run-time type name: demangled, without a leading "class " or
/// "struct ", widened.
CString RegisteredNameFromTypeName(const char* typeName);

/// T's registered name, built on first use and kept until the module unloads, after the factory
/// that hands it out has unregistered. Defined once for each data-source class by the module.
template <class T>
const wchar_t* RegisteredName();

/// The complete T of which `pPart` is a part, while T is still being built: converting `pPart`
/// down to T then would be undefined, as the object is not a T yet. The path from T to Part has
/// no virtual step, so the distance is a constant of T's layout; it is measured on storage where
/// no object ever lives, which is never read or written.
template <class T, class Part>
T* CompleteObjectOf(Part* pPart) noexcept {
  alignas(T) static unsigned char s_Probe[sizeof(T)];
  auto* pProbe = reinterpret_cast<T*>(s_Probe);
  const auto nOffset = reinterpret_cast<unsigned char*>(static_cast<Part*>(pProbe)) - s_Probe;
  return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(pPart) - nOffset);
}

/// The T that `pHolder` keeps under T's registered name, or null.
template <class T, class Holder>
T* FindDataSource(Holder* pHolder) {
  if (pHolder == nullptr) {
    return nullptr;
  }
  IDataSource* pSource = pHolder->GetDataSource(RegisteredName<T>());
  if (pSource == nullptr) {
    return nullptr;
  }
  IDataSourceBase* pBase = pSource->GetDataSourceBase();
  if (pBase == nullptr) {
    return nullptr;
  }
  return static_cast<T*>(static_cast<DataSource<T>*>(pBase));
}
}  // namespace etc_detail

/// Joins T to the framework's `DataSourceImpl`, shared as a virtual base, and queues T's
/// `FillDataSourceMap` to run at post-construction. Abstract: the name and base come from
/// `DataSource<T>`. Every member is defined out of the class, so that each has a symbol.
template <class T>
class PartialDataSource : public virtual DataSourceImpl {
 protected:
  PartialDataSource();
  /// A copy queues nothing: the copy's map comes with its `DataSourceImpl` part.
  PartialDataSource(const PartialDataSource& other);
  PartialDataSource& operator=(const PartialDataSource& other);
  ~PartialDataSource() override;
};

/// Adds the registered name, creation by the factory and lookup by name.
template <class T>
class DataSource : public IDataSourceBase, public PartialDataSource<T> {
 public:
  /// T's name as the run-time type information spells it, without decoration; built on first
  /// use, the same pointer on every call, valid until unload.
  static const wchar_t* GetRegisteredDataSourceName();

  const wchar_t* GetDataSourceName() const override;
  IDataSourceBase* GetDataSourceBaseImpl() override;

  /// A new T with its provider set, post-constructed; null when none could be made.
  static T* CreateDataSourceInstance(DataSourceProvider* pProvider);
  /// Data sources of this kind are made only on request.
  static void AutoCreateInstance(DataSourceProvider* pProvider);

 protected:
  DataSource();
  DataSource(const DataSource& other);
  DataSource& operator=(const DataSource& other);
  ~DataSource() override;

  /// The provider's T, or null.
  static T* GetDataSource(DataSourceProvider* pProvider);
};

template <class T>
PartialDataSource<T>::PartialDataSource() {
  CallOnPostConstruct(
      TvoUtils::Delegate<void()>::template Bind<&T::FillDataSourceMap>(etc_detail::CompleteObjectOf<T>(this)));
}
template <class T>
PartialDataSource<T>::PartialDataSource(const PartialDataSource& other) : DataSourceImpl(other) {}
template <class T>
PartialDataSource<T>& PartialDataSource<T>::operator=(const PartialDataSource& other) {
  DataSourceImpl::operator=(other);
  return *this;
}
template <class T>
PartialDataSource<T>::~PartialDataSource() = default;

template <class T>
const wchar_t* DataSource<T>::GetRegisteredDataSourceName() {
  return etc_detail::RegisteredName<T>();
}
template <class T>
const wchar_t* DataSource<T>::GetDataSourceName() const {
  return GetRegisteredDataSourceName();
}
template <class T>
IDataSourceBase* DataSource<T>::GetDataSourceBaseImpl() {
  return this;
}
template <class T>
T* DataSource<T>::CreateDataSourceInstance(DataSourceProvider* pProvider) {
  T* pSource = nullptr;
  try {
    pSource = new T();
  } catch (...) {
    return nullptr;
  }
  pSource->SetDataSourceProvider(pProvider);
  pSource->PostConstruct();
  return pSource;
}
template <class T>
void DataSource<T>::AutoCreateInstance(DataSourceProvider* /*pProvider*/) {}
template <class T>
DataSource<T>::DataSource() = default;
template <class T>
DataSource<T>::DataSource(const DataSource& other)
    : DataSourceImpl(other), IDataSourceBase(other), PartialDataSource<T>(other) {}
template <class T>
DataSource<T>& DataSource<T>::operator=(const DataSource& other) {
  PartialDataSource<T>::operator=(other);
  return *this;
}
template <class T>
DataSource<T>::~DataSource() = default;
template <class T>
T* DataSource<T>::GetDataSource(DataSourceProvider* pProvider) {
  return etc_detail::FindDataSource<T>(pProvider);
}

/// The factory of T's data sources, registered with the framework from construction to
/// destruction.
template <class T>
class DataSourceFactory final : public IDataSourceFactory {
 public:
  explicit DataSourceFactory(const wchar_t* contextName) : m_strContextName(contextName) {
    IDataSourceRegistrar::GetInstance()->Register(this);
  }
  DataSourceFactory(const DataSourceFactory&) = delete;
  DataSourceFactory& operator=(const DataSourceFactory&) = delete;
  ~DataSourceFactory() { IDataSourceRegistrar::GetInstance()->Unregister(this); }

  void OnRegister() override {}
  void OnUnregister() override {}
  const wchar_t* GetName() override { return etc_detail::RegisteredName<T>(); }
  IDataSource* CreateDataSource(DataSourceProvider* pProvider) override {
    T* pSource = DataSource<T>::CreateDataSourceInstance(pProvider);
    return pSource != nullptr ? static_cast<IDataSource*>(pSource) : nullptr;
  }
  void AutoCreate(DataSourceProvider* pProvider) override { DataSource<T>::AutoCreateInstance(pProvider); }
  const wchar_t* GetContextName() override { return m_strContextName.c_str(); }

  CString m_strContextName;
};
