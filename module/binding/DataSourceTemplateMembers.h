// SPDX-License-Identifier: Apache-2.0
// The bodies of the data-source templates and the registered name they hand out. Apart from the
// installed declarations because only the module instantiates the templates (for its one
// data-source class, exported from there): a host reaches every member through the exports.
#pragma once

#include <EllipseToolCore/DataSourceTemplates.h>
#include <TvoUtils/CString.h>
#include <TvoUtils/Delegate.h>

namespace etc_detail {
/// The registered name for a run-time type name: demangled, without a leading "class " or
/// "struct ", widened.
CString RegisteredNameFromTypeName(const char* typeName);

/// T's registered name, built on first use and kept until the module unloads, after the factory
/// that hands it out has unregistered. Defined once for each data-source class by the module.
template <class T>
const wchar_t* RegisteredName();

/// Runs the complete T's `FillDataSourceMap` for the `PartialDataSource<T>` part the delegate
/// holds. The part is bound while T is still being built, when converting it down to T would be
/// undefined; the conversion waits for the call, after construction, when the object is a T.
template <class T>
void FillMapOfComplete(void* pPart) {
  static_cast<T*>(static_cast<PartialDataSource<T>*>(pPart))->FillDataSourceMap();
}
}  // namespace etc_detail

template <class T>
PartialDataSource<T>::PartialDataSource() {
  CallOnPostConstruct(TvoUtils::Delegate<void()>(TvoUtils::DelegateMemento{
      static_cast<void*>(this), reinterpret_cast<TvoUtils::DelegateCode>(&etc_detail::FillMapOfComplete<T>)}));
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
