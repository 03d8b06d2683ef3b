// SPDX-License-Identifier: Apache-2.0
// The data source's private fields at the offsets a module compiled from the contract's field
// list gives them: each value is put through the public members and then read from the bytes at
// its offset, so a field moved, added in between or swapped with its neighbour shows. Values
// differ from field to field and from the defaults.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseDataSourcePolicy.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>

namespace {

/// Reads nothing and writes nothing: a policy to find in the data source's bytes.
class InertPolicy final : public WEllipseDataSourcePolicy {
 public:
  EDataSourcePolicyType GetPolicyType() override { return ePolicyObject; }
  int ReadFirst(WEllipseDataSource* /*pSource*/) override { return 0; }
  int ReadNext(WEllipseDataSource* /*pSource*/) override { return 0; }
  int ApplyChanges(WEllipseDataSource* /*pSource*/) override { return 0; }
};

template <class T>
T At(const WEllipseDataSource& source, std::size_t nOffset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&source) + nOffset, sizeof value);
  return value;
}

class DataSourceLayout : public ::testing::Test {
 protected:
  void SetUp() override { hostsim::Application::Instance().Reset(); }
  void TearDown() override {
    hostsim::Application::Instance().Reset();
    EXPECT_EQ(hostsim::Live().policies, 0);
  }
};

TEST_F(DataSourceLayout, EveryListedFieldSitsAtItsOffset) {
  WEllipseDataSource source;
  auto* pPolicy = new InertPolicy;
  source.SetDataSourcePolicy(pPolicy);
  // With a policy that reads nothing the values stay as the setters leave them; the limits first,
  // so that the angles are not clamped.
  source.SetMinStartingEndingAngle(-300.5);
  source.SetMaxStartingEndingAngle(300.25);
  source.SetEllipseType(ePie);
  source.SetClockwiseChecked(1);
  source.SetStartingAngle(45.0);
  source.SetEndingAngle(30.0);
  ASSERT_EQ(source.GetEllipseType(), ePie);
  ASSERT_EQ(source.GetClockwiseChecked(), 1);
  ASSERT_EQ(source.GetStartingAngle(), 45.0);
  ASSERT_EQ(source.GetEndingAngle(), 30.0);

  const auto* pBytes = reinterpret_cast<const unsigned char*>(&source);
  struct Field {
    const char* szName;
    std::size_t nOffset;
    std::function<bool()> holds;
  };
  const Field fields[] = {
      {"m_pPolicy", 72, [&] { return At<WEllipseDataSourcePolicy*>(source, 72) == pPolicy; }},
      {"m_ChangedFlags", 80,
       [&] { return reinterpret_cast<const unsigned char*>(source.GetChangedDataFlags()) == pBytes + 80; }},
      {"m_BlankFlags", 88,
       [&] { return reinterpret_cast<const unsigned char*>(source.GetBlankDataFlags()) == pBytes + 88; }},
      {"m_eEllipseType", 96, [&] { return At<std::int32_t>(source, 96) == ePie; }},
      {"m_bClockwise", 100, [&] { return At<std::int32_t>(source, 100) == 1; }},
      {"m_nStartingAngle", 104, [&] { return At<std::int32_t>(source, 104) == 45000000; }},
      {"m_nEndingAngle", 108, [&] { return At<std::int32_t>(source, 108) == 30000000; }},
      {"m_dMinStartingEndingAngle", 112, [&] { return At<double>(source, 112) == -300.5; }},
      {"m_dMaxStartingEndingAngle", 120, [&] { return At<double>(source, 120) == 300.25; }},
  };
  for (const Field& field : fields) {
    EXPECT_TRUE(field.holds()) << field.szName << " is not at byte " << field.nOffset;
  }
}

}  // namespace
