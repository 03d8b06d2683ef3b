// SPDX-License-Identifier: Apache-2.0
// Data contexts: providers whose factories are chosen by the context's own name.
#include <TvoFrmWk/DataContext.h>

#include <utility>

DataContext::DataContext(CString contextName) : m_strContextName(std::move(contextName)) {}

// The data sources go while the context is still whole, so that their destructors still see
// this context's name.
DataContext::~DataContext() { DestroyAll(); }

// The provider's lookup, which is not const: a lookup changes nothing the context shows.
IDataSource* DataContext::GetDataSource(const wchar_t* name) const {
  return const_cast<DataContext*>(this)->DataSourceProvider::GetDataSource(name);
}

const wchar_t* DataContext::GetContextName() const { return m_strContextName.c_str(); }
