// SPDX-License-Identifier: Apache-2.0
// Reference-count bases: the count lives in the innermost base, `Release` in the next one.
#pragma once

#include <atomic>
#include <cstdint>

#include <TvoUtils/Api.h>

namespace TvoUtils {
namespace helpers {

/// Holds the reference count. A new object and a copy both start at 0; assignment leaves it.
template <class T, int Tag>
class refcount_helper_impl {
 public:
  refcount_helper_impl() noexcept = default;
  refcount_helper_impl(const refcount_helper_impl& /*other*/) noexcept {}
  refcount_helper_impl& operator=(const refcount_helper_impl& /*other*/) noexcept { return *this; }

  /// Takes a reference: a locked increment.
  void AddRef() noexcept { std::atomic_ref<std::int32_t>(m_nRefCount).fetch_add(1, std::memory_order_relaxed); }
  /// The host's own reading of the count, inline; the module never calls it.
  [[nodiscard]] std::int32_t GetRefCount() const noexcept {
    return std::atomic_ref<const std::int32_t>(m_nRefCount).load(std::memory_order_relaxed);
  }

 protected:
  ~refcount_helper_impl() = default;

  alignas(std::atomic_ref<std::int32_t>::required_alignment) std::int32_t m_nRefCount = 0;
};

}  // namespace helpers

/// Adds `Release`, which drops one reference and destroys the object through T's virtual
/// destructor when none is left. Defined by the host library that owns T.
template <class T, int Tag>
class solo_refcount_helper : public helpers::refcount_helper_impl<T, Tag + 1> {
 public:
  /// Returns the references left; the object is gone when it returns 0.
  unsigned long Release() noexcept;

 protected:
  ~solo_refcount_helper() = default;
};

}  // namespace TvoUtils
