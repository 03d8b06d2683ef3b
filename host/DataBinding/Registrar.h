// SPDX-License-Identifier: Apache-2.0
// The process-wide registrar of data-source factories.
#pragma once

#include <DataBinding/Api.h>

class DataSourceProvider;
class IDataSource;

/// Makes the data sources of one registered name, for the data context it names.
class IDataSourceFactory {
 public:
  /// Offered by the registrar when a factory is registered; the module's does nothing.
  virtual void OnRegister() = 0;
  /// Offered by the registrar when a factory is unregistered; the module's does nothing.
  virtual void OnUnregister() = 0;
  virtual const wchar_t* GetName() = 0;
  virtual IDataSource* CreateDataSource(DataSourceProvider* provider) = 0;
  virtual void AutoCreate(DataSourceProvider* provider) = 0;
  virtual const wchar_t* GetContextName() = 0;

 protected:
  ~IDataSourceFactory() = default;
};

/// The one registrar of the process.
class DATABINDING_API IDataSourceRegistrar {
 public:
  static IDataSourceRegistrar* GetInstance();

  /// Keeps `factory` until `Unregister`; true when it was not registered yet.
  virtual bool Register(IDataSourceFactory* factory) = 0;
  /// Forgets `factory`; true when it was registered.
  virtual bool Unregister(IDataSourceFactory* factory) = 0;
  /// The factory registered for the data-source `name` in the data context `contextName`, or null.
  /// The host's own slot, after the two the module calls; the bool results are the host's choice.
  virtual IDataSourceFactory* Find(const wchar_t* name, const wchar_t* contextName) const = 0;

 protected:
  ~IDataSourceRegistrar() = default;
};
