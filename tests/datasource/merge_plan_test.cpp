// SPDX-License-Identifier: Apache-2.0
// The merges of an apply loop: a clockwise direction exchanges every record's own two angles (after
// the changed ones are written) and the data source's own angles once, when the loop has ended;
// one merge on its own exchanges the data source's at once.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <EllipseToolCore/EllipseRecords.h>
#include <EllipseToolCore/WEllipseDataSource.h>
#include <datasource/ApplyScope.h>
#include <datasource/MergePlan.h>

#include "support/data_source_fixture.h"

namespace {

using test_support::BlankFlags;
using test_support::ChangedFlags;
using test_support::k180;
using test_support::k270;
using test_support::k315;
using test_support::k45;
using test_support::k90;
using test_support::MakePath;
using test_support::MakePrefs;

// The changed flags a case sets, one bit each, so that a case names the set it starts from.
constexpr unsigned kKindChanged = 1U << 0;
constexpr unsigned kClockwiseChanged = 1U << 1;
constexpr unsigned kStartingChanged = 1U << 2;
constexpr unsigned kEndingChanged = 1U << 3;
constexpr unsigned kEveryChangedSet = 1U << 4;  // one past the last combination

// Sets exactly the changed flags of `changedBits`.
void SetChanged(WEllipseDataSource& source, unsigned changedBits) {
  source.GetChangedDataFlags()->ClearAllFlags();
  const unsigned char flags[] = {eChangedEllipseType, eChangedClockwise, eChangedStartingAngle, eChangedEndingAngle};
  for (unsigned i = 0; i < 4; ++i) {
    if ((changedBits & (1U << i)) != 0) {
      source.GetChangedDataFlags()->SetFlag(flags[i], 1);
    }
  }
}

std::string ChangedNames(unsigned changedBits) {
  std::string text;
  const char* const names[] = {"kind", "clockwise", "starting", "ending"};
  for (unsigned i = 0; i < 4; ++i) {
    if ((changedBits & (1U << i)) != 0) {
      text += text.empty() ? names[i] : std::string("+") + names[i];
    }
  }
  return text.empty() ? "none" : text;
}

std::string Describe(const ELLPATH& r) {
  return std::to_string(r.nStartAngle) + " " + std::to_string(r.nEndAngle) + " pie " + std::to_string(r.bPie);
}

class MergePlanTest : public test_support::HostTest {
 protected:
  // An arc from tool angle 270 to 0 (the object arc 0 to 90), clockwise, with the changed flags
  // and the kind given.
  WEllipseDataSource& Prepared(EEllipseType type, unsigned changedBits, std::int32_t nStarting = k270) {
    WEllipseDataSource& source = NewSource();
    source.SetData(MakePrefs(type == ePie ? 0 : 1, 1, nStarting, 0), 1);
    source.SetEllipseType(type);
    SetChanged(source, changedBits);
    return source;
  }
};

TEST_F(MergePlanTest, ClockwiseExchangesEachRecordsOwnAnglesAndTheSourcesOnceAtTheEnd) {
  struct Case {
    const char* name;
    EEllipseType type;
    unsigned changedBits;
    std::vector<ELLPATH> records;
    std::vector<ELLPATH> expected;
  };
  const Case cases[] = {
      {"direction only: every arc its own pair",
       eArc,
       kClockwiseChanged,
       {MakePath(0, k90, false), MakePath(0, k180, false), MakePath(k45, k45, false), MakePath(k90, 0, true)},
       {MakePath(k90, 0, false), MakePath(k180, 0, false), MakePath(k45, k45, false), MakePath(0, k90, true)}},
      // The starting angle 45 is the object's end angle 315: written first, then exchanged.
      {"direction and starting angle: the new angle and each record's other one",
       eArc,
       kClockwiseChanged | kStartingChanged,
       {MakePath(0, k90, false), MakePath(k180, k270, false)},
       {MakePath(k315, 0, false), MakePath(k315, k180, false)}},
      {"direction and both angles: one pair for all",
       eArc,
       kClockwiseChanged | kStartingChanged | kEndingChanged,
       {MakePath(0, k90, false), MakePath(k180, k270, false)},
       {MakePath(k315, 0, false), MakePath(k315, 0, false)}},
      {"direction and the kind pie",
       ePie,
       kKindChanged | kClockwiseChanged,
       {MakePath(0, k90, false), MakePath(k180, k270, false)},
       {MakePath(k90, 0, true), MakePath(k270, k180, true)}},
      // The first record made equal sets both angle flags, which then reach the second.
      {"direction and the whole-ellipse kind: unequal angles made equal",
       eEllipse,
       kKindChanged | kClockwiseChanged,
       {MakePath(0, k90, false), MakePath(k45, k45, true)},
       {MakePath(k270, k270, false), MakePath(k270, k270, false)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t nStarting = (c.changedBits & kStartingChanged) != 0 ? k45 : k270;
    WEllipseDataSource& source = Prepared(c.type, c.changedBits, nStarting);
    std::vector<ELLPATH> records = c.records;
    {
      etc_detail::MergePlan plan(source);
      for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(plan.Into(records[i]), 1);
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
    EXPECT_EQ(test_support::StartMillionths(source), 0);
    EXPECT_EQ(test_support::EndMillionths(source), nStarting);
  }
}

// The reversed pair the data source takes once the loop has ended is flagged for what is merged
// next, but no record of the loop took the first one's angles.
TEST_F(MergePlanTest, DirectionAloneGivesNoRecordAnothersAngles) {
  WEllipseDataSource& source = Prepared(eArc, kClockwiseChanged);
  ELLPATH first = MakePath(0, k90, false);
  ELLPATH second = MakePath(0, k180, false);
  {
    etc_detail::MergePlan plan(source);
    plan.Into(first);
    plan.Into(second);
  }
  EXPECT_EQ(ChangedFlags(source), (std::vector<int>{eChangedClockwise, eChangedStartingAngle, eChangedEndingAngle}));
  EXPECT_EQ(second.nStartAngle, k180);
  EXPECT_EQ(second.nEndAngle, 0);
}

TEST_F(MergePlanTest, OneMergeOutsideAnyApplyTurnsTheSourceAtOnce) {
  WEllipseDataSource& source = Prepared(eArc, kClockwiseChanged);
  ELLPATH r = MakePath(0, k90, false);
  EXPECT_EQ(source.MergeChangedData(r), 1);
  EXPECT_EQ(r.nStartAngle, k90);
  EXPECT_EQ(r.nEndAngle, 0);
  EXPECT_EQ(source.GetClockwiseChecked(), 0);
  EXPECT_EQ(test_support::StartMillionths(source), 0);
  EXPECT_EQ(test_support::EndMillionths(source), k270);
}

TEST_F(MergePlanTest, InsideAnOpenScopeTheTurnIsLeftToTheScope) {
  WEllipseDataSource& source = Prepared(eArc, kClockwiseChanged);
  etc_detail::ApplyScope scope(source, true);
  ELLPATH r = MakePath(0, k90, false);
  {
    etc_detail::MergePlan plan(source);
    plan.Into(r);
  }
  EXPECT_TRUE(scope.m_bTurnOwed);
  EXPECT_EQ(source.GetClockwiseChecked(), 1) << "the apply that opened the scope turns the data source";
}

// A value written between two records (a listener, a host call) reaches the records after it.
TEST_F(MergePlanTest, AWriteBetweenTwoRecordsReachesTheRecordsAfterIt) {
  WEllipseDataSource& source = Prepared(eArc, kStartingChanged);
  ELLPATH first = MakePath(0, k90, false);
  ELLPATH second = MakePath(0, k90, false);
  etc_detail::MergePlan plan(source);
  plan.Into(first);
  source.SetImmediateMode(0);
  source.SetStartingAngle(45.0);
  plan.Into(second);
  EXPECT_EQ(first.nEndAngle, k90);
  EXPECT_EQ(second.nEndAngle, k315);
}

// The plan against MergeChangedData itself: the same records, flag sets and values after every
// record, for every combination of changed flags, kinds, directions and angle relations, and when
// the data source is written between two records.
class MergePlanAgreementTest : public test_support::HostTest {
 protected:
  // Values, then the exact kind, then only the changed flags given; every blank flag set, so that
  // each one the merge clears shows.
  static void Prepare(WEllipseDataSource& source, EEllipseType type, int clockwise, std::int32_t start,
                      std::int32_t end, unsigned changedBits) {
    source.SetData(MakePrefs(type == ePie ? 0 : 1, clockwise, start, end), 1);
    source.SetEllipseType(type);
    SetChanged(source, changedBits);
    source.GetBlankDataFlags()->SetAllFlags();
  }

  // Everything a merge may touch, as text, so that a difference names itself.
  static std::string StateOf(WEllipseDataSource& source) {
    std::string text = "changed";
    for (int n : ChangedFlags(source)) {
      text += " " + std::to_string(n);
    }
    text += ", blank";
    for (int n : BlankFlags(source)) {
      text += " " + std::to_string(n);
    }
    return text + ", type " + std::to_string(source.GetEllipseType()) + ", clockwise " +
           std::to_string(source.GetClockwiseChecked()) + ", start " +
           std::to_string(test_support::StartMillionths(source)) + ", end " +
           std::to_string(test_support::EndMillionths(source));
  }

  static std::string RecordOf(const ELLPATH& r) {
    return std::to_string(r.nStartAngle) + " " + std::to_string(r.nEndAngle) + " pie " + std::to_string(r.bPie);
  }

  // Merges `records` one after another into two data sources prepared alike, one through
  // MergeChangedData, the other through one MergePlan, both inside an apply of their own;
  // `between(source, i)` runs on both before record i. Every record and the state after it must
  // agree.
  void ExpectSameAsMergeChangedData(const std::string& name, EEllipseType type, int clockwise, std::int32_t start,
                                    std::int32_t end, unsigned changedBits, const std::vector<ELLPATH>& records,
                                    const std::function<void(WEllipseDataSource&, std::size_t)>& between = {}) {
    WEllipseDataSource& reference = NewSource();
    WEllipseDataSource& planned = NewSource();
    Prepare(reference, type, clockwise, start, end, changedBits);
    Prepare(planned, type, clockwise, start, end, changedBits);
    etc_detail::ApplyScope referenceApply(reference, true);
    etc_detail::ApplyScope plannedApply(planned, true);
    etc_detail::MergePlan merge(planned);
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (between) {
        between(reference, i);
        between(planned, i);
      }
      ELLPATH expected = records[i];
      ELLPATH actual = records[i];
      const int nExpected = reference.MergeChangedData(expected);
      const int nActual = merge.Into(actual);
      const std::string where = name + ", record " + std::to_string(i);
      ASSERT_EQ(nActual, nExpected) << where;
      ASSERT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0)
          << where << ": " << RecordOf(actual) << " instead of " << RecordOf(expected);
      ASSERT_EQ(StateOf(planned), StateOf(reference)) << where;
    }
  }
};

// Records whose own angles decide a whole ellipse's case, in orders that put the deciding one
// first, later, or nowhere.
std::vector<std::vector<ELLPATH>> RecordOrders() {
  const ELLPATH equal = MakePath(k90, k90, false);
  const ELLPATH unequal = MakePath(0, k90, false);
  const ELLPATH unequalPie = MakePath(k270, 5, true);
  const ELLPATH equalPie = MakePath(7, 7, true);
  return {
      {equal, equal, unequal, equal, unequalPie},
      {unequal, equal, unequalPie, equalPie},
      {equalPie, equal, equal},
  };
}

TEST_F(MergePlanAgreementTest, EveryCombinationOfFlagsKindsAndAnglesMergesAsMergeChangedData) {
  struct Angles {
    const char* name;
    std::int32_t start;
    std::int32_t end;
  };
  // Equal angles, angles that differ, and angles that differ but mirror to the same object angle
  // (0 and 360 degrees).
  const Angles angleCases[] = {{"equal", k90, k90}, {"unequal", 0, k90}, {"a full turn apart", 0, 360000000}};
  const EEllipseType types[] = {eEllipse, eArc, ePie};
  const std::vector<std::vector<ELLPATH>> orders = RecordOrders();
  for (unsigned changedBits = 0; changedBits < kEveryChangedSet; ++changedBits) {
    for (EEllipseType type : types) {
      for (int clockwise : {0, 1}) {
        for (const Angles& angles : angleCases) {
          for (std::size_t order = 0; order < orders.size(); ++order) {
            const std::string name = "flags " + ChangedNames(changedBits) + ", type " + std::to_string(type) +
                                     ", clockwise " + std::to_string(clockwise) + ", angles " + angles.name +
                                     ", order " + std::to_string(order);
            ExpectSameAsMergeChangedData(name, type, clockwise, angles.start, angles.end, changedBits, orders[order]);
            if (HasFatalFailure()) {
              return;
            }
          }
        }
      }
    }
  }
}

// What a listener or a host call may do to the data source while an apply runs through its
// records: the merge must see it at the next record, as MergeChangedData does.
TEST_F(MergePlanAgreementTest, AWriteBetweenTwoRecordsReachesTheRecordsAfterIt) {
  WEllipseDataSource& donor = NewSource();
  donor.SetData(MakePath(10, 20, true), 1);
  using Write = std::function<void(WEllipseDataSource&)>;
  struct Case {
    const char* name;
    Write write;
  };
  const Case cases[] = {
      {"starting angle set", [](WEllipseDataSource& s) { s.SetStartingAngle(45.0); }},
      {"ending angle set", [](WEllipseDataSource& s) { s.SetEndingAngle(45.0); }},
      {"kind set to pie", [](WEllipseDataSource& s) { s.SetEllipseType(ePie); }},
      {"kind set to whole ellipse", [](WEllipseDataSource& s) { s.SetEllipseType(eEllipse); }},
      {"clockwise set", [](WEllipseDataSource& s) { s.SetClockwiseChecked(1); }},
      {"changed flag set through the pointer",
       [](WEllipseDataSource& s) { s.GetChangedDataFlags()->SetFlag(eChangedEllipseType, 1); }},
      {"changed flags cleared through the pointer",
       [](WEllipseDataSource& s) { s.GetChangedDataFlags()->ClearAllFlags(); }},
      {"blank flags set through the pointer", [](WEllipseDataSource& s) { s.GetBlankDataFlags()->SetAllFlags(); }},
      {"values read from a record", [](WEllipseDataSource& s) { s.SetData(MakePath(10, 20, false), 1); }},
      // The donor's values were written before any merge: only the assignment writes now.
      {"values assigned from another data source",
       [&donor](WEllipseDataSource& s) {
         *donor.GetChangedDataFlags() = *s.GetChangedDataFlags();
         *donor.GetBlankDataFlags() = *s.GetBlankDataFlags();
         s = donor;
       }},
  };
  // Runs of records alike, so that the write falls where the plan reuses a merge.
  const std::vector<ELLPATH> records = {MakePath(0, k90, false), MakePath(0, k90, false), MakePath(0, k90, false),
                                        MakePath(0, k90, false), MakePath(5, 5, true),    MakePath(0, k90, false),
                                        MakePath(0, k90, false)};
  for (const Case& c : cases) {
    for (unsigned changedBits : {kStartingChanged, kKindChanged, kKindChanged | kStartingChanged | kEndingChanged}) {
      for (std::size_t at : {std::size_t{1}, std::size_t{3}, std::size_t{6}}) {
        const std::string name =
            std::string(c.name) + " before record " + std::to_string(at) + ", flags " + ChangedNames(changedBits);
        ExpectSameAsMergeChangedData(name, eArc, 0, 0, k90, changedBits, records,
                                     [&c, at](WEllipseDataSource& s, std::size_t i) {
                                       if (i == at) {
                                         c.write(s);
                                       }
                                     });
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

}  // namespace
