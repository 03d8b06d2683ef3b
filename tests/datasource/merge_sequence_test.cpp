// The merges of an apply loop: a clockwise direction exchanges every record's own two angles (after
// the changed ones are written) and the data source's own angles once, when the loop has ended;
// one merge on its own exchanges the data source's at once.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <datasource/ApplyScope.h>
#include <datasource/MergeSequence.h>
#include <EllipseToolCore/EllipseRecords.h>
#include <EllipseToolCore/WEllipseDataSource.h>

#include "support/data_source_fixture.h"

namespace {

using etc_test::ChangedFlags;
using etc_test::MakePath;
using etc_test::MakePrefs;

constexpr std::int32_t k45 = 45000000;
constexpr std::int32_t k90 = 90000000;
constexpr std::int32_t k180 = 180000000;
constexpr std::int32_t k270 = 270000000;
constexpr std::int32_t k315 = 315000000;

std::string Describe(const ELLPATH& r) {
  return std::to_string(r.nStartAngle) + " " + std::to_string(r.nEndAngle) + " pie " + std::to_string(r.bPie);
}

class MergeSequenceTest : public etc_test::HostTest {
 protected:
  // An arc from tool angle 270 to 0 (the object arc 0 to 90), clockwise, with the flags given
  // (1 = kind, 2 = clockwise, 4 = starting, 8 = ending) and the kind given.
  WEllipseDataSource& Prepared(EEllipseType type, unsigned changedBits, std::int32_t nStarting = k270) {
    WEllipseDataSource& source = NewSource();
    source.SetData(MakePrefs(type == ePie ? 0 : 1, 1, nStarting, 0), 1);
    source.SetEllipseType(type);
    source.GetChangedDataFlags()->ClearAllFlags();
    const unsigned char flags[] = {eChangedEllipseType, eChangedClockwise, eChangedStartingAngle, eChangedEndingAngle};
    for (unsigned i = 0; i < 4; ++i) {
      if ((changedBits & (1U << i)) != 0) {
        source.GetChangedDataFlags()->SetFlag(flags[i], 1);
      }
    }
    return source;
  }
};

TEST_F(MergeSequenceTest, ClockwiseExchangesEachRecordsOwnAnglesAndTheSourcesOnceAtTheEnd) {
  struct Case {
    const char* name;
    EEllipseType type;
    unsigned changedBits;
    std::vector<ELLPATH> records;
    std::vector<ELLPATH> expected;
  };
  const Case cases[] = {
      {"direction only: every arc its own pair", eArc, 2U,
       {MakePath(0, k90, false), MakePath(0, k180, false), MakePath(k45, k45, false), MakePath(k90, 0, true)},
       {MakePath(k90, 0, false), MakePath(k180, 0, false), MakePath(k45, k45, false), MakePath(0, k90, true)}},
      // The starting angle 45 is the object's end angle 315: written first, then exchanged.
      {"direction and starting angle: the new angle and each record's other one", eArc, 2U | 4U,
       {MakePath(0, k90, false), MakePath(k180, k270, false)},
       {MakePath(k315, 0, false), MakePath(k315, k180, false)}},
      {"direction and both angles: one pair for all", eArc, 2U | 4U | 8U,
       {MakePath(0, k90, false), MakePath(k180, k270, false)},
       {MakePath(k315, 0, false), MakePath(k315, 0, false)}},
      {"direction and the kind pie", ePie, 1U | 2U,
       {MakePath(0, k90, false), MakePath(k180, k270, false)},
       {MakePath(k90, 0, true), MakePath(k270, k180, true)}},
      // The first record made equal sets both angle flags, which then reach the second.
      {"direction and the whole-ellipse kind: unequal angles made equal", eEllipse, 1U | 2U,
       {MakePath(0, k90, false), MakePath(k45, k45, true)},
       {MakePath(k270, k270, false), MakePath(k270, k270, false)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t nStarting = (c.changedBits & 4U) != 0 ? k45 : k270;
    WEllipseDataSource& source = Prepared(c.type, c.changedBits, nStarting);
    std::vector<ELLPATH> records = c.records;
    {
      etc_detail::MergeSequence sequence(source);
      for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(sequence.Into(records[i]), 1);
        // The data source keeps its direction until the loop has ended.
        EXPECT_EQ(source.GetClockwiseChecked(), 1) << "after record " << i;
      }
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(std::memcmp(&records[i], &c.expected[i], sizeof(ELLPATH)), 0)
          << "record " << i << ": " << Describe(records[i]) << " instead of " << Describe(c.expected[i]);
    }
    // The data source's own angles are exchanged once, and the direction cleared.
    EXPECT_EQ(source.GetClockwiseChecked(), 0);
    EXPECT_EQ(etc_test::StartMillionths(source), 0);
    EXPECT_EQ(etc_test::EndMillionths(source), nStarting);
  }
}

TEST_F(MergeSequenceTest, DirectionAloneSetsNoAngleFlagSoNoRecordTakesAnothersAngles) {
  WEllipseDataSource& source = Prepared(eArc, 2U);
  ELLPATH first = MakePath(0, k90, false);
  ELLPATH second = MakePath(0, k180, false);
  {
    etc_detail::MergeSequence sequence(source);
    sequence.Into(first);
    sequence.Into(second);
  }
  EXPECT_EQ(ChangedFlags(source), (std::vector<int>{eChangedClockwise}));
  EXPECT_EQ(second.nStartAngle, k180);
  EXPECT_EQ(second.nEndAngle, 0);
}

TEST_F(MergeSequenceTest, OneMergeOutsideAnyApplyTurnsTheSourceAtOnce) {
  WEllipseDataSource& source = Prepared(eArc, 2U);
  ELLPATH r = MakePath(0, k90, false);
  EXPECT_EQ(source.MergeChangedData(r), 1);
  EXPECT_EQ(r.nStartAngle, k90);
  EXPECT_EQ(r.nEndAngle, 0);
  EXPECT_EQ(source.GetClockwiseChecked(), 0);
  EXPECT_EQ(etc_test::StartMillionths(source), 0);
  EXPECT_EQ(etc_test::EndMillionths(source), k270);
}

TEST_F(MergeSequenceTest, InsideAnOpenScopeTheTurnIsLeftToTheScope) {
  WEllipseDataSource& source = Prepared(eArc, 2U);
  etc_detail::ApplyScope scope(source, true);
  ELLPATH r = MakePath(0, k90, false);
  {
    etc_detail::MergeSequence sequence(source);
    sequence.Into(r);
  }
  EXPECT_TRUE(scope.m_bTurnOwed);
  EXPECT_EQ(source.GetClockwiseChecked(), 1) << "the apply that opened the scope turns the data source";
}

// A value written between two records (a listener, a host call) reaches the records after it.
TEST_F(MergeSequenceTest, AWriteBetweenTwoRecordsReachesTheRecordsAfterIt) {
  WEllipseDataSource& source = Prepared(eArc, 4U);
  ELLPATH first = MakePath(0, k90, false);
  ELLPATH second = MakePath(0, k90, false);
  etc_detail::MergeSequence sequence(source);
  sequence.Into(first);
  source.SetImmediateMode(0);
  source.SetStartingAngle(45.0);
  sequence.Into(second);
  EXPECT_EQ(first.nEndAngle, k90);
  EXPECT_EQ(second.nEndAngle, k315);
}

}  // namespace
