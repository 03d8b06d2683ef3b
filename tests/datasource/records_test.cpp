// SPDX-License-Identifier: Apache-2.0
// The angle conventions, the type rule of each record, and the data source's exchange of values
// with an ELLPATH and an ELLIPSEPREFS.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <EllipseToolCore/EllipseRecords.h>
#include <EllipseToolCore/WEllipseDataSource.h>

#include "support/angles.h"
#include "support/data_source_fixture.h"

namespace {

using test_support::BlankFlags;
using test_support::ChangedFlags;
using test_support::MakePath;
using test_support::MakePrefs;

using test_support::k270;
using test_support::k360;
using test_support::k90;

// The mirrored angle is the remainder of 360000000 - a divided by 360000000, in millionths of a
// degree. A C++ remainder takes the sign of the dividend, so angles above one turn can give
// negative results.
TEST(MirrorAngleTest, MapsEveryInt32WithTheSignOfTheDividend) {
  struct Case {
    std::int32_t a;
    std::int32_t expected;
  };
  // For INT32_MAX the difference is -1787483647, and taking away four full turns leaves
  // -347483647. For INT32_MIN it is 2507483648, which does not fit in 32 bits; less six turns it
  // is 347483648. The subtraction therefore has to be done in a wider type.
  const Case cases[] = {
      {0, 0},
      {k90, k270},
      {k270, k90},
      {k360, 0},
      {-k90, k90},
      {-k360, 0},
      {1, 359999999},
      {359999999, 1},
      {450000000, -k90},  // 360 - 450 is negative: the remainder keeps that sign
      {720000000, 0},
      {INT32_MAX, -347483647},
      {-1787483647, 347483647},  // the lowest angle whose 32-bit subtraction does not overflow
      {-1787483648, 347483648},  // the first one whose 32-bit subtraction would
      {INT32_MIN, 347483648},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MirrorAngle(c.a), c.expected) << "a = " << c.a;
  }
}

// The round trip holds from 0 up to, but not including, 360000000. Outside that range it does not:
// a full turn mirrors to 0 and stays 0, and -90 degrees gives 90 and then 270.
TEST(MirrorAngleTest, IsItsOwnInverseWithinOneTurn) {
  for (std::int32_t a : {0, 1, 45000000, k90, 179999999, 180000000, k270, 359999999}) {
    EXPECT_EQ(MirrorAngle(MirrorAngle(a)), a) << "a = " << a;
  }
}

class RecordExchangeTest : public test_support::HostTest {
 protected:
  /// Puts the data source in a known state: values, then the exact type, then only `changed`.
  static void Prepare(WEllipseDataSource& source, EEllipseType type, int clockwise, std::int32_t start,
                      std::int32_t end, const std::vector<int>& changed) {
    source.SetData(MakePrefs(type == ePie ? 0 : 1, clockwise, start, end), 1);
    // The type is set separately because loading a record derives it from flag and angles. An
    // ellipse with angles 0 and 90 degrees, which some cases need, could not come from the record
    // alone.
    source.SetEllipseType(type);
    // Flags are cleared after the values are in place, so that nothing the two calls above did to
    // them counts as a change in the case.
    source.GetChangedDataFlags()->ClearAllFlags();
    for (int n : changed) {
      source.GetChangedDataFlags()->SetFlag(static_cast<unsigned char>(n), 1);
    }
    // With all blank flags raised, a merge that clears one becomes visible.
    source.GetBlankDataFlags()->SetAllFlags();
  }
};

// The angles matter just when the pie flag is clear: 5 and 5 with the flag is a pie, without it an
// ellipse.
TEST_F(RecordExchangeTest, TypeOfAnObjectRecordLetsThePieFlagWin) {
  struct Case {
    std::int32_t start;
    std::int32_t end;
    bool pie;
    EEllipseType expected;
  };
  const Case cases[] = {
      {5, 5, true, ePie},
      {0, k90, true, ePie},
      {0, k90, false, eArc},
      {5, 5, false, eEllipse},
  };
  WEllipseDataSource& source = NewSource();
  for (const Case& c : cases) {
    source.SetData(MakePath(c.start, c.end, c.pie), 1);
    EXPECT_EQ(source.GetEllipseType(), c.expected) << c.start << " " << c.end << " pie " << c.pie;
  }
}

// Here the order of the rules is the reverse of the object record's. Equal angles give an ellipse
// whatever bArc says; otherwise any nonzero bArc, such as 7, means an arc and zero means a pie.
TEST_F(RecordExchangeTest, TypeOfPreferencesLetsEqualAnglesWin) {
  struct Case {
    int bArc;
    std::int32_t start;
    std::int32_t end;
    EEllipseType expected;
  };
  const Case cases[] = {
      {0, 5, 5, eEllipse}, {1, 5, 5, eEllipse}, {1, 0, k90, eArc}, {0, 0, k90, ePie}, {7, 0, k90, eArc},
  };
  WEllipseDataSource& source = NewSource();
  for (const Case& c : cases) {
    source.SetData(MakePrefs(c.bArc, 0, c.start, c.end), 1);
    EXPECT_EQ(source.GetEllipseType(), c.expected) << "bArc " << c.bArc << " " << c.start << " " << c.end;
  }
}

TEST_F(RecordExchangeTest, FirstObjectRecordReplacesValuesInTheToolConvention) {
  WEllipseDataSource& source = NewSource();
  // Clockwise and both sets of flags start out raised, so the checks below show that the first
  // record resets them and does not merely leave them at zero.
  source.SetClockwiseChecked(1);
  source.MarkAllDataAsChanged(1);
  source.GetBlankDataFlags()->SetAllFlags();

  EXPECT_EQ(source.SetData(MakePath(0, k90, false), 1), 1);

  EXPECT_EQ(source.GetEllipseType(), eArc);
  // The two conventions run in opposite directions, so start and end trade places as well as being
  // mirrored. The record's end of 90 degrees becomes the tool's start of 270, and its start of 0
  // becomes the tool's end of 0.
  EXPECT_EQ(test_support::StartMillionths(source), k270);
  EXPECT_EQ(test_support::EndMillionths(source), 0);
  EXPECT_EQ(source.GetClockwiseChecked(), 0);
  EXPECT_TRUE(ChangedFlags(source).empty());
  EXPECT_TRUE(BlankFlags(source).empty());
}

// A second argument of 0 marks a further record, which is compared with the values held and never
// replaces them here. In these cases the result is 0 once all three blank flags are set, and 1
// before that.
TEST_F(RecordExchangeTest, FurtherObjectRecordsOnlySetBlankFlags) {
  struct Case {
    const char* name;
    std::vector<ELLPATH> further;
    std::vector<int> results;
    std::vector<int> blank;
  };
  // The first record of every case: an arc with tool angles 270 and 0 degrees.
  const ELLPATH first = MakePath(0, k90, false);
  // Blank flags are 1 for the type, 2 for the starting angle and 3 for the ending angle, in tool
  // terms. A record end of 90000001 mirrors to 269999999, not 270000000, and so sets flag 2. A
  // record start of 5 mirrors to 359999995, not 0, and sets flag 3.
  const std::vector<Case> cases = {
      {"the same values", {MakePath(0, k90, false)}, {1}, {}},
      {"starting angle one millionth apart", {MakePath(0, k90 + 1, false)}, {1}, {2}},
      {"ending angle apart", {MakePath(5, k90, false)}, {1}, {3}},
      {"type apart, angles equal", {MakePath(0, k90, true)}, {1}, {1}},
      {"everything apart", {MakePath(10000000, 20000000, true)}, {0}, {1, 2, 3}},
      {"a flag once set stays set", {MakePath(5, k90, false), MakePath(0, k90, false)}, {1, 1}, {3}},
      {"flags gathered from several", {MakePath(0, k90, true), MakePath(5, 7, false)}, {1, 0}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    // Blank flags gather over the records, so each case needs a source of its own.
    WEllipseDataSource& source = NewSource();
    source.SetData(first, 1);
    std::vector<int> results;
    for (const ELLPATH& r : c.further) {
      results.push_back(source.SetData(r, 0));
    }
    EXPECT_EQ(results, c.results) << c.name;
    EXPECT_EQ(BlankFlags(source), c.blank) << c.name;
    EXPECT_EQ(source.GetEllipseType(), eArc) << c.name;
    EXPECT_EQ(test_support::StartMillionths(source), k270) << c.name;
    EXPECT_EQ(test_support::EndMillionths(source), 0) << c.name;
  }
}

TEST_F(RecordExchangeTest, FirstPreferencesTakeToolAnglesAsTheyAre) {
  WEllipseDataSource& source = NewSource();
  source.MarkAllDataAsChanged(1);
  source.GetBlankDataFlags()->SetAllFlags();

  // Preferences already use the tool convention: angles are neither mirrored nor exchanged, and
  // -20000000 keeps its sign. Clockwise is taken from the record too, while an object record
  // resets it.
  EXPECT_EQ(source.SetData(MakePrefs(0, 1, 10000000, -20000000), 1), 1);

  EXPECT_EQ(source.GetEllipseType(), ePie);
  EXPECT_EQ(source.GetClockwiseChecked(), 1);
  EXPECT_EQ(test_support::StartMillionths(source), 10000000);
  EXPECT_EQ(test_support::EndMillionths(source), -20000000);
  EXPECT_TRUE(ChangedFlags(source).empty());
  EXPECT_TRUE(BlankFlags(source).empty());
}

TEST_F(RecordExchangeTest, FurtherPreferencesChangeNothing) {
  WEllipseDataSource& source = NewSource();
  source.SetData(MakePrefs(1, 0, 10000000, 20000000), 1);
  source.GetChangedDataFlags()->SetFlag(eChangedStartingAngle, 1);

  // This record differs in type, clockwise and both angles, yet it is ignored and still answers 1.
  // Unlike an object record it raises no blank flag, and the changed flag set beforehand survives.
  EXPECT_EQ(source.SetData(MakePrefs(0, 1, 5, 5), 0), 1);

  EXPECT_EQ(source.GetEllipseType(), eArc);
  EXPECT_EQ(source.GetClockwiseChecked(), 0);
  EXPECT_EQ(test_support::StartMillionths(source), 10000000);
  EXPECT_EQ(test_support::EndMillionths(source), 20000000);
  EXPECT_EQ(ChangedFlags(source), std::vector<int>{eChangedStartingAngle});
  EXPECT_TRUE(BlankFlags(source).empty());
}

// Each changed value is written to the object record in its convention, and the blank flag of a
// written type or angle is cleared. Values without a changed flag keep what the record had.
TEST_F(RecordExchangeTest, MergeIntoObjectWritesOnlyChangedValuesMirrored) {
  struct Case {
    const char* name;
    // The data source before the merge.
    EEllipseType type;
    int clockwise;
    std::int32_t start;
    std::int32_t end;
    // In these lists 1 is the type, 2 clockwise, 3 the starting angle and 4 the ending angle.
    // Blank flags have no clockwise entry, so the angles are 2 and 3 there.
    std::vector<int> changed;
    ELLPATH in;
    // After.
    std::int32_t outStart;
    std::int32_t outEnd;
    int outPie;
    std::vector<int> changedAfter;
    std::vector<int> blankAfter;  // every blank flag was set before
    std::int32_t sourceStart;
    std::int32_t sourceEnd;
  };
  // A tool start of 45 degrees lands in the record's end as 315000000, and a tool end of -90 in
  // its start as 90000000. An ellipse needs equal angles: if the record's would differ, both
  // become 270 degrees, the mirror of 90, and changed flags 3 and 4 are raised while the source
  // keeps its own angles.
  const std::vector<Case> cases = {
      {"nothing changed", eArc, 0, 0, k90, {}, MakePath(10, 20, false), 10, 20, 0, {}, {1, 2, 3}, 0, k90},
      {"pie", ePie, 0, 0, k90, {1}, MakePath(10, 20, false), 10, 20, 1, {1}, {2, 3}, 0, k90},
      {"arc over a pie", eArc, 0, 0, k90, {1}, MakePath(10, 20, true), 10, 20, 0, {1}, {2, 3}, 0, k90},
      {"starting angle",
       eArc,
       0,
       45000000,
       k90,
       {3},
       MakePath(10, 20, false),
       10,
       315000000,
       0,
       {3},
       {1, 3},
       45000000,
       k90},
      {"ending angle", eArc, 0, 0, -k90, {4}, MakePath(10, 20, false), k90, 20, 0, {4}, {1, 2}, 0, -k90},
      {"full turns written as 0",
       eArc,
       0,
       k360,
       -k360,
       {3, 4},
       MakePath(10, 20, false),
       0,
       0,
       0,
       {3, 4},
       {1},
       k360,
       -k360},
      {"ellipse over unequal angles",
       eEllipse,
       0,
       0,
       k90,
       {1},
       MakePath(10, 20, true),
       k270,
       k270,
       0,
       {1, 3, 4},
       {},
       0,
       k90},
      {"ellipse whose written angles are equal",
       eEllipse,
       0,
       30000000,
       30000000,
       {1, 3, 4},
       MakePath(10, 20, false),
       330000000,
       330000000,
       0,
       {1, 3, 4},
       {},
       30000000,
       30000000},
      {"arc over equal angles leaves them equal",
       eArc,
       0,
       0,
       k90,
       {1},
       MakePath(50, 50, true),
       50,
       50,
       0,
       {1},
       {2, 3},
       0,
       k90},
      {"clockwise clear: no exchange",
       eArc,
       0,
       0,
       k90,
       {2},
       MakePath(10, 20, false),
       10,
       20,
       0,
       {2},
       {1, 2, 3},
       0,
       k90},
      // The record's own angles are exchanged, not replaced by the data source's; outside an
      // apply the data source's own are exchanged at once and flagged, for whatever is merged next.
      {"clockwise set: the record's own angles exchanged",
       eArc,
       1,
       0,
       k90,
       {2},
       MakePath(10, 20, false),
       20,
       10,
       0,
       {2, 3, 4},
       {1, 2, 3},
       k90,
       0},
  };
  for (const Case& c : cases) {
    WEllipseDataSource& source = NewSource();
    Prepare(source, c.type, c.clockwise, c.start, c.end, c.changed);
    // The merge works on a copy, because the case's original is still needed to compare the
    // reserved bytes.
    ELLPATH r = c.in;

    EXPECT_EQ(source.MergeChangedData(r), 1) << c.name;

    EXPECT_EQ(std::memcmp(r.reserved, c.in.reserved, sizeof r.reserved), 0) << c.name << ": reserved bytes";
    EXPECT_EQ(r.nStartAngle, c.outStart) << c.name;
    EXPECT_EQ(r.nEndAngle, c.outEnd) << c.name;
    EXPECT_EQ(r.bPie, c.outPie) << c.name;
    EXPECT_EQ(ChangedFlags(source), c.changedAfter) << c.name;
    EXPECT_EQ(BlankFlags(source), c.blankAfter) << c.name;
    EXPECT_EQ(test_support::StartMillionths(source), c.sourceStart) << c.name;
    EXPECT_EQ(test_support::EndMillionths(source), c.sourceEnd) << c.name;
    // Zero is right for the clockwise case as well: it started at 1, and the merge turned that
    // into an exchange of angles and then reset it.
    EXPECT_EQ(source.GetClockwiseChecked(), 0) << c.name;
  }
}

TEST_F(RecordExchangeTest, AnArcWrittenOverEqualAnglesReadsBackAsEllipse) {
  WEllipseDataSource& source = NewSource();
  Prepare(source, eArc, 0, 0, k90, {1});
  ELLPATH r = MakePath(50, 50, true);
  // Merging the arc type clears the pie flag but leaves the record's angles at 50 and 50. On
  // reading, a clear flag with equal angles means an ellipse, so the type does not survive the
  // round trip.
  source.MergeChangedData(r);

  source.SetData(r, 1);
  EXPECT_EQ(source.GetEllipseType(), eEllipse);
}

TEST_F(RecordExchangeTest, MergeIntoPreferencesWritesToolAnglesAndLeavesTheSourceAlone) {
  struct Case {
    const char* name;
    EEllipseType type;
    int clockwise;
    std::int32_t start;
    std::int32_t end;
    std::vector<int> changed;
    ELLIPSEPREFS in;
    ELLIPSEPREFS out;
  };
  const ELLIPSEPREFS arc = MakePrefs(1, 0, 10000000, 20000000);
  // In the first ellipse case the source's angles are equal but not flagged, so the record would
  // keep 10000000 and 20000000. The decision rests on those, and both become 90 degrees,
  // unmirrored, with bArc at 1. Clockwise is stored as a plain value and exchanges nothing.
  const std::vector<Case> cases = {
      {"nothing changed", ePie, 1, 5, 6, {}, arc, arc},
      {"pie", ePie, 0, 5, 6, {1}, arc, MakePrefs(0, 0, 10000000, 20000000)},
      {"arc", eArc, 0, 5, 6, {1}, MakePrefs(0, 0, 10000000, 20000000), arc},
      {"ellipse over unequal angles",
       eEllipse,
       0,
       5,
       5,
       {1},
       MakePrefs(0, 0, 10000000, 20000000),
       MakePrefs(1, 0, k90, k90)},
      {"ellipse whose written angles are equal",
       eEllipse,
       0,
       30000000,
       30000000,
       {1, 3, 4},
       arc,
       MakePrefs(1, 0, 30000000, 30000000)},
      {"clockwise, no exchange", eArc, 1, 0, k90, {2}, arc, MakePrefs(1, 1, 10000000, 20000000)},
      {"angles unmirrored", eArc, 0, -k90, 45000000, {3, 4}, arc, MakePrefs(1, 0, -k90, 45000000)},
  };
  for (const Case& c : cases) {
    WEllipseDataSource& source = NewSource();
    Prepare(source, c.type, c.clockwise, c.start, c.end, c.changed);
    source.GetBlankDataFlags()->ClearAllFlags();
    // One blank flag set and the others clear lets the test notice a merge that adds a flag as
    // well as one that removes it.
    source.GetBlankDataFlags()->SetFlag(eBlankEndingAngle, 1);
    ELLIPSEPREFS r = c.in;

    EXPECT_EQ(source.MergeChangedData(r), 1) << c.name;

    // The whole record is compared, so a field without a changed flag must come through unaltered.
    EXPECT_TRUE(test_support::SameBytes(r, c.out))
        << c.name << ": " << r.bArc << " " << r.bClockwise << " " << r.nStartingAngle << " " << r.nEndingAngle;
    // Writing 90 degrees for an ellipse raises no angle flags here, in contrast to the merge into
    // an object record.
    EXPECT_EQ(ChangedFlags(source), c.changed) << c.name;
    EXPECT_EQ(BlankFlags(source), std::vector<int>{eBlankEndingAngle}) << c.name;
    EXPECT_EQ(source.GetEllipseType(), c.type) << c.name;
    EXPECT_EQ(source.GetClockwiseChecked(), c.clockwise) << c.name;
    EXPECT_EQ(test_support::StartMillionths(source), c.start) << c.name;
    EXPECT_EQ(test_support::EndMillionths(source), c.end) << c.name;
  }
}

}  // namespace
