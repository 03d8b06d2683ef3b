// SPDX-License-Identifier: Apache-2.0
// The framework's by-name map of a bound object's delegates and types.
#pragma once

#include <memory>

#include <DataBinding/Api.h>
#include <DataBinding/RuntimeTypeBase.h>
#include <TvoUtils/CString.h>
#include <TvoUtils/Delegate.h>

/// Delegates and types registered by name. A copy holds the same names, its delegates bound to
/// the copy's own complete object.
class DATABINDING_API IReflectable {
 public:
  IReflectable();
  IReflectable(const IReflectable& other);
  IReflectable& operator=(const IReflectable& other);
  virtual ~IReflectable();

  /// The delegate registered under `name` when its descriptor `IsSameType` as `type`; else empty.
  virtual TvoUtils::DelegateMemento GetDynamicDelegate(const CString& name, const runtime_type_base& type);
  /// The descriptor registered under `name` (a type entry, or a delegate's signature); a name
  /// that is not registered gives `IReflectable::NoType()`.
  virtual const runtime_type_base& GetDynamicType(const CString& name);

  /// The descriptor that stands for "nothing registered"; it is the same type only as itself.
  /// The host's own: the module never asks for it.
  static const runtime_type_base& NoType() noexcept;

  /// Registers a delegate; a name registered before keeps its first entry.
  void _AddDelegate(const CString& name, const TvoUtils::DelegateMemento& delegate, const runtime_type_base& type);
  /// Registers a type; a name registered before keeps its first entry.
  void _AddType(const CString& name, const runtime_type_base& type);

 private:
  struct Map;
  std::unique_ptr<Map> m_pMap;
};
