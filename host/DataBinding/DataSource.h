// SPDX-License-Identifier: Apache-2.0
// Data sources as the framework sees them: a broadcaster of property changes with a by-name map.
#pragma once

#include <DataBinding/Api.h>
#include <DataBinding/Reflectable.h>
#include <TvoUtils/CString.h>
#include <TvoUtils/PostConstructible.h>

class DataSourceProvider;
class DataSourceImpl;

/// Told by a data source which property to read again.
class DATABINDING_API IBroadcaster {
 public:
  virtual ~IBroadcaster();
  /// Every binding of the property `name` reads it again.
  virtual void UpdateListeners(const CString& name) = 0;
};

/// The framework's handle on the module's own data-source class; state-free.
class DATABINDING_API IDataSourceBase {
 public:
  virtual ~IDataSourceBase();
};

/// A data source: it broadcasts property changes, is reflectable, and has a registered name.
class DATABINDING_API IDataSource : public IBroadcaster, public IReflectable {
 public:
  ~IDataSource() override;
  virtual const wchar_t* GetDataSourceName() const = 0;
  virtual IDataSourceBase* GetDataSourceBaseImpl() = 0;

  /// The object's `IDataSourceBase`, as `GetDataSourceBaseImpl` gives it, or null.
  IDataSourceBase* GetDataSourceBase();
};

/// Receives the names that a data source broadcasts; what a property bar's binding implements.
/// The host's own: the module never sees a listener.
class DATABINDING_API IPropertyListener {
 public:
  virtual void OnPropertyChanged(IDataSource& source, const CString& name) = 0;
  /// The data source is being destroyed; it calls the listener no more.
  virtual void OnSourceDestroyed(IDataSource& source) = 0;

 protected:
  ~IPropertyListener() = default;
};

/// The framework's per-object state of a data source: its provider and its listeners.
class DATABINDING_API DataSourceImpl : public TvoUtils::PostConstructible, public IDataSource {
 public:
  DataSourceImpl();
  /// A copy belongs to the same provider and has no listeners of its own.
  DataSourceImpl(const DataSourceImpl& other);
  DataSourceImpl& operator=(const DataSourceImpl& other);
  ~DataSourceImpl() override;

  void UpdateListeners(const CString& name) override;

  void SetDataSourceProvider(DataSourceProvider* provider);
  // The host's own, below: the module neither asks for its provider nor handles listeners.
  [[nodiscard]] DataSourceProvider* GetDataSourceProvider() const { return m_pProvider; }

  /// Listeners are told of every name broadcast while they are attached; a listener removed
  /// during a broadcast is not called again.
  void AddListener(IPropertyListener* listener);
  void RemoveListener(IPropertyListener* listener);

 private:
  struct Listeners;
  DataSourceProvider* m_pProvider = nullptr;
  Listeners* m_pListeners = nullptr;
};

/// Holds data sources by name and owns them. Everything but `GetDataSource` is the host's own.
class DATABINDING_API DataSourceProvider {
 public:
  DataSourceProvider();
  DataSourceProvider(const DataSourceProvider&) = delete;
  DataSourceProvider& operator=(const DataSourceProvider&) = delete;
  virtual ~DataSourceProvider();

  /// The data source registered under `name`, or null.
  IDataSource* GetDataSource(const wchar_t* name);

  /// Creates the data source `name` with the registered factory whose context name is
  /// `GetContextName()` and keeps it; an existing one is returned as it is. Null when no such
  /// factory is registered or it made nothing.
  IDataSource* CreateDataSource(const wchar_t* name);
  /// Destroys the data source `name`, if held.
  void DestroyDataSource(const wchar_t* name);
  /// Destroys every data source held.
  void DestroyAll();

  /// The context name that selects the factories of this provider.
  virtual const wchar_t* GetContextName() const;

 private:
  struct Sources;
  Sources* m_pSources;
};
