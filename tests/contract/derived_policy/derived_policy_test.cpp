// SPDX-License-Identifier: Apache-2.0
// A policy derived in another module, from the installed headers alone, reads and writes the
// ellipses it lists through the module's data source.
#include <gtest/gtest.h>

#include <vector>

#include <hostsim/Application.h>
#include <hostsim/Calls.h>

#include "ListedNodesPolicy.h"
#include "support/angles.h"

namespace {

using test_support::k180;
using test_support::k90;

class DerivedPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    App().Reset();
    m_pDoc = App().NewDocument();
    ASSERT_NE(App().FrameContext().CreateDataSource(L"WEllipseDataSource"), nullptr);
    m_pSource = FrameEllipseSource(&App().FrameContext());
    ASSERT_NE(m_pSource, nullptr);
  }
  void TearDown() override {
    App().Reset();
    EXPECT_EQ(hostsim::Live().policies, 0);
  }
  static hostsim::Application& App() { return hostsim::Application::Instance(); }

  hostsim::Document* m_pDoc = nullptr;
  WEllipseDataSource* m_pSource = nullptr;
};

TEST_F(DerivedPolicy, ReadsAndWritesTheNodesItListed) {
  hostsim::Node* first = m_pDoc->AddEllipse(0, k90, false);
  hostsim::Node* second = m_pDoc->AddEllipse(0, k180, false);
  auto* policy = new ListedNodesPolicy({first, nullptr, second});
  ASSERT_EQ(policy->ListedCount(), 2U);
  m_pSource->SetDataSourcePolicy(policy);

  // The bar's angles mirror the object's: both objects start at 0, so the ending angle shows 0;
  // they end apart, so the starting angle is blank.
  EXPECT_EQ(m_pSource->GetEndingAngle(), 0.0);
  EXPECT_EQ(m_pSource->GetEndingAngleBlank(), 0);
  EXPECT_NE(m_pSource->GetStartingAngleBlank(), 0);
  EXPECT_EQ(policy->ReadsBegun(), 1);

  // A starting angle of 45 is the object end angle 315, written into both listed ellipses.
  m_pSource->SetStartingAngle(45.0);
  for (const hostsim::Node* node : {first, second}) {
    EXPECT_EQ(node->record.ellpath.nEndAngle, 315000000);
    EXPECT_EQ(node->record.ellpath.nStartAngle, 0);
  }
}

TEST_F(DerivedPolicy, RelistsThroughAMovedVector) {
  hostsim::Node* first = m_pDoc->AddEllipse(0, k90, false);
  hostsim::Node* second = m_pDoc->AddEllipse(k90, k180, true);
  auto* policy = new ListedNodesPolicy({first});
  m_pSource->SetDataSourcePolicy(policy);
  EXPECT_EQ(m_pSource->GetEllipseType(), eArc);

  policy->Relist({second});
  m_pSource->SetDataDirty(1);
  EXPECT_EQ(policy->ListedCount(), 1U);
  EXPECT_EQ(m_pSource->GetEllipseType(), ePie);
  EXPECT_EQ(policy->ReadsBegun(), 2);
}

}  // namespace
