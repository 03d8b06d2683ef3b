// SPDX-License-Identifier: Apache-2.0
// What the three policies share: creation with no reference, their types, copies that hold no
// reference, assignment that leaves the target's count, and creation refusing impossible lists.
#include <vector>

#include <gtest/gtest.h>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseObjectPolicy.h>
#include <EllipseToolCore/WEllipsePreferencePolicy.h>
#include <EllipseToolCore/WEllipseSelectionPolicy.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>

#include "support/data_source_fixture.h"

namespace {

class PolicyLifecycleTest : public test_support::HostTest {};

// Both enumerations cross the module's boundary as 32-bit numbers; another module compiled from
// the names alone relies on these values.
TEST(Enumerations, HoldTheirNumbers) {
  static_assert(sizeof(EEllipseType) == 4);
  static_assert(sizeof(EDataSourcePolicyType) == 4);
  EXPECT_EQ(static_cast<int>(eEllipse), 0);
  EXPECT_EQ(static_cast<int>(eArc), 1);
  EXPECT_EQ(static_cast<int>(ePie), 2);
  EXPECT_EQ(static_cast<int>(ePolicySelection), 0);
  EXPECT_EQ(static_cast<int>(ePolicyPreference), 1);
  EXPECT_EQ(static_cast<int>(ePolicyObject), 2);
}

TEST_F(PolicyLifecycleTest, CreatedPoliciesHoldNoReferenceAndKnowTheirType) {
  WNodeHandle* none = nullptr;
  struct Case {
    const char* name;
    WEllipseDataSourcePolicy* policy;
    EDataSourcePolicyType type;
  };
  const Case cases[] = {
      {"selection", WEllipseSelectionPolicy::CreatePolicy(), ePolicySelection},
      {"preference", WEllipsePreferencePolicy::CreatePolicy(), ePolicyPreference},
      {"object", WEllipseObjectPolicy::CreatePolicy(&none, 0), ePolicyObject},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.policy, nullptr) << c.name;
    EXPECT_EQ(c.policy->GetRefCount(), 0) << c.name;
    EXPECT_EQ(c.policy->GetPolicyType(), c.type) << c.name;
    // Installed and replaced, which is how a policy is freed. The host makes it clean; the data
    // source marks what it installs dirty.
    WEllipseDataSource& source = NewSource();
    source.SetDataSourcePolicy(c.policy);
    EXPECT_EQ(c.policy->GetRefCount(), 1) << c.name;
    EXPECT_EQ(c.policy->IsDataDirty(), 1) << c.name;
  }
}

TEST_F(PolicyLifecycleTest, ObjectPolicyRefusesImpossibleLists) {
  hostsim::Document* doc = App().NewDocument();
  WNodeHandle* nodes[] = {doc->AddEllipse(0, 1, false)};

  EXPECT_EQ(WEllipseObjectPolicy::CreatePolicy(nodes, -1), nullptr);
  EXPECT_EQ(WEllipseObjectPolicy::CreatePolicy(nullptr, 2), nullptr);
  EXPECT_EQ(hostsim::Live().policies, 0);

  WEllipseDataSourcePolicy* empty = WEllipseObjectPolicy::CreatePolicy(nullptr, 0);
  ASSERT_NE(empty, nullptr);
  empty->AddRef();
  empty->Release();
  EXPECT_EQ(hostsim::Live().policies, 0);
}

TEST_F(PolicyLifecycleTest, CopiesHoldNoReferenceAndKeepTypeAndDirtiness) {
  hostsim::Document* doc = App().NewDocument();
  WNodeHandle* nodes[] = {doc->AddEllipse(0, 90000000, false)};
  WEllipseDataSource& source = NewSource();

  // Each original is dirty, which a new policy of this host is not: only a copied mark shows.
  auto* object = static_cast<WEllipseObjectPolicy*>(WEllipseObjectPolicy::CreatePolicy(nodes, 1));
  source.SetDataSourcePolicy(object);
  ASSERT_EQ(object->IsDataDirty(), 1);
  WEllipseObjectPolicy objectCopy(*object);
  EXPECT_EQ(objectCopy.GetRefCount(), 0);
  EXPECT_EQ(objectCopy.IsDataDirty(), 1);
  EXPECT_EQ(objectCopy.GetPolicyType(), ePolicyObject);
  EXPECT_EQ(object->GetRefCount(), 1);

  WEllipseSelectionPolicy selection;
  selection.SetDataDirty(1);
  WEllipseSelectionPolicy selectionCopy(selection);
  EXPECT_EQ(selectionCopy.GetRefCount(), 0);
  EXPECT_EQ(selectionCopy.IsDataDirty(), 1);
  EXPECT_EQ(selectionCopy.GetPolicyType(), ePolicySelection);

  WEllipsePreferencePolicy preference;
  preference.SetDataDirty(1);
  WEllipsePreferencePolicy preferenceCopy(preference);
  EXPECT_EQ(preferenceCopy.GetRefCount(), 0);
  EXPECT_EQ(preferenceCopy.IsDataDirty(), 1);
  EXPECT_EQ(preferenceCopy.GetPolicyType(), ePolicyPreference);
}

TEST_F(PolicyLifecycleTest, AssignmentLeavesTheTargetsCount) {
  WEllipseDataSource& source = NewSource();
  auto* installed = static_cast<WEllipsePreferencePolicy*>(WEllipsePreferencePolicy::CreatePolicy());
  source.SetDataSourcePolicy(installed);
  WEllipsePreferencePolicy clean;
  clean.SetDataDirty(0);

  *installed = clean;

  EXPECT_EQ(installed->GetRefCount(), 1);
  EXPECT_EQ(installed->IsDataDirty(), 0);
  EXPECT_EQ(clean.GetRefCount(), 0);
}

TEST_F(PolicyLifecycleTest, CopyOfAnObjectPolicyWritesTheSameNodes) {
  hostsim::Document* doc = App().NewDocument();
  WNodeHandle* nodes[] = {doc->AddEllipse(0, 90000000, false), doc->AddEllipse(0, 90000000, false)};
  WEllipseObjectPolicy original(nodes, 2);
  WEllipseObjectPolicy copy(original);
  WEllipseDataSource& source = NewSource();
  source.SetData(test_support::MakePrefs(1, 0, 0, 90000000), 1);
  source.SetEllipseType(ePie);

  EXPECT_EQ(copy.ApplyChanges(&source), 1);

  for (WNodeHandle* node : nodes) {
    EXPECT_EQ(static_cast<hostsim::Node*>(node)->record.ellpath.bPie, 1);
  }
}

}  // namespace
