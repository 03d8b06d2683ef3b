// Class templates that join a data-source class to the data-binding framework: the property map
// queued for post-construction, the registered name, creation and lookup, and the factory.
#pragma once

#include <new>

#include <DataBinding/DataSource.h>
#include <DataBinding/Registrar.h>
#include <TvoFrmWk/DataContext.h>
#include <TvoUtils/CString.h>
#include <TvoUtils/Delegate.h>

namespace etc_detail {
/// The registered name for a run-time type name: demangled, without a leading "class " or
/// "struct ", widened.
CString RegisteredNameFromTypeName(const char* typeName);
}  // namespace etc_detail

/// Joins T to the framework's `DataSourceImpl`, shared as a virtual base, and queues T's
/// `FillDataSourceMap` to run at post-construction. Abstract: the name and base come from
/// `DataSource<T>`.
template <class T>
class PartialDataSource : public virtual DataSourceImpl {
 protected:
  /// `pComplete` is the object under construction, as T: converting `this` down to T here would
  /// be undefined, as the object is not a T yet.
  explicit PartialDataSource(T* pComplete) {
    CallOnPostConstruct(TvoUtils::Delegate<void()>::template Bind<&T::FillDataSourceMap>(pComplete));
  }
  /// A copy queues nothing: the copy's map comes with its `DataSourceImpl` part.
  PartialDataSource(const PartialDataSource& other) : DataSourceImpl(other) {}
  PartialDataSource& operator=(const PartialDataSource& other) {
    DataSourceImpl::operator=(other);
    return *this;
  }
  ~PartialDataSource() override = default;
};

/// Adds the registered name, creation by the factory and lookup by name.
template <class T>
class DataSource : public IDataSourceBase, public PartialDataSource<T> {
 public:
  /// T's name as the run-time type information spells it, without decoration; built on first
  /// use, the same pointer on every call, valid until unload.
  static const wchar_t* GetRegisteredDataSourceName() {
    static const CString strName = etc_detail::RegisteredNameFromTypeName(typeid(T).name());
    return strName.c_str();
  }

  const wchar_t* GetDataSourceName() const override { return GetRegisteredDataSourceName(); }
  IDataSourceBase* GetDataSourceBaseImpl() override { return this; }

  /// A new T with its provider set, post-constructed; null when none could be made.
  static T* CreateDataSourceInstance(DataSourceProvider* pProvider) {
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

  /// Data sources of this kind are made only on request.
  static void AutoCreateInstance(DataSourceProvider* /*pProvider*/) {}

  /// The T that `holder` keeps under the registered name, or null.
  template <class Holder>
  static T* FindIn(Holder* pHolder) {
    if (pHolder == nullptr) {
      return nullptr;
    }
    IDataSource* pSource = pHolder->GetDataSource(GetRegisteredDataSourceName());
    if (pSource == nullptr) {
      return nullptr;
    }
    IDataSourceBase* pBase = pSource->GetDataSourceBase();
    if (pBase == nullptr) {
      return nullptr;
    }
    return static_cast<T*>(static_cast<DataSource*>(pBase));
  }

 protected:
  explicit DataSource(T* pComplete) : PartialDataSource<T>(pComplete) {}
  DataSource(const DataSource& other) : DataSourceImpl(other), IDataSourceBase(other), PartialDataSource<T>(other) {}
  DataSource& operator=(const DataSource& other) {
    PartialDataSource<T>::operator=(other);
    return *this;
  }
  ~DataSource() override = default;

  /// The provider's T, or null.
  static T* GetDataSource(DataSourceProvider* pProvider) { return FindIn(pProvider); }
};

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
  const wchar_t* GetName() override { return DataSource<T>::GetRegisteredDataSourceName(); }
  IDataSource* CreateDataSource(DataSourceProvider* pProvider) override {
    T* pSource = DataSource<T>::CreateDataSourceInstance(pProvider);
    return pSource != nullptr ? static_cast<IDataSource*>(pSource) : nullptr;
  }
  void AutoCreate(DataSourceProvider* pProvider) override { DataSource<T>::AutoCreateInstance(pProvider); }
  const wchar_t* GetContextName() override { return m_strContextName.c_str(); }

  CString m_strContextName;
};
