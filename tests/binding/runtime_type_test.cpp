// SPDX-License-Identifier: Apache-2.0
// Tests of the reflection type descriptors: a truth table over the family against the standard traits.
#include <binding/RuntimeType.h>

#include <dlfcn.h>

#include <climits>
#include <cstddef>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <typeinfo>

#include <gtest/gtest.h>

#include "runtime_type_family.h"

namespace runtime_type_test {
namespace {

// Checks the descriptors at compile time and at run time against expectations taken from the
// standard type traits, from hand-written examples and from a second library's copies. A type list
// is expanded into one check per type, and rows pair what a descriptor answered with what was
// wanted. Inside this program descriptors are compared by address, since a type has one object
// here. Across libraries they are compared by type, and the two arrays are matched by index, which
// relies on both being built from the same list. The asserted size is 5 object types of 12 forms,
// 10 void forms and 9 function types of 9 forms: 60 + 10 + 81 = 151.
static_assert(Family::kSize == 151);

// Folds over the list with &&, so one type without a descriptor makes it false; an empty list
// gives true.
template <class... T>
constexpr bool AllHaveDescriptors(TypeList<T...>) {
  return (kHasRuntimeType<T> && ...);
}
// Stricter than negating AllHaveDescriptors: a single type that has a descriptor makes it false.
template <class... T>
constexpr bool NoneHasDescriptor(TypeList<T...>) {
  return (!kHasRuntimeType<T> && ...);
}
static_assert(AllHaveDescriptors(Family{}));

// Neighbours of the family: other cv-qualifiers, deeper pointers, rvalue and function references,
// other function types and other object types.
using Outsiders =
    TypeList<long, float, wchar_t, std::string, volatile int, const volatile int, int&&, const int&&, int**,
             const int**, int* volatile, int* const*, int**&, void**, const void**, void* const*, volatile void,
             TvoUtl::Base::Event**, CString* const*, const bool*&&, void (&)(), void (**)(), void (*&&)(),
             void (*const* const*)(), void (*volatile)(), void(int), void(int&), int(const int&), void() noexcept,
             void (*)() noexcept, CString(const CString&), void(const CString&, const int&)>;
static_assert(NoneHasDescriptor(Outsiders{}));

// Descriptors need no dynamic initialisation: they are usable in constant expressions.
[[maybe_unused]] constinit const runtime_type_base* g_pConstInitialised = &RuntimeType<void (*const* const&)()>();
// Comparing addresses proves that the transform hands back the very object RuntimeType returns,
// not an equal copy.
static_assert(&RuntimeType<int>().GetConstType() == &RuntimeType<const int>());
// Peels one layer per call: int* const& becomes int* const, then int*, then int.
static_assert(&RuntimeType<int* const&>().GetReferencedType().GetNonConstType().GetPointeeType() ==
              &RuntimeType<int>());
static_assert(RuntimeType<void(const CString&)>().GetParameterCount() == 1);
static_assert(&RuntimeType<void(const CString&)>().GetParameterType(0) == &RuntimeType<const CString&>());
// The predicates look at the outermost layer: this type is a const pointer, and the void it points
// to does not count.
static_assert(RuntimeType<const void* const>().IsConst() && !RuntimeType<const void* const>().IsVoid());

// Calls check once per type, in list order. The type cannot be deduced because the check takes no
// arguments, so it is passed explicitly through operator().
template <class... T, class Check>
void ForEachType(TypeList<T...>, Check check) {
  (check.template operator()<T>(), ...);
}

// This program's own descriptors. The cross-library tests compare kLocal[i] with entry i of the
// plugin's array.
const auto kLocal = DescriptorsOf(Family{});

std::string NameOf(const runtime_type_base& descriptor) { return descriptor.GetTypeName(); }

/// The descriptor of U when U is in the family, else that of T.
template <class T, class U>
const runtime_type_base& InFamilyOr() {
  // The branch has to be chosen at compile time, because naming RuntimeType of a type outside the
  // family does not compile. With T = int* and U = int**, the second branch gives int* back.
  if constexpr (kInFamily<U>) {
    return RuntimeType<U>();
  } else {
    return RuntimeType<T>();
  }
}

// True for F* const alone. F* lacks the const, F* const& is a reference, and F* const* points to a
// pointer instead of a function.
template <class T>
inline constexpr bool kIsConstFunctionPointer = (std::is_const_v<T> && std::is_pointer_v<T> &&
                                                 std::is_function_v<std::remove_pointer_t<T>>);

// Types that are not functions count zero parameters and have no Result or Parameters, so code
// using those names must first rule such types out with if constexpr.
template <class T>
struct Signature {
  static constexpr int kCount = 0;
};
template <class R, class... A>
struct Signature<R(A...)> {
  static constexpr int kCount = sizeof...(A);
  using Result = R;
  using Parameters = std::tuple<A...>;
};

// Holds references, so the descriptors keep their identity and can be compared by address.
struct DescriptorRow {
  const char* m_szOperation;
  const runtime_type_base& m_got;
  const runtime_type_base& m_want;
};

// Compares addresses, so both sides of a row must come from the same library. EXPECT rather than
// ASSERT lets the remaining rows report after a mismatch.
void ExpectRows(const runtime_type_base& descriptor, const DescriptorRow* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(&rows[i].m_got, &rows[i].m_want) << rows[i].m_szOperation << " of " << NameOf(descriptor) << " gave "
                                               << NameOf(rows[i].m_got) << ", want " << NameOf(rows[i].m_want);
  }
}

// The rule under test: an operation gives what the matching trait gives if that type is in the
// family, and otherwise returns the descriptor it was called on.
TEST(RuntimeTypeTruthTable, TransformsFollowTheTraitsClosedOverTheFamily) {
  ForEachType(Family{}, []<class T>() {
    const runtime_type_base& d = RuntimeType<T>();
    const runtime_type_base& self = d;
    // Two rows depart from the plain trait. The pointer type of F* const& would be F* const*,
    // which is in the family, yet the descriptor must return itself; so must F* const when asked
    // for its pointee, although F is in the family. F* const without the reference still gives F*
    // const* as its pointer type.
    const DescriptorRow rows[] = {
        {"GetConstType", d.GetConstType(), InFamilyOr<T, std::add_const_t<T>>()},
        {"GetPointerType", d.GetPointerType(),
         kIsConstFunctionPointer<std::remove_reference_t<T>> && std::is_reference_v<T>
             ? self
             : InFamilyOr<T, std::add_pointer_t<T>>()},
        {"GetReferenceType", d.GetReferenceType(), InFamilyOr<T, std::add_lvalue_reference_t<T>>()},
        {"GetNonConstType", d.GetNonConstType(), InFamilyOr<T, std::remove_const_t<T>>()},
        {"GetPointeeType", d.GetPointeeType(),
         kIsConstFunctionPointer<T> ? self : InFamilyOr<T, std::remove_pointer_t<T>>()},
        {"GetReferencedType", d.GetReferencedType(), InFamilyOr<T, std::remove_reference_t<T>>()},
    };
    ExpectRows(d, rows, std::size(rows));
  });
}

// As with the traits, qualifiers below the top layer do not count: const int& is not const, and
// int* const& is a reference but not a pointer.
TEST(RuntimeTypeTruthTable, PredicatesFollowTheTraits) {
  ForEachType(Family{}, []<class T>() {
    const runtime_type_base& d = RuntimeType<T>();
    const struct {
      const char* m_szOperation;
      bool m_bGot;
      bool m_bWant;
    } rows[] = {
        {"IsConst", d.IsConst(), std::is_const_v<T>},       {"IsFunction", d.IsFunction(), std::is_function_v<T>},
        {"IsPointer", d.IsPointer(), std::is_pointer_v<T>}, {"IsReference", d.IsReference(), std::is_reference_v<T>},
        {"IsVoid", d.IsVoid(), std::is_void_v<T>},
    };
    for (const auto& row : rows) EXPECT_EQ(row.m_bGot, row.m_bWant) << row.m_szOperation << " of " << NameOf(d);
  });
}

TEST(RuntimeTypeTruthTable, SignatureOfFunctionsAndVoidForTheRest) {
  // Void is the expected answer wherever there is no result or parameter to report.
  const runtime_type_base& kVoid = RuntimeType<void>();
  ForEachType(Family{}, [&]<class T>() {
    const runtime_type_base& d = RuntimeType<T>();
    EXPECT_EQ(d.GetParameterCount(), Signature<T>::kCount) << NameOf(d);
    // Result exists only in the function specialisation, so a run-time if would not compile for
    // the other types.
    if constexpr (std::is_function_v<T>) {
      EXPECT_EQ(&d.GetResultType(), &RuntimeType<typename Signature<T>::Result>()) << NameOf(d);
    } else {
      EXPECT_EQ(&d.GetResultType(), &kVoid) << NameOf(d);
    }
    // Out-of-range indexes, negative and extreme ones included, must give void. For void(const
    // int&), index 0 gives const int& and the other five give void.
    for (int index : {INT_MIN, -1, 0, 1, 2, INT_MAX}) {
      const runtime_type_base* want = &kVoid;
      // No family signature has more than one parameter. The compile-time guard also keeps
      // tuple_element_t away from types without a parameter tuple.
      if constexpr (Signature<T>::kCount == 1) {
        if (index == 0) want = &RuntimeType<std::tuple_element_t<0, typename Signature<T>::Parameters>>();
      }
      EXPECT_EQ(&d.GetParameterType(index), want) << NameOf(d) << " parameter " << index;
    }
  });
}

// Hand-written from the rule's own examples, so that the trait-derived table and the descriptors
// cannot share a misreading of it.
TEST(RuntimeTypeTruthTable, NamedExamples) {
  using F = void(const CString&);
  // Const is added to and removed from the pointer itself, not what it points to: const int*
  // becomes const int* const, while asking const int* for its non-const type changes nothing.
  const DescriptorRow rows[] = {
      {"const of int", RuntimeType<int>().GetConstType(), RuntimeType<const int>()},
      {"const of int&", RuntimeType<int&>().GetConstType(), RuntimeType<int&>()},
      {"const of F", RuntimeType<F>().GetConstType(), RuntimeType<F>()},
      {"const of F*", RuntimeType<F*>().GetConstType(), RuntimeType<F* const>()},
      {"const of const int*", RuntimeType<const int*>().GetConstType(), RuntimeType<const int* const>()},
      {"pointer of int&", RuntimeType<int&>().GetPointerType(), RuntimeType<int*>()},
      {"pointer of const int&", RuntimeType<const int&>().GetPointerType(), RuntimeType<const int*>()},
      {"pointer of F", RuntimeType<F>().GetPointerType(), RuntimeType<F*>()},
      {"pointer of F* const", RuntimeType<F* const>().GetPointerType(), RuntimeType<F* const*>()},
      {"pointer of F* const&", RuntimeType<F* const&>().GetPointerType(), RuntimeType<F* const&>()},
      {"pointer of F*&", RuntimeType<F*&>().GetPointerType(), RuntimeType<F*&>()},
      {"pointer of int*", RuntimeType<int*>().GetPointerType(), RuntimeType<int*>()},
      {"pointer of int* const", RuntimeType<int* const>().GetPointerType(), RuntimeType<int* const>()},
      {"pointer of F*", RuntimeType<F*>().GetPointerType(), RuntimeType<F*>()},
      {"pointer of const void", RuntimeType<const void>().GetPointerType(), RuntimeType<const void*>()},
      {"reference of void", RuntimeType<void>().GetReferenceType(), RuntimeType<void>()},
      {"reference of F", RuntimeType<F>().GetReferenceType(), RuntimeType<F>()},
      {"reference of F* const*", RuntimeType<F* const*>().GetReferenceType(), RuntimeType<F* const*&>()},
      {"non-const of int* const", RuntimeType<int* const>().GetNonConstType(), RuntimeType<int*>()},
      {"non-const of const int", RuntimeType<const int>().GetNonConstType(), RuntimeType<int>()},
      {"non-const of const int*", RuntimeType<const int*>().GetNonConstType(), RuntimeType<const int*>()},
      {"non-const of const int&", RuntimeType<const int&>().GetNonConstType(), RuntimeType<const int&>()},
      {"pointee of int* const", RuntimeType<int* const>().GetPointeeType(), RuntimeType<int>()},
      {"pointee of const int* const", RuntimeType<const int* const>().GetPointeeType(), RuntimeType<const int>()},
      {"pointee of F*", RuntimeType<F*>().GetPointeeType(), RuntimeType<F>()},
      {"pointee of F* const", RuntimeType<F* const>().GetPointeeType(), RuntimeType<F* const>()},
      {"pointee of F* const*", RuntimeType<F* const*>().GetPointeeType(), RuntimeType<F* const>()},
      {"pointee of int*&", RuntimeType<int*&>().GetPointeeType(), RuntimeType<int*&>()},
      {"referenced of const int&", RuntimeType<const int&>().GetReferencedType(), RuntimeType<const int>()},
      {"referenced of int* const&", RuntimeType<int* const&>().GetReferencedType(), RuntimeType<int* const>()},
      {"result of double()", RuntimeType<double()>().GetResultType(), RuntimeType<double>()},
      {"parameter 0 of F", RuntimeType<F>().GetParameterType(0), RuntimeType<const CString&>()},
      {"parameter 1 of F", RuntimeType<F>().GetParameterType(1), RuntimeType<void>()},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(&row.m_got, &row.m_want) << row.m_szOperation << " gave " << NameOf(row.m_got);
  }
  // A top-level const is enough to make two types different.
  EXPECT_FALSE(RuntimeType<double>().IsSameType(RuntimeType<const double>()));
  EXPECT_TRUE(RuntimeType<double>().IsDifferentType(RuntimeType<const double>()));
}

// Tries every ordered pair, so a comparison that holds in one direction only is caught too. The
// two predicates must also be exact opposites.
TEST(RuntimeTypeIdentity, SameTypeExactlyOnTheDiagonal) {
  for (std::size_t i = 0; i < kLocal.size(); ++i) {
    for (std::size_t j = 0; j < kLocal.size(); ++j) {
      const bool same = kLocal[i]->IsSameType(*kLocal[j]);
      EXPECT_EQ(same, i == j) << NameOf(*kLocal[i]) << " vs " << NameOf(*kLocal[j]);
      EXPECT_NE(kLocal[i]->IsDifferentType(*kLocal[j]), same) << NameOf(*kLocal[i]) << " vs " << NameOf(*kLocal[j]);
    }
  }
}

TEST(RuntimeTypeIdentity, OneDistinctObjectAndNamePerType) {
  // The set drops repeated addresses, so a full count means that no two types share a descriptor.
  std::set<const runtime_type_base*> objects(kLocal.begin(), kLocal.end());
  EXPECT_EQ(objects.size(), 151u);
  std::set<std::string> names;
  for (const runtime_type_base* d : kLocal) {
    const std::string name = d->GetTypeName();
    // insert reports false in second when the name is already there.
    EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
    // Stops the test here, since front() and back() on an empty string are undefined.
    ASSERT_FALSE(name.empty());
    EXPECT_NE(name.front(), ' ') << '"' << name << '"';
    EXPECT_NE(name.back(), ' ') << '"' << name << '"';
  }
}

TEST(RuntimeTypeName, Samples) {
  using Event = TvoUtl::Base::Event;
  // Const on the base type is written in front, and const on a pointer follows its asterisk. For
  // function pointers the declarator goes in parentheses between result and parameters, with a
  // space before const: void(* const&)().
  const struct {
    const runtime_type_base& m_descriptor;
    const char* m_szName;
  } rows[] = {
      {RuntimeType<int>(), "int"},
      {RuntimeType<bool>(), "bool"},
      {RuntimeType<double>(), "double"},
      {RuntimeType<CString>(), "CString"},
      {RuntimeType<Event>(), "TvoUtl::Base::Event"},
      {RuntimeType<void>(), "void"},
      {RuntimeType<const int>(), "const int"},
      {RuntimeType<const int*>(), "const int*"},
      {RuntimeType<const int&>(), "const int&"},
      {RuntimeType<const int* const>(), "const int* const"},
      {RuntimeType<int* const&>(), "int* const&"},
      {RuntimeType<const Event* const&>(), "const TvoUtl::Base::Event* const&"},
      {RuntimeType<CString*&>(), "CString*&"},
      {RuntimeType<const void>(), "const void"},
      {RuntimeType<const void*>(), "const void*"},
      {RuntimeType<void* const&>(), "void* const&"},
      {RuntimeType<void()>(), "void()"},
      {RuntimeType<double()>(), "double()"},
      {RuntimeType<CString()>(), "CString()"},
      {RuntimeType<void(const CString&)>(), "void(const CString&)"},
      {RuntimeType<void (*)()>(), "void(*)()"},
      {RuntimeType<void (*const)()>(), "void(* const)()"},
      {RuntimeType<void (*&)()>(), "void(*&)()"},
      {RuntimeType<void (*const&)()>(), "void(* const&)()"},
      {RuntimeType<void (*const*)()>(), "void(* const*)()"},
      {RuntimeType<void (*const* const)()>(), "void(* const* const)()"},
      {RuntimeType<void (*const*&)()>(), "void(* const*&)()"},
      {RuntimeType<void (*const* const&)()>(), "void(* const* const&)()"},
      {RuntimeType<void (*const*)(const bool&)>(), "void(* const*)(const bool&)"},
      {RuntimeType<int (*&)()>(), "int(*&)()"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.m_descriptor.GetTypeName(), row.m_szName);
}

using PluginDescriptors = const runtime_type_base* const* (*)(int*);

/// The family's descriptors as another library holds them.
class RuntimeTypeAcrossLibraries : public ::testing::Test {
 protected:
  // Runs before each test of the fixture. A failed ASSERT leaves SetUp early and the test body is
  // skipped, but TearDown still runs.
  void SetUp() override {
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps the
    // plugin's symbols out of the lookup for libraries loaded afterwards.
    m_pLibrary = dlopen(RUNTIME_TYPE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_pLibrary, nullptr) << dlerror();
    // The plugin exports the function with C linkage, so its plain name is enough for the lookup.
    auto get = reinterpret_cast<PluginDescriptors>(dlsym(m_pLibrary, "RuntimeTypePluginDescriptors"));
    ASSERT_NE(get, nullptr) << dlerror();
    m_ppOther = get(&m_nOtherCount);
    // The tests index both arrays with the same bounds, so unequal counts must stop them before
    // they read past the end.
    ASSERT_EQ(m_nOtherCount, static_cast<int>(kLocal.size()));
  }
  void TearDown() override {
    // The handle is still null if dlopen failed.
    if (m_pLibrary != nullptr) dlclose(m_pLibrary);
  }

  void* m_pLibrary = nullptr;
  // Points into the plugin's own array, so it must not be used after dlclose.
  const runtime_type_base* const* m_ppOther = nullptr;
  int m_nOtherCount = 0;
};

// Establishes what the next two tests depend on: if both libraries shared one set of objects,
// comparing by address would pass them as well.
TEST_F(RuntimeTypeAcrossLibraries, CopiesLiveAtOtherAddressesWithTheirOwnTypeInfo) {
  for (std::size_t i = 0; i < kLocal.size(); ++i) {
    const runtime_type_base& mine = *kLocal[i];
    const runtime_type_base& theirs = *m_ppOther[i];
    EXPECT_NE(&theirs, &mine) << NameOf(mine);
    // Distinct type_info objects are what an address-based comparison would trip over.
    EXPECT_NE(&typeid(theirs), &typeid(mine)) << NameOf(mine);
  }
}

// Each pair is asked both ways round, so descriptors from either library act as the one doing the
// comparing.
TEST_F(RuntimeTypeAcrossLibraries, SameTypeByTypeNotByAddress) {
  for (std::size_t i = 0; i < kLocal.size(); ++i) {
    for (std::size_t j = 0; j < kLocal.size(); ++j) {
      const runtime_type_base& mine = *kLocal[i];
      const runtime_type_base& theirs = *m_ppOther[j];
      EXPECT_EQ(mine.IsSameType(theirs), i == j) << NameOf(mine) << " vs other " << NameOf(theirs);
      EXPECT_EQ(theirs.IsSameType(mine), i == j) << "other " << NameOf(theirs) << " vs " << NameOf(mine);
      EXPECT_EQ(mine.IsDifferentType(theirs), i != j) << NameOf(mine) << " vs other " << NameOf(theirs);
      EXPECT_EQ(theirs.IsDifferentType(mine), i != j) << "other " << NameOf(theirs) << " vs " << NameOf(mine);
    }
  }
}

TEST_F(RuntimeTypeAcrossLibraries, OperationsAgreeByType) {
  for (std::size_t i = 0; i < kLocal.size(); ++i) {
    const runtime_type_base& mine = *kLocal[i];
    const runtime_type_base& theirs = *m_ppOther[i];
    // Here m_want holds the other library's answer to the same question, not a fixed expectation.
    // ExpectRows cannot be used, because matching answers live at different addresses.
    const DescriptorRow rows[] = {
        {"GetConstType", mine.GetConstType(), theirs.GetConstType()},
        {"GetPointerType", mine.GetPointerType(), theirs.GetPointerType()},
        {"GetReferenceType", mine.GetReferenceType(), theirs.GetReferenceType()},
        {"GetNonConstType", mine.GetNonConstType(), theirs.GetNonConstType()},
        {"GetPointeeType", mine.GetPointeeType(), theirs.GetPointeeType()},
        {"GetReferencedType", mine.GetReferencedType(), theirs.GetReferencedType()},
        {"GetParameterType(0)", mine.GetParameterType(0), theirs.GetParameterType(0)},
        {"GetResultType", mine.GetResultType(), theirs.GetResultType()},
    };
    for (const auto& row : rows) {
      EXPECT_TRUE(row.m_got.IsSameType(row.m_want)) << row.m_szOperation << " of " << NameOf(mine);
      // Equal addresses would mean that one library's operation had returned the other's
      // descriptor, which would dangle once the plugin is unloaded.
      EXPECT_NE(&row.m_got, &row.m_want) << row.m_szOperation << " of " << NameOf(mine) << " left its library";
    }
    EXPECT_EQ(theirs.GetTypeName(), mine.GetTypeName());
  }
}

}  // namespace
}  // namespace runtime_type_test
