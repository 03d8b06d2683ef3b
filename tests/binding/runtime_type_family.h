// SPDX-License-Identifier: Apache-2.0
// The descriptor family written out form by form, independently of how RuntimeType.h recognises it.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include <binding/RuntimeType.h>

namespace runtime_type_test {

// Spells out the types that count as the family and turns them into descriptor addresses. Type
// lists carry it all at compile time: a form template expands one base type into its variants,
// concatenation joins the variants into a single list, and membership and the descriptor array are
// both derived from that list. Its order is what pairs entries between two libraries.
template <class... T>
struct TypeList {
  static constexpr std::size_t kSize = sizeof...(T);
};

// Left undefined, so concatenating no lists at all fails to compile.
template <class... L>
struct ConcatList;
template <class... A>
struct ConcatList<TypeList<A...>> {
  using Type = TypeList<A...>;
};
// Merges the first two lists and recurses until one is left, keeping the order.
template <class... A, class... B, class... Rest>
struct ConcatList<TypeList<A...>, TypeList<B...>, Rest...> {
  using Type = typename ConcatList<TypeList<A..., B...>, Rest...>::Type;
};
template <class... L>
using Concat = typename ConcatList<L...>::Type;

template <class U>
using ObjectForms = TypeList<U, const U, U&, const U&, U*, const U*, U* const, const U* const, U*&, const U*&,
                             U* const&, const U* const&>;

using VoidForms = TypeList<void, const void, void*, const void*, void* const, const void* const, void*&, const void*&,
                           void* const&, const void* const&>;

// The second pointer level exists here only over a const pointer: F* const* belongs, F** does not.
template <class F>
using FunctionForms =
    TypeList<F, F*, F* const, F*&, F* const&, F* const*, F* const* const, F* const*&, F* const* const&>;

using Family =
    Concat<ObjectForms<int>, ObjectForms<bool>, ObjectForms<double>, ObjectForms<CString>,
           ObjectForms<TvoUtl::Base::Event>, VoidForms, FunctionForms<void()>, FunctionForms<int()>,
           FunctionForms<bool()>, FunctionForms<double()>, FunctionForms<CString()>, FunctionForms<void(const int&)>,
           FunctionForms<void(const bool&)>, FunctionForms<void(const double&)>, FunctionForms<void(const CString&)>>;

template <class T, class L>
inline constexpr bool kContains = false;
template <class T, class... U>
inline constexpr bool kContains<T, TypeList<U...>> = (std::is_same_v<T, U> || ...);

/// Whether T is one of the listed family members.
template <class T>
inline constexpr bool kInFamily = kContains<T, Family>;

/// The descriptors of `L`'s types, in the list's order.
template <class... T>
constexpr std::array<const runtime_type_base*, sizeof...(T)> DescriptorsOf(TypeList<T...>) noexcept {
  // Entry i describes the i-th listed type.
  return {&RuntimeType<T>()...};
}

}  // namespace runtime_type_test
