// SPDX-License-Identifier: Apache-2.0
// A data context: the holder of the data sources of one part of the application, by name.
#pragma once

#include <DataBinding/DataSource.h>
#include <TvoFrmWk/Api.h>
#include <TvoUtils/CString.h>

/// Data sources of one context, created through the registered factories of the same context
/// name. That a context is a `DataSourceProvider` is the host's choice; the lookup by name is the
/// context's own member.
class TVOFRMWK_API DataContext : public DataSourceProvider {
 public:
  explicit DataContext(CString contextName);
  ~DataContext() override;

  /// The context's data source of that name, or null.
  IDataSource* GetDataSource(const wchar_t* name) const;

  const wchar_t* GetContextName() const override;

 private:
  CString m_strContextName;
};
