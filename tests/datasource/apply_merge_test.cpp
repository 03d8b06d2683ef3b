// The apply loops' merge against MergeChangedData itself: the same records, flag sets and values
// after every record, for every combination of changed flags, kinds, directions and angle
// relations, and when the data source is written between two records.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <datasource/ApplyMerge.h>
#include <EllipseToolCore/EllipseRecords.h>
#include <EllipseToolCore/WEllipseDataSource.h>

#include "support/data_source_fixture.h"

namespace {

using etc_test::BlankFlags;
using etc_test::ChangedFlags;
using etc_test::MakePath;
using etc_test::MakePrefs;

constexpr std::int32_t k90 = 90000000;
constexpr std::int32_t k270 = 270000000;

class ApplyMergeTest : public etc_test::HostTest {
 protected:
  // Values, then the exact kind, then only the flags given as bits (1 = type, 2 = clockwise,
  // 4 = starting, 8 = ending); every blank flag set, so that each one the merge clears shows.
  static void Prepare(WEllipseDataSource& source, EEllipseType type, int clockwise, std::int32_t start,
                      std::int32_t end, unsigned changedBits) {
    source.SetData(MakePrefs(type == ePie ? 0 : 1, clockwise, start, end), 1);
    source.SetEllipseType(type);
    source.GetChangedDataFlags()->ClearAllFlags();
    const unsigned char flags[] = {eChangedEllipseType, eChangedClockwise, eChangedStartingAngle,
                                   eChangedEndingAngle};
    for (unsigned i = 0; i < 4; ++i) {
      if ((changedBits & (1U << i)) != 0) {
        source.GetChangedDataFlags()->SetFlag(flags[i], 1);
      }
    }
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
           std::to_string(etc_test::StartMillionths(source)) + ", end " +
           std::to_string(etc_test::EndMillionths(source));
  }

  static std::string RecordOf(const ELLPATH& r) {
    return std::to_string(r.nStartAngle) + " " + std::to_string(r.nEndAngle) + " pie " + std::to_string(r.bPie);
  }

  // Merges `records` one after another into two data sources prepared alike, one through
  // MergeChangedData, the other through one ApplyMerge; `between(source, i)` runs on both before
  // record i. Every record and the state after it must agree.
  void ExpectSameAsMergeChangedData(const std::string& name, EEllipseType type, int clockwise, std::int32_t start,
                                    std::int32_t end, unsigned changedBits, const std::vector<ELLPATH>& records,
                                    const std::function<void(WEllipseDataSource&, std::size_t)>& between = {}) {
    WEllipseDataSource& reference = NewSource();
    WEllipseDataSource& planned = NewSource();
    Prepare(reference, type, clockwise, start, end, changedBits);
    Prepare(planned, type, clockwise, start, end, changedBits);
    etc_detail::ApplyMerge merge(planned);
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

TEST_F(ApplyMergeTest, EveryCombinationOfFlagsKindsAndAnglesMergesAsMergeChangedData) {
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
  for (unsigned changedBits = 0; changedBits < 16; ++changedBits) {
    for (EEllipseType type : types) {
      for (int clockwise : {0, 1}) {
        for (const Angles& angles : angleCases) {
          for (std::size_t order = 0; order < orders.size(); ++order) {
            const std::string name = "flags " + std::to_string(changedBits) + ", type " + std::to_string(type) +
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
TEST_F(ApplyMergeTest, AWriteBetweenTwoRecordsReachesTheRecordsAfterIt) {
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
      {"changed flags cleared through the pointer", [](WEllipseDataSource& s) { s.GetChangedDataFlags()->ClearAllFlags(); }},
      {"blank flags set through the pointer", [](WEllipseDataSource& s) { s.GetBlankDataFlags()->SetAllFlags(); }},
      {"values read from a record", [](WEllipseDataSource& s) { s.SetData(MakePath(10, 20, false), 1); }},
  };
  const std::vector<ELLPATH> records = {MakePath(0, k90, false), MakePath(k90, k90, false), MakePath(0, k90, false),
                                        MakePath(5, 5, true), MakePath(0, k90, false)};
  for (const Case& c : cases) {
    for (unsigned changedBits : {4U, 1U, 13U}) {
      for (std::size_t at : {std::size_t{1}, std::size_t{3}}) {
        const std::string name = std::string(c.name) + " before record " + std::to_string(at) + ", flags " +
                                 std::to_string(changedBits);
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
