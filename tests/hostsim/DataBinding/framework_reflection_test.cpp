// SPDX-License-Identifier: Apache-2.0
// The by-name reflection map: first entry wins, delegates are checked by descriptor, copies rebind.
#include <DataBinding/Reflectable.h>

#include <gtest/gtest.h>
#include <hostsim/Calls.h>

#include "hostsim/framework_fixtures.h"

namespace {

using namespace test_support;

// The IReflectable part sits after other data, as in a class with several bases, so that a
// copy's rebinding has a non-zero offset to get right.
struct Padding {
  char m_Bytes[40] = {};
};
struct Holder : Padding, IReflectable {
  // The value tells objects apart: a bound delegate's result shows which Holder it runs on.
  explicit Holder(int nValue) : m_nValue(nValue) {}
  int GetValue() { return m_nValue; }
  // Has the same signature as GetValue, so one descriptor fits both and a mix-up of entries shows
  // only in the memento or the result, 14 instead of 7.
  int GetTwice() { return 2 * m_nValue; }
  int m_nValue;
};

// Turns a memento back into a callable and runs it. Nothing is checked here, so the memento must
// be non-empty, bound to a live object and made from a method of type int().
int Call(const TvoUtils::DelegateMemento& memento) { return TvoUtils::Delegate<int()>(memento)(); }

TEST(Reflection, FirstEntryOfANameWins) {
  // The call counters outlive a test, so they are cleared before the totals at the end are
  // compared.
  hostsim::Calls().Reset();
  Holder holder(7);
  const auto value = TvoUtils::MakeMemento<&Holder::GetValue>(&holder);
  const auto twice = TvoUtils::MakeMemento<&Holder::GetTwice>(&holder);
  holder._AddDelegate(L"get_Value", value, kFnInt);
  // Same name and same type as the entry before it, so only the order of the calls decides which
  // delegate is kept.
  holder._AddDelegate(L"get_Value", twice, kFnInt);
  // A type entry cannot take over a name held by a delegate either; the lookup below still gives
  // the function type.
  holder._AddType(L"get_Value", kInt);
  holder._AddType(L"Value", kConstInt);
  holder._AddType(L"Value", kInt);
  holder._AddDelegate(L"Value", twice, kFnInt);

  EXPECT_EQ(holder.GetDynamicDelegate(L"get_Value", kFnInt), value);
  EXPECT_TRUE(holder.GetDynamicType(L"get_Value").IsSameType(kFnInt));
  EXPECT_TRUE(holder.GetDynamicType(L"Value").IsSameType(kConstInt));
  // The type asked for is the one stored, so the empty result comes from the kind of entry and not
  // from a type mismatch.
  EXPECT_TRUE(holder.GetDynamicDelegate(L"Value", kConstInt).IsEmpty()) << "a type entry has no delegate";
  // Ignored registrations count too: three delegate calls and three type calls were made, though
  // only two names hold an entry.
  EXPECT_EQ(hostsim::Calls().AddDelegate, 3u);
  EXPECT_EQ(hostsim::Calls().AddType, 3u);
}

TEST(Reflection, DelegateIsGivenOnlyForTheSameType) {
  Holder holder(7);
  const auto value = TvoUtils::MakeMemento<&Holder::GetValue>(&holder);
  holder._AddDelegate(L"get_Value", value, kFnInt);

  struct Case {
    const wchar_t* szName;
    const runtime_type_base* pAsked;
    bool bGiven;
  };
  // The first two rows expect the delegate through either descriptor of the same type. The next
  // three ask for the right name with a wrong type, and the last two ask for a name that was not
  // registered, one differing only in case.
  const Case cases[] = {
      {L"get_Value", &kFnInt, true},
      {L"get_Value", &kFnIntCopy, true},
      {L"get_Value", &kFnDouble, false},
      {L"get_Value", &kInt, false},
      {L"get_Value", &IReflectable::NoType(), false},
      {L"get_value", &kFnInt, false},
      {L"Missing", &kFnInt, false},
  };
  for (const Case& c : cases) {
    const TvoUtils::DelegateMemento given = holder.GetDynamicDelegate(c.szName, *c.pAsked);
    EXPECT_EQ(given == value, c.bGiven) << c.szName << " as " << c.pAsked->GetTypeName();
    // A refusal must be an empty memento, not merely one that differs from the registered
    // delegate.
    EXPECT_EQ(given.IsEmpty(), !c.bGiven) << c.szName << " as " << c.pAsked->GetTypeName();
  }
}

TEST(Reflection, UnregisteredNameHasNoType) {
  Holder holder(7);
  const runtime_type_base& none = holder.GetDynamicType(L"Missing");
  // Addresses are compared because an unknown name yields the one shared NoType object, so callers
  // get a valid reference and need no null check.
  EXPECT_EQ(&none, &IReflectable::NoType());
  holder._AddType(L"Value", kInt);
  EXPECT_EQ(&holder.GetDynamicType(L"value"), &IReflectable::NoType()) << "names are case-sensitive";
}

TEST(Reflection, NoTypeIsNothingButItself) {
  const runtime_type_base& none = IReflectable::NoType();
  EXPECT_TRUE(none.IsSameType(none));
  EXPECT_FALSE(none.IsDifferentType(none));
  // The list type is spelled out so that each address converts to a base pointer, whatever the
  // descriptor's own class is.
  for (const runtime_type_base* other : std::initializer_list<const runtime_type_base*>{&kVoid, &kInt, &kFnVoid}) {
    EXPECT_FALSE(none.IsSameType(*other)) << other->GetTypeName();
    EXPECT_TRUE(none.IsDifferentType(*other)) << other->GetTypeName();
    // Asked in both directions, since each descriptor answers IsSameType for itself.
    EXPECT_FALSE(other->IsSameType(none)) << other->GetTypeName();
  }
  EXPECT_FALSE(none.IsConst() || none.IsFunction() || none.IsPointer() || none.IsReference() || none.IsVoid());
  EXPECT_EQ(none.GetParameterCount(), 0);
  EXPECT_EQ(none.GetTypeName(), "");
  // Every transformation of NoType gives NoType back, so a chain of them can't leave it. Parameter
  // 0 is asked for even though the parameter count is 0.
  for (const runtime_type_base* transformed :
       {&none.GetConstType(), &none.GetPointerType(), &none.GetReferenceType(), &none.GetNonConstType(),
        &none.GetPointeeType(), &none.GetReferencedType(), &none.GetParameterType(0), &none.GetResultType()}) {
    EXPECT_EQ(transformed, &none);
  }
}

TEST(Reflection, CopyRebindsDelegatesToTheCopy) {
  Holder original(7);
  original._AddDelegate(L"get_Value", TvoUtils::MakeMemento<&Holder::GetValue>(&original), kFnInt);
  // An entry with a type but no target: copying must keep the type and must not bind the copy's
  // address to it.
  original._AddDelegate(L"Empty", TvoUtils::DelegateMemento{}, kFnVoid);
  original._AddType(L"Value", kInt);

  Holder copy(original);
  // The copy starts with 7 as well; only a different value shows which object a delegate reaches.
  copy.m_nValue = 11;
  const TvoUtils::DelegateMemento bound = copy.GetDynamicDelegate(L"get_Value", kFnInt);
  // The bound pointer is that of the whole Holder, not of its IReflectable part.
  EXPECT_EQ(bound.m_pObject, static_cast<void*>(&copy));
  EXPECT_EQ(Call(bound), 11);
  EXPECT_EQ(Call(original.GetDynamicDelegate(L"get_Value", kFnInt)), 7);
  EXPECT_TRUE(copy.GetDynamicType(L"Value").IsSameType(kInt));
  EXPECT_EQ(copy.GetDynamicType(L"Empty").GetTypeName(), "void()");
  EXPECT_TRUE(copy.GetDynamicDelegate(L"Empty", kFnVoid).IsEmpty()) << "an empty delegate stays empty";

  copy._AddType(L"OnlyInCopy", kInt);
  EXPECT_EQ(&original.GetDynamicType(L"OnlyInCopy"), &IReflectable::NoType()) << "the copy has a map of its own";
}

TEST(Reflection, AssignmentRebindsDelegatesToTheTarget) {
  Holder source(7);
  source._AddDelegate(L"get_Value", TvoUtils::MakeMemento<&Holder::GetValue>(&source), kFnInt);
  Holder target(3);
  // Present in the target only, so it shows whether assignment replaces the map or merges into it.
  target._AddType(L"Stale", kInt);
  target = source;
  EXPECT_EQ(target.m_nValue, 7);
  // Both objects hold 7 after the assignment; 5 marks the target, so a delegate still bound to the
  // source would return 7.
  target.m_nValue = 5;
  EXPECT_EQ(Call(target.GetDynamicDelegate(L"get_Value", kFnInt)), 5);
  EXPECT_EQ(&target.GetDynamicType(L"Stale"), &IReflectable::NoType());

  Holder empty(1);
  // Assigning from an object without entries clears the target's map.
  target = empty;
  EXPECT_EQ(&target.GetDynamicType(L"get_Value"), &IReflectable::NoType());

  // Going through a reference makes this a self-assignment that compilers don't warn about. The
  // entries must survive it, still bound to the same object.
  Holder& self = source;
  source = self;
  EXPECT_EQ(Call(source.GetDynamicDelegate(L"get_Value", kFnInt)), 7);
}

}  // namespace
