// SPDX-License-Identifier: Apache-2.0
// A property bar's binding to a data source, as a host's user interface binds one: by name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <DataBinding/DataSource.h>

namespace hostsim {

/// A property value as the bar shows it.
using Value = std::variant<int, double, CString>;

/// The outcome of a binding operation.
enum class BindStatus {
  kOk,
  kNotFound,   // no entry of that name
  kWrongType,  // an entry exists but its descriptor is not what the bar expects or was given
  kReadOnly,   // a property without "put_"
  kNotBound,   // the name was not bound to this bar
};

/// "ok", "not found", "wrong type", "read-only", "not bound".
DATABINDING_API const char* ToString(BindStatus status);

/// Binds properties and commands of one data source by name. A property "X" needs "get_X" (a
/// function of no parameter returning int, double or CString) and the type entry "X" (that type,
/// const when read-only); "put_X", when present, takes a const reference to it. A command is a
/// delegate of type void() under its own name. Descriptors are checked by their operations.
///
/// When the data source notifies a bound property, the bar re-reads it after the current host
/// operation: `Flush` re-reads every property notified since the last flush, once each, in the
/// order first notified. With `SetRereadAtOnce(true)` it re-reads inside `UpdateListeners`.
class DATABINDING_API PropertyBar final : private IPropertyListener {
 public:
  explicit PropertyBar(IDataSource* source);
  PropertyBar(const PropertyBar&) = delete;
  PropertyBar& operator=(const PropertyBar&) = delete;
  ~PropertyBar();

  /// kNotFound when "get_X" or "X" has no entry, kWrongType when any descriptor differs from what
  /// the bar expects or the framework gives no delegate for it, kNotBound once detached.
  /// A failed bind binds nothing and calls nothing.
  ///
  /// Binding, reading, writing or invoking after the data source was destroyed under the bar (not
  /// detached first) is a violation: a host's bar would call into freed memory. So is making a bar
  /// for a data source that is no longer alive.
  BindStatus BindProperty(const CString& name);
  /// kNotFound when "C" has no entry, kWrongType when it is not a delegate of type void().
  BindStatus BindCommand(const CString& name);

  /// Reads through "get_X". `status` receives the outcome; a name not bound reads as int 0.
  Value Get(const CString& name, BindStatus* status = nullptr);
  /// Writes through "put_X"; a value of another alternative than the property's is kWrongType and
  /// calls nothing, except that an int is accepted for a double property.
  BindStatus Set(const CString& name, const Value& value);
  BindStatus Invoke(const CString& name);

  /// The value last read for `name` (by Get or a re-read), if any.
  [[nodiscard]] const Value* Shown(const CString& name) const;
  /// Whether the property has a setter; false for a name not bound.
  [[nodiscard]] bool IsWritable(const CString& name) const;

  void SetRereadAtOnce(bool bAtOnce);
  /// Re-reads what was notified; returns how many properties it read. Notifications that arrive
  /// during the flush wait for the next one.
  std::size_t Flush();
  /// Every `UpdateListeners` call that reaches the bar, as it arrives.
  void SetNotifyObserver(std::function<void(const CString& name)> observer);
  /// Stops listening: the data source is going away.
  void Detach();

  [[nodiscard]] IDataSource* Source() const { return m_pSource; }

 private:
  void OnPropertyChanged(IDataSource& source, const CString& name) override;
  void OnSourceDestroyed(IDataSource& source) override;
  bool UsedAfterDestruction(const char* operation, const CString& name) const;
  struct Impl;
  IDataSource* m_pSource;
  std::unique_ptr<Impl> m_pImpl;
};

}  // namespace hostsim
