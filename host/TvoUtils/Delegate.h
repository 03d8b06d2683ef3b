// SPDX-License-Identifier: Apache-2.0
// Delegates: a bound object and a callable code address, two words, callable the same way by every
// compiler the host supports. The contract fixes the two words; the inline helpers that bind and
// call them are the host's choice.
#pragma once

#include <cstring>
#include <type_traits>

namespace TvoUtils {

/// The code address of a delegate, stored as a generic function pointer and cast back to its real
/// signature, `R (*)(void* object, Args...)`, before it is called.
using DelegateCode = void (*)();

/// Two words: the bound object and the code address. Both zero means empty.
struct DelegateMemento {
  void* m_pObject = nullptr;
  DelegateCode m_pfnCode = nullptr;

  [[nodiscard]] bool IsEmpty() const noexcept { return m_pObject == nullptr && m_pfnCode == nullptr; }
  friend bool operator==(const DelegateMemento& a, const DelegateMemento& b) noexcept {
    return a.m_pObject == b.m_pObject && a.m_pfnCode == b.m_pfnCode;
  }
};
static_assert(sizeof(DelegateMemento) == 2 * sizeof(void*));

namespace detail {

template <class>
struct MemberTraits;
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...)> {
  using Class = C;
  using Result = R;
};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) const> {
  using Class = C;
  using Result = R;
};

// One distinct plain function per member: its address is the delegate's code address. A member
// pointer itself is two words with a compiler-specific meaning, so it never crosses a boundary.
template <auto Member, class R, class... A>
R Trampoline(void* object, A... args) {
  using C = typename MemberTraits<decltype(Member)>::Class;
  return (static_cast<C*>(object)->*Member)(args...);
}

template <auto Member, class>
struct TrampolineOf;
template <auto Member, class C, class R, class... A>
struct TrampolineOf<Member, R (C::*)(A...)> {
  static constexpr R (*value)(void*, A...) = &Trampoline<Member, R, A...>;
};
template <auto Member, class C, class R, class... A>
struct TrampolineOf<Member, R (C::*)(A...) const> {
  static constexpr R (*value)(void*, A...) = &Trampoline<Member, R, A...>;
};

}  // namespace detail

/// The class that declares the member function `Member`.
template <auto Member>
using MemberClass = typename detail::MemberTraits<decltype(Member)>::Class;

/// The code address through which `Member` is called: a plain function taking the object first.
template <auto Member>
DelegateCode MemberCode() noexcept {
  return reinterpret_cast<DelegateCode>(detail::TrampolineOf<Member, decltype(Member)>::value);
}

/// A memento binding `object` (converted to the class that declares `Member`) and `Member`.
template <auto Member>
DelegateMemento MakeMemento(MemberClass<Member>* object) noexcept {
  return DelegateMemento{static_cast<void*>(object), MemberCode<Member>()};
}

template <class Signature>
class Delegate;

/// A typed view of a memento. Calling an empty delegate does nothing and returns R{}.
template <class R, class... A>
class Delegate<R(A...)> {
 public:
  using Code = R (*)(void*, A...);

  Delegate() noexcept = default;
  explicit Delegate(const DelegateMemento& memento) noexcept : m_Memento(memento) {}

  /// Binds `object` and `Member`, whose signature must be R(A...).
  template <auto Member>
  static Delegate Bind(MemberClass<Member>* object) noexcept {
    static_assert(std::is_same_v<decltype(detail::TrampolineOf<Member, decltype(Member)>::value), const Code>,
                  "member signature differs from the delegate's");
    return Delegate(MakeMemento<Member>(object));
  }

  [[nodiscard]] const DelegateMemento& GetMemento() const noexcept { return m_Memento; }
  [[nodiscard]] bool IsEmpty() const noexcept { return m_Memento.m_pfnCode == nullptr; }

  R operator()(A... args) const {
    if (m_Memento.m_pfnCode == nullptr) {
      if constexpr (std::is_void_v<R>) {
        return;
      } else {
        return R{};
      }
    }
    return reinterpret_cast<Code>(m_Memento.m_pfnCode)(m_Memento.m_pObject, args...);
  }

 private:
  DelegateMemento m_Memento;
};

}  // namespace TvoUtils
