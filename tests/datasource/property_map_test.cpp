// SPDX-License-Identifier: Apache-2.0
// The property map as the framework receives it and as a host finds it by name: every entry, its
// descriptor and its delegate, the order of registration, and what a binding makes of names and
// values that do not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <binding/RuntimeType.h>
#include <hostsim/Calls.h>
#include <hostsim/PropertyBar.h>

#include "support/component_fixture.h"
#include "support/host_call_trace.h"

namespace {

using Self = WEllipseDataSource;
using TvoUtils::MemberCode;

// The kind of a row picks the descriptors expected for it through the four helpers below. A
// command has no value of its own, so in those helpers it leaves the switch and gets a void
// descriptor.
enum class ValueKind { kString, kInt, kDouble, kCommand };

// A property row stands for two or three registrations: getter, setter if there is one, then type.
// A null setter also decides the type, which is then expected to be const. A command row stands
// for one registration.
struct MapRow {
  const wchar_t* szName;
  ValueKind eKind;
  TvoUtils::DelegateCode pfnGetter;  // the handler, for a command
  TvoUtils::DelegateCode pfnSetter;  // null when there is no setter
};

// The map in the order the framework must receive it.
std::vector<MapRow> ExpectedMap() {
  // Row order counts, because the registration test compares whole sequences. These 14 properties,
  // 6 of them with a setter, and 3 commands expand to 14 + 6 + 14 + 3 = 37 calls. A new map entry
  // needs its row at the matching place.
  return {
      {L"ActiveEllipseType", ValueKind::kString, MemberCode<&Self::GetActiveEllipseType>(),
       MemberCode<&Self::SetActiveEllipseType>()},
      {L"EllipseItemEnable", ValueKind::kInt, MemberCode<&Self::GetEllipseItemEnable>(), nullptr},
      {L"EllipseTypeBlank", ValueKind::kInt, MemberCode<&Self::GetEllipseTypeBlank>(), nullptr},
      {L"PieTypeBlank", ValueKind::kInt, MemberCode<&Self::GetPieTypeBlank>(), nullptr},
      {L"ArcTypeBlank", ValueKind::kInt, MemberCode<&Self::GetArcTypeBlank>(), nullptr},
      {L"ClockwiseChecked", ValueKind::kInt, MemberCode<&Self::GetClockwiseChecked>(),
       MemberCode<&Self::SetClockwiseChecked>()},
      {L"ClockwiseEnable", ValueKind::kInt, MemberCode<&Self::GetClockwiseEnable>(), nullptr},
      {L"StartingAngle", ValueKind::kDouble, MemberCode<&Self::GetStartingAngle>(),
       MemberCode<&Self::SetStartingAngle>()},
      {L"StartingAngleBlank", ValueKind::kInt, MemberCode<&Self::GetStartingAngleBlank>(), nullptr},
      {L"EndingAngle", ValueKind::kDouble, MemberCode<&Self::GetEndingAngle>(), MemberCode<&Self::SetEndingAngle>()},
      {L"EndingAngleBlank", ValueKind::kInt, MemberCode<&Self::GetEndingAngleBlank>(), nullptr},
      {L"MinStartingEndingAngle", ValueKind::kDouble, MemberCode<&Self::GetMinStartingEndingAngle>(),
       MemberCode<&Self::SetMinStartingEndingAngle>()},
      {L"MaxStartingEndingAngle", ValueKind::kDouble, MemberCode<&Self::GetMaxStartingEndingAngle>(),
       MemberCode<&Self::SetMaxStartingEndingAngle>()},
      {L"AngleUnit", ValueKind::kInt, MemberCode<&Self::GetAngleUnit>(), nullptr},
      {L"EllipseTypeApplyAsDefault", ValueKind::kCommand, MemberCode<&Self::OnEllipseTypeApplyAsDefault>(), nullptr},
      {L"StartingEndingAngleApplyAsDefault", ValueKind::kCommand,
       MemberCode<&Self::OnStartingEndingAngleApplyAsDefault>(), nullptr},
      {L"ClockwiseApplyAsDefault", ValueKind::kCommand, MemberCode<&Self::OnClockwiseApplyAsDefault>(), nullptr},
  };
}

// The registration test stores the address of the result, so the descriptor returned must outlive
// the call; a temporary would leave that test with a dangling pointer.
const runtime_type_base& ValueType(ValueKind kind) {
  switch (kind) {
    case ValueKind::kString:
      return RuntimeType<CString>();
    case ValueKind::kInt:
      return RuntimeType<int>();
    case ValueKind::kDouble:
      return RuntimeType<double>();
    case ValueKind::kCommand:
      break;
  }
  return RuntimeType<void>();
}

// A read-only property is announced with a const type. AngleUnit is therefore expected as const
// int, while the writable StartingAngle is plain double.
const runtime_type_base& ConstValueType(ValueKind kind) {
  switch (kind) {
    case ValueKind::kString:
      return RuntimeType<const CString>();
    case ValueKind::kInt:
      return RuntimeType<const int>();
    case ValueKind::kDouble:
      return RuntimeType<const double>();
    case ValueKind::kCommand:
      break;
  }
  return RuntimeType<void>();
}

// Getters return by value and take nothing, so the string getter is CString() and not a function
// returning a reference.
const runtime_type_base& GetterType(ValueKind kind) {
  switch (kind) {
    case ValueKind::kString:
      return RuntimeType<CString()>();
    case ValueKind::kInt:
      return RuntimeType<int()>();
    case ValueKind::kDouble:
      return RuntimeType<double()>();
    case ValueKind::kCommand:
      break;
  }
  return RuntimeType<void()>();
}

// Setters take their argument by const reference. The reference is part of the signature compared,
// so void(double) would not match void(const double&).
const runtime_type_base& SetterType(ValueKind kind) {
  switch (kind) {
    case ValueKind::kString:
      return RuntimeType<void(const CString&)>();
    case ValueKind::kInt:
      return RuntimeType<void(const int&)>();
    case ValueKind::kDouble:
      return RuntimeType<void(const double&)>();
    case ValueKind::kCommand:
      break;
  }
  return RuntimeType<void>();
}

// A name lookup that fails yields the NoType descriptor, not a null pointer, so absence is tested
// by comparing types.
bool IsMissing(const runtime_type_base& type) { return IReflectable::NoType().IsSameType(type); }

// Each wide character is cut down to a char, which keeps the text intact just for ASCII; the names
// in these tests are ASCII.
std::string Narrow(const CString& s) { return std::string(s.begin(), s.end()); }

class PropertyMapTest : public test_support::ComponentTest {};

TEST_F(PropertyMapTest, PostConstructionRegistersEveryEntryInTableOrder) {
  std::vector<test_support::MapCall> calls;
  WEllipseDataSource* pSource = nullptr;
  {
    // Registration happens while the data source is created, so recording has to start before that
    // call. The calls are kept in an outer variable because they are compared after the recording
    // has ended.
    test_support::Recording recording;
    pSource = CreateDataSource();
    calls = recording.MapCalls();
  }
  ASSERT_NE(pSource, nullptr);

  struct Expected {
    std::string text;
    const runtime_type_base* pType;
    // Null for a type entry, which has no delegate; the last loop compares code pointers for
    // delegate entries alone.
    TvoUtils::DelegateCode pfnCode;
  };
  std::vector<Expected> expected;
  for (const MapRow& row : ExpectedMap()) {
    const std::string name = Narrow(row.szName);
    // A command is registered under its bare name as a void() delegate, with no get_ or put_
    // prefix and no type entry after it.
    if (row.eKind == ValueKind::kCommand) {
      expected.push_back({"delegate " + name, &RuntimeType<void()>(), row.pfnGetter});
      continue;
    }
    // The order inside one property is getter, setter, type. StartingAngle gives
    // get_StartingAngle, put_StartingAngle and then its type, whereas AngleUnit gives
    // get_AngleUnit and its type.
    expected.push_back({"delegate get_" + name, &GetterType(row.eKind), row.pfnGetter});
    if (row.pfnSetter != nullptr) {
      expected.push_back({"delegate put_" + name, &SetterType(row.eKind), row.pfnSetter});
    }
    expected.push_back(
        {"type " + name, row.pfnSetter != nullptr ? &ValueType(row.eKind) : &ConstValueType(row.eKind), nullptr});
  }

  std::vector<std::string> expectedOrder;
  for (const Expected& e : expected) {
    expectedOrder.push_back(e.text);
  }
  std::vector<std::string> order;
  for (const test_support::MapCall& call : calls) {
    order.push_back((call.eKind == test_support::MapCall::Kind::kDelegate ? "delegate " : "type ") + Narrow(call.name));
  }
  // Comparing texts first makes a missing or misplaced entry show up by name. It must be an
  // ASSERT: the loop below uses one index for both lists and would run past the end of the
  // expected one if the lengths differed.
  ASSERT_EQ(order, expectedOrder);

  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_TRUE(calls[i].pType->IsSameType(*expected[i].pType)) << calls[i].pType->GetTypeName();
    if (calls[i].eKind == test_support::MapCall::Kind::kDelegate) {
      // The delegate must hold the address of the complete object. A pointer to one of its base
      // parts could have another value, and the member code would then run on the wrong address.
      EXPECT_EQ(calls[i].memento.m_pObject, static_cast<void*>(pSource)) << "binds the whole data source";
      EXPECT_EQ(calls[i].memento.m_pfnCode, expected[i].pfnCode);
    }
  }
}

// The same table is checked from the host's side: each name is looked up, and the descriptor found
// is then used to ask for the delegate. Registration order plays no part here.
TEST_F(PropertyMapTest, EveryNameIsFoundWithConsistentDescriptors) {
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  IReflectable& map = *pSource;

  for (const MapRow& row : ExpectedMap()) {
    // A CString, so that a prefix can be joined to it with +; two plain wide-character pointers
    // cannot be added.
    const CString name = row.szName;
    SCOPED_TRACE(Narrow(name));
    const runtime_type_base& getType = map.GetDynamicType(L"get_" + name);
    const runtime_type_base& putType = map.GetDynamicType(L"put_" + name);
    const runtime_type_base& ownType = map.GetDynamicType(name);

    if (row.eKind == ValueKind::kCommand) {
      EXPECT_TRUE(IsMissing(getType));
      EXPECT_TRUE(IsMissing(putType));
      // The checks that follow describe a real function type and pass it back to the map, so a
      // missing one ends the test here.
      ASSERT_FALSE(IsMissing(ownType));
      EXPECT_TRUE(ownType.IsFunction());
      EXPECT_EQ(ownType.GetParameterCount(), 0);
      EXPECT_TRUE(ownType.GetResultType().IsVoid());
      const TvoUtils::DelegateMemento command = map.GetDynamicDelegate(name, ownType);
      EXPECT_EQ(command.m_pObject, static_cast<void*>(pSource));
      EXPECT_EQ(command.m_pfnCode, row.pfnGetter);
      continue;
    }

    const runtime_type_base& value = ValueType(row.eKind);
    ASSERT_FALSE(IsMissing(getType));
    EXPECT_TRUE(getType.IsFunction());
    EXPECT_EQ(getType.GetParameterCount(), 0);
    EXPECT_TRUE(getType.GetResultType().IsSameType(value)) << getType.GetResultType().GetTypeName();
    const TvoUtils::DelegateMemento getter = map.GetDynamicDelegate(L"get_" + name, getType);
    EXPECT_EQ(getter.m_pObject, static_cast<void*>(pSource));
    EXPECT_EQ(getter.m_pfnCode, row.pfnGetter);

    ASSERT_FALSE(IsMissing(ownType));
    EXPECT_FALSE(ownType.IsFunction());
    // Constness takes part in type identity: const int is not the same type as int, yet equals it
    // once const is removed. Both directions are checked, so a read-only property announced as
    // plain int would fail.
    if (row.pfnSetter == nullptr) {
      EXPECT_TRUE(IsMissing(putType)) << "a read-only property has no setter";
      EXPECT_TRUE(ownType.IsConst());
      EXPECT_TRUE(ownType.GetNonConstType().IsSameType(value));
      EXPECT_FALSE(ownType.IsSameType(value));
      continue;
    }
    EXPECT_FALSE(ownType.IsConst());
    EXPECT_TRUE(ownType.IsSameType(value));
    ASSERT_FALSE(IsMissing(putType));
    EXPECT_TRUE(putType.IsFunction());
    ASSERT_EQ(putType.GetParameterCount(), 1);
    EXPECT_TRUE(putType.GetResultType().IsVoid());
    // The parameter is unwrapped one layer at a time: const double& refers to const double, which
    // without const is double, the getter's result type.
    const runtime_type_base& parameter = putType.GetParameterType(0);
    EXPECT_TRUE(parameter.IsReference());
    EXPECT_TRUE(parameter.GetReferencedType().IsConst());
    // The setter takes what the getter gives.
    EXPECT_TRUE(parameter.GetReferencedType().GetNonConstType().IsSameType(getType.GetResultType()));
    const TvoUtils::DelegateMemento setter = map.GetDynamicDelegate(L"put_" + name, putType);
    EXPECT_EQ(setter.m_pObject, static_cast<void*>(pSource));
    EXPECT_EQ(setter.m_pfnCode, row.pfnSetter);
  }

  // The kind is bound only as "ActiveEllipseType".
  EXPECT_TRUE(IsMissing(map.GetDynamicType(L"get_EllipseType")));
  EXPECT_TRUE(IsMissing(map.GetDynamicType(L"put_EllipseType")));
}

// Binding comes first, then writing through what was bound. The later part relies on the
// successful binds of the first table, without which its writes would report kNotBound.
TEST_F(PropertyMapTest, BindingRefusesNamesAndTypesThatDoNotFit) {
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  hostsim::PropertyBar bar(pSource);
  using S = hostsim::BindStatus;

  struct Bind {
    bool bCommand;
    const wchar_t* szName;
    S eStatus;
  };
  // Names match by exact case. A property asked for as a command exists but is no void() function,
  // hence kWrongType: StartingAngle is a double, its getter returns one and its setter takes one.
  // A command asked for as a property is kNotFound instead.
  const Bind binds[] = {
      {false, L"StartingAngle", S::kOk},
      {false, L"ClockwiseChecked", S::kOk},
      {false, L"ActiveEllipseType", S::kOk},
      {false, L"AngleUnit", S::kOk},
      {true, L"ClockwiseApplyAsDefault", S::kOk},
      {false, L"NoSuchProperty", S::kNotFound},
      {false, L"startingangle", S::kNotFound},
      {false, L"EllipseType", S::kNotFound},
      {false, L"ClockwiseApplyAsDefault", S::kNotFound},
      {false, L"", S::kNotFound},
      {true, L"NoSuchCommand", S::kNotFound},
      {true, L"clockwiseapplyasdefault", S::kNotFound},
      {true, L"StartingAngle", S::kWrongType},
      {true, L"get_StartingAngle", S::kWrongType},
      {true, L"put_StartingAngle", S::kWrongType},
  };
  for (const Bind& b : binds) {
    SCOPED_TRACE(Narrow(b.szName) + (b.bCommand ? " as a command" : " as a property"));
    EXPECT_EQ(b.bCommand ? bar.BindCommand(b.szName) : bar.BindProperty(b.szName), b.eStatus);
  }

  // The recorder starts after the binds and before the writes, so an empty list speaks for the
  // refused writes alone.
  test_support::NotificationRecorder recorder(*pSource);
  const double dBefore = pSource->GetStartingAngle();
  struct Write {
    const wchar_t* szName;
    hostsim::Value value;
    S eStatus;
  };
  // Text does not become a double, 1.0 does not become an int, and 2 does not become a string. The
  // value for AngleUnit has the right type, so its refusal comes from the absent setter. A name
  // that failed to bind reports kNotBound here, not kNotFound.
  const Write refused[] = {
      {L"StartingAngle", CString(L"45"), S::kWrongType},
      {L"ClockwiseChecked", 1.0, S::kWrongType},
      {L"ActiveEllipseType", 2, S::kWrongType},
      {L"AngleUnit", 11, S::kReadOnly},
      {L"NoSuchProperty", 1, S::kNotBound},
  };
  for (const Write& w : refused) {
    SCOPED_TRACE(Narrow(w.szName));
    EXPECT_EQ(bar.Set(w.szName, w.value), w.eStatus);
  }
  EXPECT_TRUE(recorder.Names().empty()) << "a refused write calls no setter";
  EXPECT_EQ(pSource->GetStartingAngle(), dBefore);
  EXPECT_EQ(bar.Invoke(L"NoSuchCommand"), S::kNotBound);
  // Starting from kOk proves that Get itself reports the failure, since an untouched variable
  // would fail the check.
  hostsim::BindStatus status = S::kOk;
  bar.Get(L"NoSuchProperty", &status);
  EXPECT_EQ(status, S::kNotBound);

  // An int is taken for a double property.
  EXPECT_EQ(bar.Set(L"StartingAngle", 45), S::kOk);
  // This write comes last because it succeeds and would disturb the checks on refused writes. The
  // number 45 is exact in a double, so plain equality is enough.
  EXPECT_EQ(pSource->GetStartingAngle(), 45.0);
}

}  // namespace
