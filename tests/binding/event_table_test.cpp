// SPDX-License-Identifier: Apache-2.0
// The event table as subscriptions change it: one entry per owner and handler, names that come
// and go with their handlers, case-sensitive names, the order of handlers, and the module's own
// subscriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <binding/EventSubscription.h>
#include <hostsim/Events.h>

#include "support/component_fixture.h"

namespace {

constexpr int kHandlerCount = 8;

/// A listener that subscribes the handlers it is given; each handler logs its owner and number.
class TestListener final : public AppEventListener {
 public:
  struct Subscription {
    CString name;
    int nHandler;
  };
  using Log = std::vector<std::pair<const TestListener*, int>>;

  TestListener(std::vector<Subscription> subscriptions, Log* pLog)
      : AppEventListener(true), m_Subscriptions(std::move(subscriptions)), m_pLog(pLog) {}

  void InitEventMap() override {
    if (!m_bEventMapInitialized) {
      for (const Subscription& subscription : m_Subscriptions) {
        Subscribe(subscription, std::make_integer_sequence<int, kHandlerCount>());
      }
    }
    m_bEventMapInitialized = true;
  }

  template <int I>
  void On() {
    m_pLog->emplace_back(this, I);
  }

  template <int I>
  static TvoUtils::DelegateCode CodeOf() {
    return TvoUtils::MemberCode<&TestListener::On<I>>();
  }

 private:
  template <int... I>
  void Subscribe(const Subscription& subscription, std::integer_sequence<int, I...> /*handlers*/) {
    ((subscription.nHandler == I ? SubscribeEvent<&TestListener::On<I>>(subscription.name, this) : void()), ...);
  }

  std::vector<Subscription> m_Subscriptions;
  Log* m_pLog;
};

template <int... I>
std::array<TvoUtils::DelegateCode, sizeof...(I)> AllCodes(std::integer_sequence<int, I...> /*handlers*/) {
  return {TestListener::CodeOf<I>()...};
}

const std::set<EventHandlerEntry>* HandlersOf(const CString& name) {
  const auto& map = hostsim::GetAppEventTable().m_Map;
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

TvoUtils::DelegateCode CodeFromBits(std::uintptr_t bits) { return reinterpret_cast<TvoUtils::DelegateCode>(bits); }

class EventTableTest : public test_support::ComponentTest {
 protected:
  TestListener::Log m_Log;
};

TEST(EventHandlerEntryOrder, ObjectFirstThenCodeBytesInMemoryOrder) {
  auto* pA = reinterpret_cast<void*>(std::uintptr_t{0x1000});
  auto* pB = reinterpret_cast<void*>(std::uintptr_t{0x2000});
  struct Case {
    const char* szLabel;
    EventHandlerEntry first;
    EventHandlerEntry second;
    bool bFirstBefore;
    bool bEqual;
  };
  const runtime_type_base* pVoid = &RuntimeType<void()>();
  const runtime_type_base* pInt = &RuntimeType<int()>();
  const Case cases[] = {
      {"lower object wins over code", {pVoid, pA, CodeFromBits(0xFF)}, {pVoid, pB, CodeFromBits(0x01)}, true, false},
      // Little-endian: 0x0201 is stored 01 02, 0x0102 is stored 02 01.
      {"first byte decides, not the number",
       {pVoid, pA, CodeFromBits(0x0201)},
       {pVoid, pA, CodeFromBits(0x0102)},
       true,
       false},
      {"high byte counts only after the low ones",
       {pVoid, pA, CodeFromBits(std::uintptr_t{1} << 56 | 1)},
       {pVoid, pA, CodeFromBits(2)},
       true,
       false},
      {"same object and code", {pVoid, pA, CodeFromBits(0x40)}, {pVoid, pA, CodeFromBits(0x40)}, false, true},
      {"descriptor takes no part", {pVoid, pA, CodeFromBits(0x40)}, {pInt, pA, CodeFromBits(0x40)}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szLabel);
    EXPECT_EQ(c.first < c.second, c.bFirstBefore);
    EXPECT_FALSE(c.second < c.first);
    EXPECT_EQ(c.first == c.second, c.bEqual);
  }
}

TEST_F(EventTableTest, DuplicateSubscriptionsGiveOneEntry) {
  TestListener listener({{L"TestEvent", 0}, {L"TestEvent", 0}}, &m_Log);
  hostsim::InitPendingListeners();
  ASSERT_EQ(listener.m_EventRegisters.size(), 2U);
  ASSERT_NE(HandlersOf(L"TestEvent"), nullptr);
  EXPECT_EQ(HandlersOf(L"TestEvent")->size(), 1U);

  hostsim::RaiseAppEvent(L"TestEvent");
  EXPECT_EQ(m_Log.size(), 1U);

  // The first takes the entry out and the name with it; the second finds nothing.
  AppEventTable& table = hostsim::GetAppEventTable();
  listener.m_EventRegisters[0]->UnregisterEvent(table);
  EXPECT_EQ(HandlersOf(L"TestEvent"), nullptr);
  listener.m_EventRegisters[1]->UnregisterEvent(table);
  EXPECT_EQ(HandlersOf(L"TestEvent"), nullptr);
}

TEST_F(EventTableTest, UnregisteringTheLastHandlerRemovesTheNameAndRegisteringRecreatesIt) {
  TestListener first({{L"TestEvent", 0}}, &m_Log);
  TestListener second({{L"TestEvent", 1}}, &m_Log);
  hostsim::InitPendingListeners();
  ASSERT_NE(HandlersOf(L"TestEvent"), nullptr);
  EXPECT_EQ(HandlersOf(L"TestEvent")->size(), 2U);

  first.UnregisterAppEventListeners();
  ASSERT_NE(HandlersOf(L"TestEvent"), nullptr) << "another owner still handles the name";
  EXPECT_EQ(HandlersOf(L"TestEvent")->size(), 1U);
  second.UnregisterAppEventListeners();
  EXPECT_EQ(HandlersOf(L"TestEvent"), nullptr);
  hostsim::RaiseAppEvent(L"TestEvent");
  EXPECT_TRUE(m_Log.empty());

  second.RegisterAppEventListeners();
  ASSERT_NE(HandlersOf(L"TestEvent"), nullptr);
  EXPECT_EQ(HandlersOf(L"TestEvent")->size(), 1U);
  hostsim::RaiseAppEvent(L"TestEvent");
  EXPECT_EQ(m_Log, (TestListener::Log{{&second, 1}}));

  // Unregistering what is not in the table changes nothing.
  first.UnregisterAppEventListeners();
  EXPECT_EQ(HandlersOf(L"TestEvent")->size(), 1U);
}

TEST_F(EventTableTest, NamesAreCaseSensitive) {
  TestListener upper({{L"TestEvent", 0}}, &m_Log);
  TestListener lower({{L"testevent", 1}}, &m_Log);
  hostsim::InitPendingListeners();
  ASSERT_NE(HandlersOf(L"TestEvent"), nullptr);
  ASSERT_NE(HandlersOf(L"testevent"), nullptr);
  EXPECT_EQ(HandlersOf(L"TestEvent")->size(), 1U);
  EXPECT_EQ(HandlersOf(L"testevent")->size(), 1U);
  EXPECT_EQ(HandlersOf(L"TESTEVENT"), nullptr);

  for (const wchar_t* name : {L"TESTEVENT", L"Testevent", L"TestEvent "}) {
    hostsim::RaiseAppEvent(name);
  }
  EXPECT_TRUE(m_Log.empty());
  hostsim::RaiseAppEvent(L"TestEvent");
  EXPECT_EQ(m_Log, (TestListener::Log{{&upper, 0}}));
}

TEST_F(EventTableTest, HandlersOfSeveralOwnersRunInOrderOfOwnerAddress) {
  // Built from the highest address down, so that neither construction nor registration order
  // matches the order of addresses.
  std::array<std::optional<TestListener>, 4> owners;
  for (std::size_t i = owners.size(); i-- > 0;) {
    owners[i].emplace(std::vector<TestListener::Subscription>{{L"TestEvent", 2}}, &m_Log);
  }
  hostsim::InitPendingListeners();
  hostsim::RaiseAppEvent(L"TestEvent");

  TestListener::Log expected;
  for (const auto& owner : owners) {
    expected.emplace_back(&*owner, 2);
  }
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return reinterpret_cast<std::uintptr_t>(a.first) < reinterpret_cast<std::uintptr_t>(b.first);
  });
  EXPECT_EQ(m_Log, expected);

  ASSERT_NE(HandlersOf(L"TestEvent"), nullptr);
  std::vector<const void*> tableOrder;
  for (const EventHandlerEntry& entry : *HandlersOf(L"TestEvent")) {
    tableOrder.push_back(entry.m_pObject);
  }
  std::vector<const void*> expectedOrder;
  for (const auto& [pOwner, nHandler] : expected) {
    expectedOrder.push_back(pOwner);
  }
  EXPECT_EQ(tableOrder, expectedOrder);
}

TEST_F(EventTableTest, HandlersOfOneOwnerRunInByteOrderOfTheirCodeAddresses) {
  std::vector<TestListener::Subscription> subscriptions;
  for (int i = 0; i < kHandlerCount; ++i) {
    subscriptions.push_back({L"TestEvent", i});
  }
  TestListener listener(subscriptions, &m_Log);
  hostsim::InitPendingListeners();
  hostsim::RaiseAppEvent(L"TestEvent");

  const auto codes = AllCodes(std::make_integer_sequence<int, kHandlerCount>());
  std::vector<int> expected(kHandlerCount);
  for (int i = 0; i < kHandlerCount; ++i) {
    expected[static_cast<std::size_t>(i)] = i;
  }
  std::sort(expected.begin(), expected.end(), [&codes](int a, int b) {
    return std::memcmp(&codes[static_cast<std::size_t>(a)], &codes[static_cast<std::size_t>(b)],
                       sizeof(TvoUtils::DelegateCode)) < 0;
  });
  std::vector<int> called;
  for (const auto& [pOwner, nHandler] : m_Log) {
    EXPECT_EQ(pOwner, &listener);
    called.push_back(nHandler);
  }
  EXPECT_EQ(called, expected);
}

TEST_F(EventTableTest, ComponentEntryBindsTheComponentAndItsHandler) {
  const auto* pHandlers = HandlersOf(L"SelectionChange");
  ASSERT_NE(pHandlers, nullptr);
  std::vector<EventHandlerEntry> mine;
  std::copy_if(pHandlers->begin(), pHandlers->end(), std::back_inserter(mine),
               [this](const EventHandlerEntry& e) { return e.m_pObject == static_cast<void*>(m_pComponent); });
  ASSERT_EQ(mine.size(), 1U);
  EXPECT_EQ(mine[0].m_pfnCode, TvoUtils::MemberCode<&WEllipseToolCore::OnSelectionChange>());
  ASSERT_NE(mine[0].m_pSignature, nullptr);
  EXPECT_TRUE(mine[0].m_pSignature->IsSameType(RuntimeType<void()>()));
  // The component's address is its ITavloCmn_Component interface's too.
  EXPECT_EQ(mine[0].m_pObject, static_cast<void*>(CreateQuilCoreComponent()));
}

TEST_F(EventTableTest, SecondInitEventMapOfTheComponentSubscribesNothing) {
  ASSERT_EQ(m_pComponent->m_EventRegisters.size(), 1U);
  m_pComponent->InitEventMap();
  ASSERT_EQ(m_pComponent->m_EventRegisters.size(), 1U);
  EXPECT_EQ(m_pComponent->m_EventRegisters[0]->m_strEventName, L"SelectionChange");
  EXPECT_TRUE(m_pComponent->m_bEventMapInitialized);

  m_pComponent->RegisterAppEventListeners();
  const auto* pHandlers = HandlersOf(L"SelectionChange");
  ASSERT_NE(pHandlers, nullptr);
  EXPECT_EQ(
      std::count_if(pHandlers->begin(), pHandlers->end(),
                    [this](const EventHandlerEntry& e) { return e.m_pObject == static_cast<void*>(m_pComponent); }),
      1);
}

TEST_F(EventTableTest, DataSourceSubscribesBothDocumentEventsOnceAndLeavesWithIt) {
  WEllipseDataSource* pSource = CreateDataSource();
  ASSERT_NE(pSource, nullptr);
  pSource->InitEventMap();
  ASSERT_EQ(pSource->m_EventRegisters.size(), 2U);
  EXPECT_EQ(pSource->m_EventRegisters[0]->m_strEventName, L"NewDocument");
  EXPECT_EQ(pSource->m_EventRegisters[1]->m_strEventName, L"CloseDocument");

  for (const wchar_t* name : {L"NewDocument", L"CloseDocument"}) {
    SCOPED_TRACE(testing::PrintToString(CString(name)));
    const auto* pHandlers = HandlersOf(name);
    ASSERT_NE(pHandlers, nullptr);
    ASSERT_EQ(pHandlers->size(), 1U);
    const EventHandlerEntry& entry = *pHandlers->begin();
    EXPECT_EQ(entry.m_pObject, static_cast<void*>(pSource));
    EXPECT_EQ(entry.m_pfnCode, TvoUtils::MemberCode<&WEllipseDataSource::OnNewOrCloseDocument>());
  }

  App().FrameContext().DestroyAll();
  EXPECT_EQ(HandlersOf(L"NewDocument"), nullptr);
  EXPECT_EQ(HandlersOf(L"CloseDocument"), nullptr);
}

}  // namespace
