// SPDX-License-Identifier: Apache-2.0
// The reflection type descriptors runtime_type<T>: one constant object per type of the bound family.
// Apart from the installed headers because the host knows descriptors only through their base; the
// module hands out its own objects.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include <DataBinding/RuntimeTypeBase.h>
#include <TvoUtils/CString.h>
#include <VgxCore/Objects.h>

namespace runtime_type_detail {

template <class T>
inline constexpr bool kIsObjectCore = std::is_same_v<T, int> || std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                                      std::is_same_v<T, CString> || std::is_same_v<T, TvoUtl::Base::Event>;

template <class T>
inline constexpr bool kIsFunctionCore =
    std::is_same_v<T, void()> || std::is_same_v<T, int()> || std::is_same_v<T, bool()> || std::is_same_v<T, double()> ||
    std::is_same_v<T, CString()> || std::is_same_v<T, void(const int&)> || std::is_same_v<T, void(const bool&)> ||
    std::is_same_v<T, void(const double&)> || std::is_same_v<T, void(const CString&)>;

// Matches Q* and Q* const only: std::is_pointer would also accept volatile pointers, which are outside.
template <class T>
struct PointerParts {
  static constexpr bool kIsPointer = false;
  static constexpr bool kIsConstPointer = false;
  using Pointee = void;
};
template <class Q>
struct PointerParts<Q*> {
  static constexpr bool kIsPointer = true;
  static constexpr bool kIsConstPointer = false;
  using Pointee = Q;
};
template <class Q>
struct PointerParts<Q* const> {
  static constexpr bool kIsPointer = true;
  static constexpr bool kIsConstPointer = true;
  using Pointee = Q;
};

/// True for F* const, F a function type.
template <class T>
inline constexpr bool kIsConstFunctionPointer =
    (PointerParts<T>::kIsConstPointer) && std::is_function_v<typename PointerParts<T>::Pointee>;

/// U or U const for an object core or void.
template <class T>
inline constexpr bool kIsPlainCore =
    kIsObjectCore<std::remove_const_t<T>> || std::is_same_v<std::remove_const_t<T>, void>;

/// What a pointer of the family may point to: a plain core, a function, or F* const.
template <class T>
inline constexpr bool kIsPointee = kIsPlainCore<T> || kIsFunctionCore<T> || kIsConstFunctionPointer<T>;

template <class T>
inline constexpr bool kIsUnreferencedMember = kIsPlainCore<T> || kIsFunctionCore<T> ||
                                              (PointerParts<T>::kIsPointer &&
                                               kIsPointee<typename PointerParts<T>::Pointee>);

// Only object cores and pointers may be referred to: void& cannot exist and F& is left out.
template <class T>
inline constexpr bool kIsMember = std::is_lvalue_reference_v<T>
                                      ? (kIsObjectCore<std::remove_const_t<std::remove_reference_t<T>>> ||
                                         (PointerParts<std::remove_reference_t<T>>::kIsPointer &&
                                          kIsUnreferencedMember<std::remove_reference_t<T>>))
                                      : kIsUnreferencedMember<T>;

}  // namespace runtime_type_detail

/// True exactly for the 151 types that have a descriptor: int, bool, double, CString and
/// TvoUtl::Base::Event in the forms U, U const, U*, U const*, U* const, U const* const and a
/// reference to each; void, void const, the four pointers to them and a reference to each pointer;
/// the nine bound function types F in the forms F, F*, F* const, F* const*, F* const* const and a
/// reference to each pointer.
template <class T>
inline constexpr bool kHasRuntimeType = runtime_type_detail::kIsMember<T>;

/// The one descriptor of T in this library. Does not compile for a T outside the family.
template <class T>
constexpr const runtime_type_base& RuntimeType() noexcept;

namespace runtime_type_detail {

template <class T>
struct FunctionParts {
  using Result = void;
  static constexpr int kCount = 0;
  static constexpr const runtime_type_base& Parameter(int) noexcept { return RuntimeType<void>(); }
};
template <class R, class... A>
struct FunctionParts<R(A...)> {
  using Result = R;
  static constexpr int kCount = static_cast<int>(sizeof...(A));
  static constexpr const runtime_type_base& Parameter(int index) noexcept {
    const std::array<const runtime_type_base*, sizeof...(A)> parameters{&RuntimeType<A>()...};
    if (index < 0 || index >= kCount) return RuntimeType<void>();
    return *parameters[static_cast<std::size_t>(index)];
  }
};

/// Text of a fixed length, joined at compile time so that every name is constant data.
template <std::size_t N>
struct Text {
  char m_chars[N + 1] = {};
  constexpr Text() noexcept = default;
  constexpr Text(const char (&chars)[N + 1]) noexcept {
    for (std::size_t i = 0; i < N; ++i) m_chars[i] = chars[i];
  }
  constexpr std::string_view View() const noexcept { return {m_chars, N}; }
};
template <std::size_t M>
Text(const char (&)[M]) -> Text<M - 1>;

template <std::size_t A, std::size_t B>
constexpr Text<A + B> operator+(const Text<A>& left, const Text<B>& right) noexcept {
  Text<A + B> joined;
  for (std::size_t i = 0; i < A; ++i) joined.m_chars[i] = left.m_chars[i];
  for (std::size_t i = 0; i < B; ++i) joined.m_chars[A + i] = right.m_chars[i];
  return joined;
}

template <class T>
constexpr auto CoreName() noexcept {
  if constexpr (std::is_same_v<T, int>)
    return Text("int");
  else if constexpr (std::is_same_v<T, bool>)
    return Text("bool");
  else if constexpr (std::is_same_v<T, double>)
    return Text("double");
  else if constexpr (std::is_same_v<T, CString>)
    return Text("CString");
  else if constexpr (std::is_same_v<T, TvoUtl::Base::Event>)
    return Text("TvoUtl::Base::Event");
  else
    return Text("void");
}

template <class F>
struct ParameterSpelling;

// Writes T the way a declaration would, with `declarator` the part already peeled off on its right:
// int* const& is spelled as int, then "* const&"; a function wraps a non-empty declarator in
// parentheses, so a pointer to void() reads "void(*)()".
template <class T, std::size_t N>
constexpr auto Spell(const Text<N>& declarator) noexcept {
  if constexpr (std::is_lvalue_reference_v<T>) {
    return Spell<std::remove_reference_t<T>>(Text("&") + declarator);
  } else if constexpr (PointerParts<T>::kIsConstPointer) {
    return Spell<typename PointerParts<T>::Pointee*>(Text(" const") + declarator);
  } else if constexpr (PointerParts<T>::kIsPointer) {
    return Spell<typename PointerParts<T>::Pointee>(Text("*") + declarator);
  } else if constexpr (std::is_function_v<T>) {
    using Parts = FunctionParts<T>;
    if constexpr (N == 0) {
      return Spell<typename Parts::Result>(Text("")) + Text("(") + ParameterSpelling<T>::Get() + Text(")");
    } else {
      return Spell<typename Parts::Result>(Text("")) + Text("(") + declarator + Text(")(") +
             ParameterSpelling<T>::Get() + Text(")");
    }
  } else if constexpr (std::is_const_v<T>) {
    return Text("const ") + Spell<std::remove_const_t<T>>(declarator);
  } else {
    return CoreName<T>() + declarator;
  }
}

template <class R>
struct ParameterSpelling<R()> {
  static constexpr auto Get() noexcept { return Text(""); }
};
template <class R, class A0, class... A>
struct ParameterSpelling<R(A0, A...)> {
  static constexpr auto Get() noexcept {
    if constexpr (sizeof...(A) == 0) {
      return Spell<A0>(Text(""));
    } else {
      return Spell<A0>(Text("")) + Text(", ") + ParameterSpelling<R(A...)>::Get();
    }
  }
};

template <class T>
inline constexpr auto kTypeName = Spell<T>(Text(""));

template <class T>
struct Instance;

}  // namespace runtime_type_detail

/// The descriptor of T, a member of the family (`kHasRuntimeType<T>`). It has no data: the object
/// is its table of operations, and the only object of each T is the constant one that
/// `RuntimeType<T>()` names, built at compile time, never constructed or destroyed at run time.
///
/// Transforming operations follow the standard type traits and return the descriptor of the
/// transformed type when it is in the family, else this descriptor itself. Two results depart
/// from the traits: `GetPointeeType` of F* const and `GetPointerType` of F* const& (F a function
/// type) return this descriptor. `IsSameType` compares the dynamic classes by type, so a copy of
/// a descriptor held by another library compares same.
template <class T>
class runtime_type final : public runtime_type_base {
  static_assert(kHasRuntimeType<T>,
                "runtime_type<T> exists only for the 151 descriptor types: int, bool, double, CString and "
                "TvoUtl::Base::Event (12 forms each), void (10 forms) and the nine bound function types "
                "(9 forms each)");

 public:
  runtime_type(const runtime_type&) = delete;
  runtime_type& operator=(const runtime_type&) = delete;

  /// The negation of `IsSameType`.
  bool IsDifferentType(const runtime_type_base& other) const noexcept override {
    return !runtime_type::IsSameType(other);
  }
  /// True exactly when `other`'s dynamic class is runtime_type<T>, wherever `other` was made.
  bool IsSameType(const runtime_type_base& other) const noexcept override {
    // type_info equality falls back to the mangled names, which a copy in another library shares.
    return typeid(other) == typeid(runtime_type);
  }
  /// T const; a reference, a function or an already const T gives itself.
  constexpr const runtime_type_base& GetConstType() const noexcept override {
    return InFamilyOrSelf<std::add_const_t<T>>();
  }
  /// A pointer to T, or to the referred type of a reference; itself when that is outside the
  /// family, and for F* const&.
  constexpr const runtime_type_base& GetPointerType() const noexcept override {
    if constexpr (std::is_lvalue_reference_v<T> &&
                  runtime_type_detail::kIsConstFunctionPointer<std::remove_reference_t<T>>) {
      return *this;
    } else {
      return InFamilyOrSelf<std::add_pointer_t<T>>();
    }
  }
  /// T&; a reference, a function and the void types give themselves.
  constexpr const runtime_type_base& GetReferenceType() const noexcept override {
    return InFamilyOrSelf<std::add_lvalue_reference_t<T>>();
  }
  /// True when the top level is const; false for references and functions.
  constexpr bool IsConst() const noexcept override { return std::is_const_v<T>; }
  /// True for the nine function types only.
  constexpr bool IsFunction() const noexcept override { return std::is_function_v<T>; }
  /// True for every pointer form, const or not; false for references to pointers.
  constexpr bool IsPointer() const noexcept override { return std::is_pointer_v<T>; }
  constexpr bool IsReference() const noexcept override { return std::is_reference_v<T>; }
  /// True for void and void const.
  constexpr bool IsVoid() const noexcept override { return std::is_void_v<T>; }
  /// T without a top-level const; a const pointee or referee stays.
  constexpr const runtime_type_base& GetNonConstType() const noexcept override {
    return InFamilyOrSelf<std::remove_const_t<T>>();
  }
  /// The pointed-to type, also through a top-level const; a non-pointer and F* const give themselves.
  constexpr const runtime_type_base& GetPointeeType() const noexcept override {
    if constexpr (runtime_type_detail::kIsConstFunctionPointer<T>) {
      return *this;
    } else {
      return InFamilyOrSelf<std::remove_pointer_t<T>>();
    }
  }
  /// T without its reference; a non-reference gives itself.
  constexpr const runtime_type_base& GetReferencedType() const noexcept override {
    return InFamilyOrSelf<std::remove_reference_t<T>>();
  }
  /// The number of parameters of a function type; 0 for every other type.
  constexpr int GetParameterCount() const noexcept override { return runtime_type_detail::FunctionParts<T>::kCount; }
  /// The descriptor of parameter `index` of a function type; void for an index out of range and
  /// for every other type.
  constexpr const runtime_type_base& GetParameterType(int index) const noexcept override {
    return runtime_type_detail::FunctionParts<T>::Parameter(index);
  }
  /// The result of a function type; void for every other type.
  constexpr const runtime_type_base& GetResultType() const noexcept override {
    return RuntimeType<typename runtime_type_detail::FunctionParts<T>::Result>();
  }
  /// T written as in a declaration, const first for a plain const type and without surrounding
  /// blanks: "int", "const int* const", "int* const&", "void(const CString&)", "void(* const*&)()".
  std::string GetTypeName() const override { return std::string(runtime_type_detail::kTypeName<T>.View()); }

 private:
  template <class>
  friend struct runtime_type_detail::Instance;

  constexpr runtime_type() noexcept = default;

  template <class U>
  constexpr const runtime_type_base& InFamilyOrSelf() const noexcept {
    if constexpr (kHasRuntimeType<U>) {
      return RuntimeType<U>();
    } else {
      return *this;
    }
  }
};

namespace runtime_type_detail {

template <class T>
struct Instance {
  static constexpr runtime_type<T> kObject{};
};

}  // namespace runtime_type_detail

/// The one descriptor object of T, constant-initialised.
template <class T>
inline constexpr const runtime_type<T>& kRuntimeType = runtime_type_detail::Instance<T>::kObject;

template <class T>
constexpr const runtime_type_base& RuntimeType() noexcept {
  return kRuntimeType<T>;
}
