// SPDX-License-Identifier: Apache-2.0
// The reflection type descriptor interface through which the framework learns every bound type.
#pragma once

#include <string>

/// One descriptor object per type, static for the life of the library that made it. Descriptors
/// are compared with `IsSameType`, never by address: each library may hold its own copy.
/// Descriptors are never destroyed through this interface, so it has no virtual destructor;
/// that keeps every descriptor constant-initialised.
class runtime_type_base {
 public:
  virtual bool IsDifferentType(const runtime_type_base& other) const = 0;
  virtual bool IsSameType(const runtime_type_base& other) const = 0;
  virtual const runtime_type_base& GetConstType() const = 0;
  virtual const runtime_type_base& GetPointerType() const = 0;
  virtual const runtime_type_base& GetReferenceType() const = 0;
  virtual bool IsConst() const = 0;
  virtual bool IsFunction() const = 0;
  virtual bool IsPointer() const = 0;
  virtual bool IsReference() const = 0;
  virtual bool IsVoid() const = 0;
  virtual const runtime_type_base& GetNonConstType() const = 0;
  virtual const runtime_type_base& GetPointeeType() const = 0;
  virtual const runtime_type_base& GetReferencedType() const = 0;
  virtual int GetParameterCount() const = 0;
  virtual const runtime_type_base& GetParameterType(int index) const = 0;
  virtual const runtime_type_base& GetResultType() const = 0;
  virtual std::string GetTypeName() const = 0;

 protected:
  constexpr runtime_type_base() noexcept = default;
  ~runtime_type_base() = default;
  constexpr runtime_type_base(const runtime_type_base&) noexcept = default;
  runtime_type_base& operator=(const runtime_type_base&) = delete;
};
