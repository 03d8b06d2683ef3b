// SPDX-License-Identifier: Apache-2.0
// The bodies of the data-source templates and the registered name they hand out. Apart from the
// installed declarations because only the module instantiates the templates (for its one
// data-source class, exported from there): a host reaches every member through the exports.
#pragma once

#include <new>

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
}  // namespace etc_detail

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
