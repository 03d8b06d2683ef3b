// SPDX-License-Identifier: Apache-2.0
// The stand-in tool base: immediate mode, the tool's verdicts, the state machine and policies.
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <BaseToolCore/DataSourcePolicy.h>
#include <BaseToolCore/StateMachine.h>
#include <BaseToolCore/ToolDataSource.h>
#include <hostsim/Policies.h>

#include "support/document_fixture.h"

namespace test_support {
namespace {

using namespace hostsim;

using ToolBaseTest = DocumentTest;

// `SetImmediateMode` returns the mode it replaces and stores its argument as it comes: 0 gives
// back the initial 1, then 7 gives back 0 and is kept as 7, not reduced to 1. The two addresses
// are equal only while nothing, a virtual table pointer included, is laid out before the member.
TEST_F(ToolBaseTest, ImmediateModeIsTheFirstMemberAndOnInANewObject) {
  WToolDataSourceBase base;
  EXPECT_EQ(static_cast<void*>(&base.m_bImmediateMode), static_cast<void*>(&base));
  EXPECT_EQ(base.m_bImmediateMode, 1);
  EXPECT_EQ(base.SetImmediateMode(0), 1);
  EXPECT_EQ(base.SetImmediateMode(7), 0);
  EXPECT_EQ(base.m_bImmediateMode, 7);
  EXPECT_EQ(Calls().SetImmediateMode, 2U);
  WBaseDataSource source;
  EXPECT_EQ(source.m_bImmediateMode, 1);
  source.SetImmediateMode(0);
  const WBaseDataSource copy(source);
  EXPECT_EQ(copy.m_bImmediateMode, 0);
}

// An empty `friendly` leaves that verdict to its default, which is not the same as an override of
// false.
struct VerdictCase {
  std::optional<bool> friendly;
  bool pickState;
  bool withDocument;
  int expectedFriendly;
  int expectedPick;
};

class ToolVerdictTest : public DocumentTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(ToolVerdictTest, VerdictsFollowTheOverrides) {
  const VerdictCase& c = GetParam();
  IQuilDocComponent* doc = c.withDocument ? App().NewDocument() : nullptr;
  App().Overrides().friendly = c.friendly;
  App().Overrides().pickState = c.pickState;
  EXPECT_EQ(WToolDataSourceBase::IsFriendlyState(doc), c.expectedFriendly);
  EXPECT_EQ(WToolDataSourceBase::IsValidPickState(), c.expectedPick);
  EXPECT_EQ(Calls().IsFriendlyState, 1U);
  EXPECT_EQ(Calls().IsValidPickState, 1U);
}

// The last case shows that a null document is unfriendly even when the override says true. With a
// document and no override the verdict is 1, and `pickState` changes only the pick verdict.
INSTANTIATE_TEST_SUITE_P(Cases, ToolVerdictTest,
                         ::testing::Values(VerdictCase{{}, true, true, 1, 1}, VerdictCase{{}, false, true, 1, 0},
                                           VerdictCase{false, true, true, 0, 1}, VerdictCase{true, true, true, 1, 1},
                                           VerdictCase{true, true, false, 0, 1}),
                         [](const ::testing::TestParamInfo<VerdictCase>& info) {
                           // googletest needs a different name for each case. The fourth and fifth
                           // differ only in the document, so without the suffix both would be
                           // `FriendlyPick`.
                           const VerdictCase& c = info.param;
                           std::string name = !c.friendly ? "Default" : *c.friendly ? "Friendly" : "Unfriendly";
                           name += c.pickState ? "Pick" : "NoPick";
                           return c.withDocument ? name : name + "NoDocument";
                         });

// Overrides take effect at the next call: the identifier goes from the empty Guid to the chosen
// one, and the machine turns null once `stateMachine` is false. The call that returns null is
// counted too, which makes three.
TEST_F(ToolBaseTest, StateMachineAnswersTheChosenState) {
  IQuilStateMachine* machine = SMGetActiveStateMachine();
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(SMGetActiveStateMachine(), machine);
  EXPECT_EQ(StateMachine::GetActiveStateIdentifier(nullptr, 0), TvoUtils::Guid{});
  const GUID state{0x5F85CCC1, 0x041C, 0x11D4, {0xB3, 0x2E, 0x00, 0xA0, 0xC9, 0xE8, 0xA8, 0x37}};
  App().Overrides().activeState = state;
  EXPECT_EQ(StateMachine::GetActiveStateIdentifier(nullptr, 0), TvoUtils::Guid(state));
  App().Overrides().stateMachine = false;
  EXPECT_EQ(SMGetActiveStateMachine(), nullptr);
  EXPECT_EQ(Calls().SMGetActiveStateMachine, 3U);
  EXPECT_EQ(Calls().GetActiveStateIdentifier, 2U);
}

// A policy that reports its own destruction, to show Release destroys through the virtual destructor.
class ProbePolicy : public WBaseDataSourcePolicy {
 public:
  // The flag stays the caller's and is written from the destructor, so it must outlive the policy.
  explicit ProbePolicy(bool* destroyed) : m_pDestroyed(destroyed) {}
  ~ProbePolicy() override { *m_pDestroyed = true; }

 private:
  bool* m_pDestroyed;
};

TEST_F(ToolBaseTest, PolicyStartsUncountedAndClean) {
  const std::int64_t before = Live().policies;
  auto* policy = new WBaseDataSourcePolicy();
  EXPECT_EQ(policy->GetRefCount(), 0);
  EXPECT_EQ(policy->IsDataDirty(), 0) << "the module must mark a policy it installs dirty itself";
  EXPECT_EQ(Live().policies, before + 1);
  policy->SetDataDirty(1);
  EXPECT_EQ(policy->IsDataDirty(), 1);
  policy->SetDataDirty(0);
  EXPECT_EQ(policy->IsDataDirty(), 0);
  // A new policy has no reference to release, so the test takes one first: the count goes from 0
  // to 1 and back to 0, where `Release` deletes the object.
  policy->AddRef();
  EXPECT_EQ(policy->Release(), 0U);
  EXPECT_EQ(Live().policies, before);
}

// The count belongs to the object and not to its value: a copy of a source with two references
// starts at 0, and a target with one reference still has one after assignment. These policies are
// on the stack, so they must not be released down to zero, which would delete them.
TEST_F(ToolBaseTest, PolicyCopiesTakeTheDirtyMarkButNeverTheCount) {
  WBaseDataSourcePolicy source;
  source.AddRef();
  source.AddRef();
  source.SetDataDirty(1);
  WBaseDataSourcePolicy copy(source);
  EXPECT_EQ(copy.GetRefCount(), 0);
  EXPECT_EQ(copy.IsDataDirty(), 1);

  WBaseDataSourcePolicy target;
  target.AddRef();
  target = source;
  EXPECT_EQ(target.GetRefCount(), 1);
  EXPECT_EQ(target.IsDataDirty(), 1);
}

TEST_F(ToolBaseTest, ReleaseDestroysThroughTheVirtualDestructorAtZero) {
  bool destroyed = false;
  const std::int64_t before = Live().policies;
  auto* policy = new ProbePolicy(&destroyed);
  policy->AddRef();
  policy->AddRef();
  EXPECT_EQ(policy->Release(), 1U);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(policy->Release(), 0U);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(Live().policies, before);
  EXPECT_EQ(Calls().PolicyRelease, 2U);
}

// The order is that of construction, not of the first `AddRef`: `c` is referenced before `a`, yet
// the list is a, c. The copy `d` counts as newly made and comes after `c`. `b` never had a
// reference, so it is deleted directly.
TEST_F(ToolBaseTest, HeldPoliciesAreThoseWithReferencesInCreationOrder) {
  auto* a = new WBaseDataSourcePolicy();
  auto* b = new WBaseDataSourcePolicy();
  auto* c = new WBaseDataSourcePolicy();
  EXPECT_TRUE(HeldPolicies().empty());
  c->AddRef();
  a->AddRef();
  EXPECT_EQ(HeldPolicies(), (std::vector<WBaseDataSourcePolicy*>{a, c}));
  auto* d = new WBaseDataSourcePolicy(*a);
  d->AddRef();
  a->Release();
  EXPECT_EQ(HeldPolicies(), (std::vector<WBaseDataSourcePolicy*>{c, d}));
  c->Release();
  d->Release();
  delete b;
  EXPECT_TRUE(HeldPolicies().empty());
}

TEST_F(ToolBaseTest, HeldPoliciesStayExactWhilePoliciesComeAndGoInAnyOrder) {
  // Enough policies that the ledger grows several times, destroyed in an order unrelated to their
  // making so that entries move within it as others leave; every fifth has no reference.
  constexpr std::size_t kCount = 300;
  const std::int64_t nBefore = Live().policies;
  std::vector<WBaseDataSourcePolicy*> made;
  for (std::size_t i = 0; i < kCount; ++i) {
    made.push_back(new WBaseDataSourcePolicy());
    if (i % 5 != 0) {
      made.back()->AddRef();
    }
  }
  // The expected answer is worked out afresh from `made`, which is captured by reference and stays
  // in creation order because entries are only erased or appended.
  auto held = [&made] {
    std::vector<WBaseDataSourcePolicy*> expected;
    std::copy_if(made.begin(), made.end(), std::back_inserter(expected),
                 [](WBaseDataSourcePolicy* policy) { return policy->GetRefCount() > 0; });
    return expected;
  };
  ASSERT_EQ(HeldPolicies(), held());

  // Each held policy here has exactly one reference, so a single `Release` destroys it; one
  // without references has to be deleted.
  auto destroy = [](WBaseDataSourcePolicy* policy) {
    if (policy->GetRefCount() > 0) {
      policy->Release();
    } else {
      delete policy;
    }
  };
  std::vector<WBaseDataSourcePolicy*> order = made;
  // The fixed seed gives the same order on each run with a given standard library, so a failure
  // can be repeated.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (std::size_t i = 0; i < kCount / 2; ++i) {
    // The entry leaves `made` before the policy dies, because `held` reads the count through every
    // pointer still in the list.
    made.erase(std::find(made.begin(), made.end(), order[i]));
    destroy(order[i]);
    ASSERT_EQ(HeldPolicies(), held()) << "after destroying " << i + 1;
  }

  // New policies may take the freed addresses; they are the latest made all the same.
  for (std::size_t i = 0; i < kCount / 2; ++i) {
    made.push_back(new WBaseDataSourcePolicy());
    made.back()->AddRef();
  }
  EXPECT_EQ(HeldPolicies(), held());
  // 150 of the 300 policies were destroyed and 150 made again, so the total is back at `kCount`.
  EXPECT_EQ(Live().policies, nBefore + static_cast<std::int64_t>(kCount));

  for (WBaseDataSourcePolicy* policy : made) {
    destroy(policy);
  }
  EXPECT_TRUE(HeldPolicies().empty());
  EXPECT_EQ(Live().policies, nBefore);
}

// The replacement shows in the document at once, as looking up 1 now gives the copy. The two log
// calls make one undo record each, and taking the backup adds none.
TEST_F(ToolBaseTest, UndoRecordsForwardToTheDocument) {
  Document* doc = App().NewDocument();
  Node* node = doc->AddEllipse(0, 1, false);
  EXPECT_EQ(LogPropertiesEdit(doc, 1), 1);
  WNodeHandle* copy = OBJBackupObject(doc, node);
  EXPECT_EQ(LogObjectReplace(doc, node, copy), 1);
  EXPECT_EQ(doc->FindNode(1), copy);
  EXPECT_EQ(doc->UndoCount(), 2U);
  EXPECT_EQ(Calls().LogPropertiesEdit, 1U);
  EXPECT_EQ(Calls().LogObjectReplace, 1U);
}

}  // namespace
}  // namespace test_support
