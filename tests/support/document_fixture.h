// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the stand-in document tests: a clean application per test and event counters.
#pragma once

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <BaseToolCore/UndoLog.h>
#include <VgxCore/Objects.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>
#include <hostsim/Events.h>

namespace test_support {

/// Counts one application event by a handler entered straight into the framework's table; an
/// optional action runs inside the handler.
class EventCounter {
 public:
  explicit EventCounter(CString name, std::function<void()> action = {})
      : m_strName(std::move(name)), m_fnAction(std::move(action)) {
    AppEventTable& table = hostsim::GetAppEventTable();
    table.m_Map[m_strName].insert(Entry());
    hostsim::NoteAppEventTableChanged();
  }
  EventCounter(const EventCounter&) = delete;
  EventCounter& operator=(const EventCounter&) = delete;
  ~EventCounter() {
    AppEventTable& table = hostsim::GetAppEventTable();
    auto it = table.m_Map.find(m_strName);
    if (it != table.m_Map.end()) {
      it->second.erase(Entry());
      if (it->second.empty()) {
        table.m_Map.erase(it);
      }
    }
    hostsim::NoteAppEventTableChanged();
  }

  [[nodiscard]] int Count() const { return m_nCount; }

 private:
  static void OnEvent(void* self) {
    auto* counter = static_cast<EventCounter*>(self);
    ++counter->m_nCount;
    if (counter->m_fnAction) {
      counter->m_fnAction();
    }
  }
  EventHandlerEntry Entry() { return {nullptr, this, reinterpret_cast<TvoUtils::DelegateCode>(&OnEvent)}; }

  CString m_strName;
  std::function<void()> m_fnAction;
  int m_nCount = 0;
};

/// Every test starts and ends with a clean application; no node may outlive the test.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostsim::Application::Instance().Reset();
    hostsim::Calls().Reset();
  }
  void TearDown() override {
    hostsim::Application::Instance().Reset();
    EXPECT_EQ(hostsim::Live().nodes, 0);
  }

  static hostsim::Application& App() { return hostsim::Application::Instance(); }

  /// What the module does to one node: back up, change the copy's ELLPATH, replace with undo.
  static hostsim::Node* ReplaceWithChangedCopy(hostsim::Document* doc, hostsim::Node* node, std::int32_t start,
                                               std::int32_t end, bool pie) {
    auto* copy = static_cast<hostsim::Node*>(OBJBackupObject(doc, node));
    if (copy == nullptr) {
      return nullptr;
    }
    auto* path = static_cast<ELLPATH*>(GetObjectProp(copy, kEllipsePropId, nullptr));
    if (path != nullptr) {
      path->nStartAngle = start;
      path->nEndAngle = end;
      path->bPie = pie ? 1 : 0;
    }
    LogObjectReplace(doc, node, copy);
    return copy;
  }

  /// Copies of every record of `doc`, in document order.
  static std::vector<hostsim::ObjectRecord> Records(const hostsim::Document* doc) {
    std::vector<hostsim::ObjectRecord> records;
    for (const hostsim::Node* node : doc->Nodes()) {
      records.push_back(node->record);
    }
    return records;
  }

  static bool SameBytes(const std::vector<hostsim::ObjectRecord>& a, const std::vector<hostsim::ObjectRecord>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(hostsim::ObjectRecord)) == 0;
  }

  static std::vector<int> SelectedNumbers(const hostsim::Document* doc) {
    std::vector<int> numbers;
    for (const hostsim::Node* node : doc->Selection()) {
      numbers.push_back(node->number);
    }
    return numbers;
  }
};

}  // namespace test_support
