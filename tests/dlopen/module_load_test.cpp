// SPDX-License-Identifier: Apache-2.0
// Loading and unloading the module: the factory's registration, the one component built by the
// entry point, its identity, and a library that really leaves the process.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <BaseToolCore/DataSourcePolicy.h>
#include <TvoFrmWk/DataContext.h>

#include <TvoUtils/Guid.h>
#include <hostsim/Calls.h>
#include <hostsim/Events.h>

#include "module_loader.h"

namespace {

using test_support::EllipseFactory;
using test_support::LoadedModule;

// Written out here rather than taken from the module's headers, so that a wrong constant there shows.
constexpr GUID kComponentInterfaceId = {0x7DCDF4A4, 0x267A, 0x11D4, {0xB6, 0xB9, 0x00, 0x90, 0x27, 0x58, 0x6C, 0x66}};
// This id belongs to the component itself, not to an interface: GetComponentGuid must return
// exactly these bytes, and FindInterface must refuse them.
constexpr GUID kEllipseToolCoreId = {0xC27C5816, 0x05A8, 0x4E40, {0xA9, 0x58, 0x7C, 0xBA, 0x18, 0x30, 0x9F, 0xAB}};

// Uses count, which looks without inserting, so asking about an event never adds it to the table
// that later checks read.
bool HasEvent(const wchar_t* name) { return hostsim::GetAppEventTable().m_Map.count(name) != 0; }

class ModuleLoad : public test_support::ModuleTest {};

TEST_F(ModuleLoad, LoadingAloneRegistersTheFactoryAndBuildsNoComponent) {
  const std::int64_t nListeners = hostsim::Live().listeners;
  // The factory must be absent first, or finding it after the load would not prove that the load
  // registered it.
  ASSERT_EQ(EllipseFactory(), nullptr);

  ASSERT_TRUE(m_Module.Load());
  IDataSourceFactory* pFactory = EllipseFactory();
  ASSERT_NE(pFactory, nullptr);
  EXPECT_STREQ(pFactory->GetName(), L"WEllipseDataSource");
  // EXPECT_EQ on two wchar_t pointers compares addresses, not text, so this demands one stable
  // buffer; the EXPECT_STREQ above checks the characters.
  EXPECT_EQ(pFactory->GetName(), pFactory->GetName()) << "the same characters on every call";
  EXPECT_STREQ(pFactory->GetContextName(), L"frame");
  EXPECT_EQ(hostsim::Live().listeners, nListeners);
  EXPECT_EQ(hostsim::KnownListenerCount(), 0U);

  EXPECT_TRUE(m_Module.Unload()) << "the library is still mapped after dlclose";
  EXPECT_EQ(EllipseFactory(), nullptr);
  EXPECT_EQ(hostsim::Live().listeners, nListeners);
}

TEST_F(ModuleLoad, EntryPointBuildsOneComponentOnItsFirstCall) {
  ASSERT_TRUE(m_Module.Load());
  ASSERT_NE(m_Module.EntryPoint(), nullptr);
  // Taken after the load, so the rise of one below can come only from building the component.
  const std::int64_t nListeners = hostsim::Live().listeners;

  ITavloCmn_Component* pFirst = m_Module.CreateComponent();
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(hostsim::Live().listeners, nListeners + 1);
  ITavloCmn_Component* pSecond = m_Module.CreateComponent();
  EXPECT_EQ(pSecond, pFirst);
  EXPECT_EQ(hostsim::Live().listeners, nListeners + 1) << "a second call must not build another";
  // InitPendingListeners has not been called in this test, and that call is what makes the
  // component subscribe.
  EXPECT_FALSE(HasEvent(L"SelectionChange")) << "the component subscribes only when the framework asks";
}

TEST_F(ModuleLoad, FindInterfaceAnswersOnlyTheComponentInterface) {
  ASSERT_TRUE(m_Module.Load());
  ITavloCmn_Component* pComponent = m_Module.CreateComponent();
  ASSERT_NE(pComponent, nullptr);

  void* pOut = nullptr;
  EXPECT_TRUE(pComponent->FindInterface(kComponentInterfaceId, &pOut));
  EXPECT_EQ(pOut, static_cast<void*>(pComponent));
  // The derived pointer is converted to its base before the comparison, which would fail if that
  // base sat at an offset inside the object. Callers that treat the returned void pointer as
  // either type rely on this.
  EXPECT_EQ(static_cast<ITavloGeneric*>(pComponent), pOut) << "the generic interface is at the same address";

  // Flips the lowest bit of one byte at a time, for example 0xA4 to 0xA5, so a comparison that
  // skips part of the identifier would wrongly accept one of these variants.
  for (std::size_t nByte = 0; nByte < sizeof(GUID); ++nByte) {
    SCOPED_TRACE("byte " + std::to_string(nByte));
    GUID other = kComponentInterfaceId;
    reinterpret_cast<unsigned char*>(&other)[nByte] ^= 0x01;
    // The out pointer starts at a real address rather than null, so a refusal that stored null
    // would be noticed as well as one that stored an object.
    int sentinel = 0;
    void* pUntouched = &sentinel;
    EXPECT_FALSE(pComponent->FindInterface(other, &pUntouched));
    EXPECT_EQ(pUntouched, &sentinel);
  }
  EXPECT_FALSE(pComponent->FindInterface(kComponentInterfaceId, nullptr));
  void* pKept = nullptr;
  EXPECT_FALSE(pComponent->FindInterface(kEllipseToolCoreId, &pKept)) << "the component's own id is no interface";
  EXPECT_EQ(pKept, nullptr);
}

TEST_F(ModuleLoad, ComponentTellsItsNameAndIdentifier) {
  ASSERT_TRUE(m_Module.Load());
  ITavloCmn_Component* pComponent = m_Module.CreateComponent();
  ASSERT_NE(pComponent, nullptr);
  EXPECT_EQ(pComponent->GetComponentName(), L"EllipseToolCore");
  // The result goes into a local because memcmp needs an address to read from.
  const GUID id = pComponent->GetComponentGuid();
  EXPECT_EQ(std::memcmp(&id, &kEllipseToolCoreId, sizeof(GUID)), 0);
  EXPECT_EQ(pComponent->InitComponent(7), 0);
  EXPECT_EQ(pComponent->ExitComponent(), 0);
  EXPECT_EQ(pComponent->GetComponentFlags(), 0);
}

TEST_F(ModuleLoad, UnloadDestroysTheComponentAndASecondLoadBuildsAFreshOne) {
  // One baseline serves both loads: the count must fall back to it after the unload and stand one
  // above it after the second load.
  const std::int64_t nListeners = hostsim::Live().listeners;
  ASSERT_TRUE(m_Module.Load());
  ASSERT_NE(m_Module.CreateComponent(), nullptr);
  hostsim::InitPendingListeners();
  ASSERT_TRUE(HasEvent(L"SelectionChange"));

  ASSERT_TRUE(m_Module.Unload()) << "the library is still mapped after dlclose";
  EXPECT_EQ(hostsim::Live().listeners, nListeners) << "the component was not destroyed at unload";
  EXPECT_FALSE(HasEvent(L"SelectionChange")) << "its subscription outlived it";
  EXPECT_EQ(EllipseFactory(), nullptr);

  ASSERT_TRUE(m_Module.Load());
  EXPECT_NE(EllipseFactory(), nullptr);
  // The pointer is not compared with the first component's, because a new object may reuse the old
  // address. The listener count, back at the baseline and then one higher, is what shows a new
  // component.
  ITavloCmn_Component* pFresh = m_Module.CreateComponent();
  ASSERT_NE(pFresh, nullptr);
  EXPECT_EQ(hostsim::Live().listeners, nListeners + 1) << "the second load built no component";
  hostsim::InitPendingListeners();
  EXPECT_TRUE(HasEvent(L"SelectionChange"));
  EXPECT_EQ(pFresh->GetComponentName(), L"EllipseToolCore");
}

}  // namespace

namespace {

// Builds the component, lets it subscribe, then has the frame context create the source by name;
// null means that one of these steps failed. The second InitPendingListeners serves listeners
// still pending once the source exists. The frame context keeps the source, so callers end its
// life with DestroyAll and do not delete it.
IDataSource* CreateEllipseSource(LoadedModule& module) {
  ITavloCmn_Component* pComponent = module.CreateComponent();
  if (pComponent == nullptr) {
    return nullptr;
  }
  hostsim::InitPendingListeners();
  IDataSource* pSource = hostsim::Application::Instance().FrameContext().CreateDataSource(L"WEllipseDataSource");
  hostsim::InitPendingListeners();
  return pSource;
}

// dlclose with a data source alive: its destructor is the module's code, which a host would run
// after the code is gone. The stand-in names it, and destroys the source while it still can.
TEST_F(ModuleLoad, UnloadingWhileADataSourceLivesIsAViolation) {
  ASSERT_TRUE(m_Module.Load());
  ASSERT_NE(CreateEllipseSource(m_Module), nullptr);
  // Unload still succeeds here: the violation is recorded separately and does not stop the library
  // from leaving.
  EXPECT_TRUE(m_Module.Unload());
  // Taking the violations also empties the list, so the check at the end of the test sees only
  // what happened after this point.
  const std::vector<std::string> violations = hostsim::TakeViolations();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_EQ(violations[0],
            "the module is being unloaded (its data-source factory unregisters) while 1 data source it made is alive: "
            "\"WEllipseDataSource\" in the context \"frame\"; destroy them first (DataContext::DestroyAll), then "
            "dlclose the module");
  EXPECT_EQ(App().FrameContext().GetDataSource(L"WEllipseDataSource"), nullptr);
  App().NewDocument();  // the destroyed source's subscriptions are gone with it
  EXPECT_TRUE(hostsim::TakeViolations().empty());
}

TEST_F(ModuleLoad, UnloadingAfterDestroyAllIsQuiet) {
  ASSERT_TRUE(m_Module.Load());
  ASSERT_NE(CreateEllipseSource(m_Module), nullptr);
  // Must come before Unload, while the code of the source's destructor is still mapped.
  App().FrameContext().DestroyAll();
  EXPECT_TRUE(m_Module.Unload());
  EXPECT_TRUE(hostsim::TakeViolations().empty());
}

// GoogleTest runs suites whose names end in DeathTest before the others, so keep the suffix.
class ModuleLoadDeathTest : public test_support::ModuleTest {};

TEST_F(ModuleLoadDeathTest, UnloadingWhileADataSourceLivesAborts) {
  // The block runs in a child process, so its loads and its switch to aborting leave this process
  // untouched. If a load or the creation failed, the child would finish normally and the test
  // would fail. The text is a regular expression matched against the child's stderr, hence the
  // escaped parentheses.
  EXPECT_DEATH(
      {
        hostsim::CollectViolations(false);
        if (m_Module.Load() && CreateEllipseSource(m_Module) != nullptr) {
          m_Module.Unload();
        }
      },
      "stand-in host: call outside the host contract: the module is being unloaded \\(its data-source factory "
      "unregisters\\) while 1 data source it made is alive: \"WEllipseDataSource\" in the context \"frame\"; "
      "destroy them first");
}

// Another module of the host's, opened beside the module and closed on its own.
class OtherModule {
 public:
  bool Load() { return m_Library.Load(); }
  /// True when the library has really left the process.
  bool Unload() { return m_Library.Unload(); }

  /// A policy of the other module's class, or of the module's class made through it.
  WBaseDataSourcePolicy* OwnPolicy() { return Call<WBaseDataSourcePolicy* (*)()>("OtherModuleOwnPolicy"); }
  // The policy arrives with a reference count of zero: after one AddRef, a single Release returns
  // 0 and ends it. A caller that wants to keep it must call AddRef first.
  WBaseDataSourcePolicy* ModulePolicy() { return Call<WBaseDataSourcePolicy* (*)()>("OtherModuleModulePolicy"); }
  /// Gives the frame's ellipse data source `pPolicy`.
  bool Install(WBaseDataSourcePolicy* pPolicy) {
    return Call<bool (*)(DataContext*, WBaseDataSourcePolicy*)>(
        "OtherModuleInstall", &hostsim::Application::Instance().FrameContext(), pPolicy);
  }

 private:
  // Looks up an export by name and calls it as Fn. The cast is unchecked, so Fn must match the
  // export's real signature. A symbol that is not found gives a value-initialised result: null for
  // the policy getters, false for Install.
  template <class Fn, class... Args>
  std::invoke_result_t<Fn, Args...> Call(const char* szName, Args... args) {
    auto pfn = reinterpret_cast<Fn>(m_Library.Symbol(szName));
    return pfn != nullptr ? pfn(args...) : std::invoke_result_t<Fn, Args...>{};
  }
  LoadedModule m_Library{ETC_OTHER_MODULE_PATH};
};

// A policy is destroyed through its class's virtual destructor, in the library that defines the
// class: released after that library is gone, it calls into unmapped code.
struct UnloadedPolicyCase {
  // Becomes the suffix of the generated test name, so it must be unique and hold only characters
  // GoogleTest accepts there.
  const char* name;
  // Runs in the death test's child with both libraries loaded, and must end in an abort.
  std::function<void(LoadedModule&, OtherModule&)> misuse;
  // A regular expression, so literal parentheses need escaping.
  const char* message;
};

class PolicyOutlivesItsLibraryDeathTest : public test_support::ModuleTest,
                                          public ::testing::WithParamInterface<UnloadedPolicyCase> {};

TEST_P(PolicyOutlivesItsLibraryDeathTest, IsNamedAndAborts) {
  const UnloadedPolicyCase& c = GetParam();
  EXPECT_DEATH(
      {
        hostsim::CollectViolations(false);
        OtherModule other;
        if (m_Module.Load() && other.Load()) {
          c.misuse(m_Module, other);
        }
      },
      c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Unload, PolicyOutlivesItsLibraryDeathTest,
    ::testing::Values(
        // The host holds a policy of the module's class as the module is closed.
        UnloadedPolicyCase{
            .name = "TheModulesPolicyHeldByTheHost",
            .misuse =
                [](LoadedModule& module, OtherModule& other) {
                  // Raises the count from 0 to 1, the number the expected message reports.
                  other.ModulePolicy()->AddRef();
                  // Closing the library that made the policy breaks nothing, since the policy's
                  // class lives in the other one; the abort is expected from the next call.
                  other.Unload();
                  module.Unload();
                },
            .message = "stand-in host: call outside the host contract: the module is being unloaded \\(its data-source "
                       "factory unregisters\\) while 1 policy of its classes is alive: WEllipseObjectPolicy with "
                       "reference count 1; Release every policy of the module"},
        // The module's data source holds a policy of another module's class, which is closed first.
        UnloadedPolicyCase{
            .name = "AnotherModulesPolicyHeldByTheDataSource",
            .misuse =
                [](LoadedModule& module, OtherModule& other) {
                  if (CreateEllipseSource(module) != nullptr && other.Install(other.OwnPolicy())) {
                    // The data source still holds the policy, but nothing is released yet, so the
                    // abort is not expected here.
                    other.Unload();
                    // Destroying the source drops the last reference to its policy. The source's
                    // own module is still loaded, so only the policy's library is gone.
                    hostsim::Application::Instance().FrameContext().DestroyAll();
                  }
                },
            .message = "stand-in host: call outside the host contract: Release of the last reference to a policy "
                       "whose class's library is no longer loaded"}),
    [](const ::testing::TestParamInfo<UnloadedPolicyCase>& info) { return std::string(info.param.name); });

// Collected instead of aborting: the unload is named, and the later Release of the policy is
// refused rather than run through the module's unmapped destructor.
TEST_F(ModuleLoad, APolicyHeldAcrossTheUnloadIsNamedAndNotDestroyedLater) {
  const std::int64_t nPolicies = hostsim::Live().policies;
  ASSERT_TRUE(m_Module.Load());
  OtherModule other;
  ASSERT_TRUE(other.Load());
  WBaseDataSourcePolicy* pPolicy = other.ModulePolicy();
  ASSERT_NE(pPolicy, nullptr);
  pPolicy->AddRef();
  EXPECT_TRUE(other.Unload());
  EXPECT_TRUE(m_Module.Unload());
  std::vector<std::string> violations = hostsim::TakeViolations();
  // Two libraries were closed but only one violation is expected: closing the one that merely made
  // the policy adds none.
  ASSERT_EQ(violations.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: 0
  // on a match, npos otherwise.
  EXPECT_EQ(violations[0].rfind("the module is being unloaded (its data-source factory unregisters) while 1 policy", 0),
            0U)
      << violations[0];

  // The count still drops to 0 although the destructor is not run.
  EXPECT_EQ(pPolicy->Release(), 0U);
  violations = hostsim::TakeViolations();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_EQ(
      violations[0].rfind("Release of the last reference to a policy whose class's library is no longer loaded", 0), 0U)
      << violations[0];
  EXPECT_EQ(hostsim::Live().policies, nPolicies) << "the refused policy is out of the ledger";
}

// Released in time, the same policies go quietly.
TEST_F(ModuleLoad, PoliciesReleasedBeforeTheirLibrariesCloseAreQuiet) {
  ASSERT_TRUE(m_Module.Load());
  ASSERT_NE(CreateEllipseSource(m_Module), nullptr);
  OtherModule other;
  ASSERT_TRUE(other.Load());
  WBaseDataSourcePolicy* pHeld = other.ModulePolicy();
  pHeld->AddRef();
  ASSERT_TRUE(other.Install(other.OwnPolicy()));
  // Runs while both libraries are loaded, so the source and the other module's policy it holds can
  // both run their destructors.
  App().FrameContext().DestroyAll();
  // The return of 0 shows that the last reference went while the module defining the class was
  // still mapped.
  EXPECT_EQ(pHeld->Release(), 0U);
  EXPECT_TRUE(other.Unload());
  EXPECT_TRUE(m_Module.Unload());
  EXPECT_TRUE(hostsim::TakeViolations().empty());
}

}  // namespace
