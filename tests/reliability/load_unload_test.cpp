// SPDX-License-Identifier: Apache-2.0
// The module loaded, used and unloaded a thousand times in one process, as a host that reloads
// plug-ins does: every dlclose really unloads, every load starts from fresh statics, and the
// stand-in's registrar, event table and ledger are empty after each unload.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <DataBinding/Registrar.h>
#include <TvoUtils/Component.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>
#include <hostsim/Events.h>
#include <hostsim/Policies.h>
#include <hostsim/PropertyBar.h>

namespace {

constexpr const char* kModulePath = ETC_MODULE_PATH;
constexpr int kCycles = 1000;

hostsim::Application& App() { return hostsim::Application::Instance(); }

int Cycles() {
  const char* text = std::getenv("ETC_LOAD_CYCLES");
  return text != nullptr && *text != '\0' ? std::atoi(text) : kCycles;
}

bool IsResident() {
  void* handle = dlopen(kModulePath, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    return false;
  }
  dlclose(handle);
  return true;
}

bool FactoryRegistered() {
  return IDataSourceRegistrar::GetInstance()->Find(L"WEllipseDataSource", L"frame") != nullptr;
}

::testing::AssertionResult StandInIsEmpty() {
  const hostsim::Ledger& live = hostsim::Live();
  if (FactoryRegistered()) {
    return ::testing::AssertionFailure() << "the registrar still knows the module's factory";
  }
  if (!hostsim::GetAppEventTable().m_Map.empty()) {
    return ::testing::AssertionFailure() << "the event table still has " << hostsim::GetAppEventTable().m_Map.size()
                                         << " names";
  }
  if (hostsim::KnownListenerCount() != 0) {
    return ::testing::AssertionFailure() << hostsim::KnownListenerCount() << " listeners still known";
  }
  if (live.policies != 0 || live.dataSources != 0 || live.listeners != 0 || live.subscriptions != 0 ||
      live.nodes != 0 || !hostsim::HeldPolicies().empty()) {
    return ::testing::AssertionFailure() << "ledger: policies " << live.policies << ", data sources "
                                         << live.dataSources << ", listeners " << live.listeners << ", subscriptions "
                                         << live.subscriptions << ", nodes " << live.nodes;
  }
  return ::testing::AssertionSuccess();
}

// One host session on a freshly loaded module: the framework makes the data source, a bar binds
// it, and an edit of two selected ellipses goes through and is undone.
::testing::AssertionResult UseTheModule() {
  if (App().FrameContext().CreateDataSource(L"WEllipseDataSource") == nullptr) {
    return ::testing::AssertionFailure() << "the framework made no data source";
  }
  hostsim::InitPendingListeners();
  hostsim::PropertyBar bar(App().FrameContext().GetDataSource(L"WEllipseDataSource"));
  if (bar.BindProperty(L"StartingAngle") != hostsim::BindStatus::kOk ||
      bar.BindProperty(L"ActiveEllipseType") != hostsim::BindStatus::kOk ||
      bar.BindCommand(L"ClockwiseApplyAsDefault") != hostsim::BindStatus::kOk) {
    return ::testing::AssertionFailure() << "the bar could not bind";
  }
  hostsim::Document* doc = App().NewDocument();
  doc->Select({doc->AddEllipse(0, 90000000, false), doc->AddEllipse(0, 90000000, true)});
  if (std::get<double>(bar.Get(L"StartingAngle")) != 270.0 || std::get<CString>(bar.Get(L"ActiveEllipseType")) != L"") {
    return ::testing::AssertionFailure() << "the bar read the wrong values";
  }
  bar.Set(L"StartingAngle", 45.0);
  if (doc->Nodes()[0]->record.ellpath.nEndAngle != 315000000 ||
      doc->Nodes()[1]->record.ellpath.nEndAngle != 315000000 || doc->UndoCount() != 1) {
    return ::testing::AssertionFailure() << "the edit did not reach both ellipses in one undo step";
  }
  doc->Undo();
  bar.Invoke(L"ClockwiseApplyAsDefault");
  bar.Detach();
  App().Reset();
  return ::testing::AssertionSuccess();
}

TEST(LoadUnload, EveryCycleUnloadsAndTheNextStartsFresh) {
  App().Reset();
  ASSERT_FALSE(IsResident());
  ASSERT_TRUE(StandInIsEmpty());
  const int cycles = Cycles();
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    void* handle = dlopen(kModulePath, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();

    // Loading builds the kind keywords and the factory, which registers itself; the component is
    // built by the first call of the entry point, not before.
    const auto* keyword = static_cast<const CString*>(dlsym(handle, "_ZN18WEllipseDataSource13m_kstrArcTypeB5cxx11E"));
    ASSERT_NE(keyword, nullptr);
    EXPECT_EQ(*keyword, L"ArcType");
    EXPECT_TRUE(FactoryRegistered());
    EXPECT_EQ(hostsim::KnownListenerCount(), 0U) << "a component was left from an earlier load";
    const auto entry = reinterpret_cast<ITavloCmn_Component* (*)()>(dlsym(handle, "CreateQuilCoreComponent"));
    ASSERT_NE(entry, nullptr);
    ITavloCmn_Component* component = entry();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(entry(), component) << "one component per load";
    EXPECT_EQ(component->GetComponentName(), L"EllipseToolCore");
    EXPECT_EQ(hostsim::PendingListenerCount(), 1U);
    hostsim::InitPendingListeners();
    ASSERT_EQ(hostsim::GetAppEventTable().m_Map.size(), 1U);
    EXPECT_EQ(hostsim::GetAppEventTable().m_Map.begin()->first, L"SelectionChange");

    ASSERT_TRUE(UseTheModule());

    ASSERT_EQ(dlclose(handle), 0);
    ASSERT_FALSE(IsResident()) << "dlclose left the module in the process";
    ASSERT_TRUE(StandInIsEmpty());
  }
}

// A host that unloads while the data source still exists and its policy is held: the framework
// destroys it first, as a host tears down its frame, and nothing is left behind.
TEST(LoadUnload, UnloadAfterTheFrameIsTornDownWithEverythingStillInUse) {
  App().Reset();
  void* handle = dlopen(kModulePath, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  reinterpret_cast<ITavloCmn_Component* (*)()>(dlsym(handle, "CreateQuilCoreComponent"))();
  App().FrameContext().CreateDataSource(L"WEllipseDataSource");
  hostsim::Document* doc = App().NewDocument();
  doc->Select({doc->AddEllipse(0, 0, false)});
  EXPECT_EQ(hostsim::HeldPolicies().size(), 1U);
  EXPECT_EQ(hostsim::Live().subscriptions, 3) << "the component's selection change and the data source's two";
  App().Reset();
  ASSERT_EQ(dlclose(handle), 0);
  EXPECT_FALSE(IsResident());
  EXPECT_TRUE(StandInIsEmpty());
}

}  // namespace
