// SPDX-License-Identifier: Apache-2.0
// The reliability tests' fixture: a reset stand-in application, the tool component, a data source
// made by the framework with a bar bound to it, and the stand-in's ledger checked at teardown.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseDataSourcePolicy.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>
#include <hostsim/Events.h>
#include <hostsim/Policies.h>
#include <hostsim/PropertyBar.h>
#include <tool/WEllipseToolCore.h>

#include "Ops.h"
#include "Session.h"

namespace test_support {

inline hostsim::Application& App() { return hostsim::Application::Instance(); }

/// Every test leaves the stand-in as it found it: no policy, data source or node alive, and only
/// the tool component's listener and subscription.
class ReliabilityTest : public testing::Test {
 protected:
  void SetUp() override {
    PrepareProcess();
    App().Reset();
    hostsim::Calls().Reset();
  }

  void TearDown() override {
    m_pBar.reset();
    App().Reset();
    const hostsim::Ledger& live = hostsim::Live();
    EXPECT_EQ(live.policies, 0);
    EXPECT_EQ(live.dataSources, 0);
    EXPECT_EQ(live.nodes, 0);
    EXPECT_EQ(live.listeners, 1) << "the tool component is the one listener left";
    EXPECT_EQ(live.subscriptions, 1) << "the tool component's \"SelectionChange\" is the one subscription left";
    EXPECT_TRUE(hostsim::HeldPolicies().empty());
  }

  /// The framework makes the data source by name; a bar binds all of it.
  WEllipseDataSource* MakeSource() {
    IDataSource* source = App().FrameContext().CreateDataSource(L"WEllipseDataSource");
    hostsim::InitPendingListeners();
    m_pBar = std::make_unique<hostsim::PropertyBar>(source);
    for (const CString& name : PropertyNames()) {
      EXPECT_EQ(m_pBar->BindProperty(name), hostsim::BindStatus::kOk);
    }
    for (const CString& name : CommandNames()) {
      EXPECT_EQ(m_pBar->BindCommand(name), hostsim::BindStatus::kOk);
    }
    return GetEllipseDataSource(&App().FrameContext());
  }

  /// A document of `count` arcs from 0 to 90 degrees (object convention), all selected.
  hostsim::Document* DocumentOfArcs(int count) {
    hostsim::Document* doc = App().NewDocument();
    std::vector<hostsim::Node*> nodes;
    for (int i = 0; i < count; ++i) {
      nodes.push_back(doc->AddEllipse(0, 90000000, false));
    }
    doc->Select(nodes);
    return doc;
  }

  static std::vector<hostsim::ObjectRecord> Records(const hostsim::Document& doc) {
    std::vector<hostsim::ObjectRecord> records;
    for (const hostsim::Node* node : doc.Nodes()) {
      records.push_back(node->record);
    }
    return records;
  }

  static bool SameBytes(const hostsim::ObjectRecord& a, const hostsim::ObjectRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }

  std::unique_ptr<hostsim::PropertyBar> m_pBar;
};

}  // namespace test_support
