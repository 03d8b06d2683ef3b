// SPDX-License-Identifier: Apache-2.0
// Class templates that join a data-source class to the data-binding framework: the property map
// queued for post-construction, the registered name, creation and lookup, and the factory.
#pragma once

#include <DataBinding/DataSource.h>
#include <DataBinding/Registrar.h>
#include <TvoFrmWk/DataContext.h>
#include <TvoUtils/CString.h>
#include <TvoUtils/Delegate.h>

template <class T>
class DataSource;

namespace etc_detail {
/// The T that `pHolder` keeps under T's registered name, or null.
template <class T, class Holder>
T* FindDataSource(Holder* pHolder) {
  if (pHolder == nullptr) {
    return nullptr;
  }
  IDataSource* pSource = pHolder->GetDataSource(DataSource<T>::GetRegisteredDataSourceName());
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
/// `DataSource<T>`. Every member is defined out of the class, in the module, so that each has a symbol.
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
