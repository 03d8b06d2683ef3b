// SPDX-License-Identifier: Apache-2.0
// The bound properties: clamping and rounding of angles, the flag and notifications of each
// setter, the kind keywords, CopyFrom, and the enabled and blank states.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>

#include "support/data_source_fixture.h"

namespace {

using test_support::ChangedFlags;
using test_support::MakePath;
using test_support::MakePrefs;
using test_support::NotificationRecorder;
using test_support::PolicyLog;
using test_support::ScriptedPolicy;

// The NaN and both infinities reach the setters below as ordinary arguments. An infinity is
// clamped like a huge number, while a NaN leaves the held value as it was.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The data source under test and its scripted policy meet through the shared log. The policy
// records reads and applies there, and the tests compare those counts with what the properties
// return and what the recorder heard.
class PropertiesTest : public test_support::HostTest {
 protected:
  /// A data source on a scripted policy, read once, so the policy is clean.
  WEllipseDataSource& ReadSource(const ELLIPSEPREFS& prefs) {
    // The getter call at the end is what triggers the read: the policy starts out stale, and
    // asking for the angle unit reads it once. The prefs must therefore be in place before that
    // call. Callers start with readFirst at 1 if the log was new.
    WEllipseDataSource& source = NewSource();
    ScriptedPolicy& policy = Install(source, m_pLog);
    policy.prefs = prefs;
    source.GetAngleUnit();
    return source;
  }

  // Loops that check absolute counts assign a new log before each case, so that every case starts
  // from zero. Loops that keep one log have to clear it or compare with an earlier count.
  std::shared_ptr<PolicyLog> m_pLog = std::make_shared<PolicyLog>();
};

// ---- The lazy read of every getter ----

struct GetterCase {
  const char* name;
  // The result is text so that getters returning keywords, ints and doubles fit in one table and
  // compare in one way.
  std::function<std::wstring(WEllipseDataSource&)> get;
  /// What the getter gives from the record read afresh; null where no record changes it.
  std::optional<std::wstring> fresh;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const GetterCase& c, std::ostream* os) { *os << c.name; }

// The two overloads must stay apart. A double prints with six decimals, so 20.0 becomes 20.000000,
// whereas an int flag prints as a plain 0 or 1. An int sent through the double overload would give
// 0.000000 and miss the expected L"0".
std::wstring Text(double value) { return std::to_wstring(value); }
std::wstring Text(int value) { return std::to_wstring(value); }

// The expected texts follow from the second record of the test below, clockwise with both angles
// at 20 degrees. Equal angles make it a whole ellipse, which turns ClockwiseEnable to 0, and the
// read clears the blank marks. Each text differs from what the getter would give before the read:
// the keyword would be empty, the direction 0, the angles 0 and 270.
const GetterCase kGetters[] = {
    {"ActiveEllipseType", [](WEllipseDataSource& s) { return s.GetActiveEllipseType(); }, L"EllipseType"},
    {"EllipseItemEnable", [](WEllipseDataSource& s) { return Text(s.GetEllipseItemEnable()); }, std::nullopt},
    {"EllipseTypeBlank", [](WEllipseDataSource& s) { return Text(s.GetEllipseTypeBlank()); }, L"0"},
    {"PieTypeBlank", [](WEllipseDataSource& s) { return Text(s.GetPieTypeBlank()); }, L"0"},
    {"ArcTypeBlank", [](WEllipseDataSource& s) { return Text(s.GetArcTypeBlank()); }, L"0"},
    {"ClockwiseChecked", [](WEllipseDataSource& s) { return Text(s.GetClockwiseChecked()); }, L"1"},
    {"ClockwiseEnable", [](WEllipseDataSource& s) { return Text(s.GetClockwiseEnable()); }, L"0"},
    {"StartingAngle", [](WEllipseDataSource& s) { return Text(s.GetStartingAngle()); }, Text(20.0)},
    {"StartingAngleBlank", [](WEllipseDataSource& s) { return Text(s.GetStartingAngleBlank()); }, L"0"},
    {"EndingAngle", [](WEllipseDataSource& s) { return Text(s.GetEndingAngle()); }, Text(20.0)},
    {"EndingAngleBlank", [](WEllipseDataSource& s) { return Text(s.GetEndingAngleBlank()); }, L"0"},
    {"MinStartingEndingAngle", [](WEllipseDataSource& s) { return Text(s.GetMinStartingEndingAngle()); }, std::nullopt},
    {"MaxStartingEndingAngle", [](WEllipseDataSource& s) { return Text(s.GetMaxStartingEndingAngle()); }, std::nullopt},
    {"AngleUnit", [](WEllipseDataSource& s) { return Text(s.GetAngleUnit()); }, std::nullopt},
};

class GetterReadTest : public PropertiesTest, public ::testing::WithParamInterface<GetterCase> {
 public:
  // GoogleTest appends this to the test name, so every name in the table has to be unique and made
  // of letters, digits or underscores.
  static std::string Name(const ::testing::TestParamInfo<GetterCase>& info) { return info.param.name; }
};

// Read once from a counter-clockwise arc, every value then marked blank by hand, and the record
// changed to a clockwise whole ellipse at 20 degrees: the getter called first after the data goes
// stale reads once, before it takes its value, and the next call reads nothing.
TEST_P(GetterReadTest, ReadsOnceWhenCalledFirstAfterTheDataGoesStale) {
  const GetterCase& c = GetParam();
  // Without an open document the two enabled-state getters return 0 and read nothing, so their
  // cases would fail the read count.
  App().NewDocument();
  WEllipseDataSource& source = ReadSource(MakePrefs(1, 0, 0, 270000000));
  ASSERT_EQ(m_pLog->readFirst, 1);
  // These marks make a getter that answers before reading visible: its blank state would be
  // nonzero, or its keyword empty, instead of the fresh value.
  for (unsigned char flag = 1; flag <= 3; ++flag) {
    source.GetBlankDataFlags()->SetFlag(flag, 1);
  }
  // The cast holds because ReadSource installed a ScriptedPolicy. Changing its prefs does not
  // reach the data source by itself; only the dirty mark below makes the next getter read them.
  auto* policy = static_cast<ScriptedPolicy*>(source.GetDataSourcePolicy());
  policy->prefs = MakePrefs(1, 1, 20000000, 20000000);
  source.SetDataDirty(1);

  // This has to be the first getter called since the dirty mark. Any other getter in between would
  // do the read itself and hide a missing one here.
  const std::wstring value = c.get(source);

  EXPECT_EQ(m_pLog->readFirst, 2);
  EXPECT_EQ(policy->IsDataDirty(), 0);
  if (c.fresh) {
    EXPECT_EQ(value, *c.fresh);
  }
  c.get(source);
  EXPECT_EQ(m_pLog->readFirst, 2) << "clean: no second read";
}

INSTANTIATE_TEST_SUITE_P(Fourteen, GetterReadTest, ::testing::ValuesIn(kGetters), GetterReadTest::Name);

// ---- Angles ----

TEST_F(PropertiesTest, AnglesAreClampedByTheLimitsAndRoundedHalfAwayFromZero) {
  // Limits and value are in degrees, the expected result in the millionths the data source stores.
  // Each value is first clamped, then rounded, then held within plus or minus 2147483647, the
  // symmetric range of a 32-bit integer, which is about 2147.48 degrees.
  struct Case {
    const char* name;
    double min;
    double max;
    double value;
    std::int64_t stored;  // millionths
  };
  // Some cases traced: 0.0000005 degrees is half a millionth and rounds away from zero to 1, its
  // negative to -1. With wide limits 5000 degrees would be 5000000000 millionths, so storage caps
  // it at 2147483647. With limits crossed at 100 and 50, the value 10 is below the lower limit and
  // gives 100, with no second clamp to 50; 200 passes the lower test and gives 50.
  const Case cases[] = {
      {"above the upper limit", -360, 360, 400, 360000000},
      {"below the lower limit", -360, 360, -400, -360000000},
      {"negative, inside", -360, 360, -45.25, -45250000},
      {"no reduction into one turn", -360, 360, -90, -90000000},
      {"half a millionth rounds up", -360, 360, 359.9999995, 360000000},
      {"half a millionth above zero", -360, 360, 0.0000005, 1},
      {"half a millionth below zero", -360, 360, -0.0000005, -1},
      {"plus infinity", -360, 360, kInf, 360000000},
      {"minus infinity", -360, 360, -kInf, -360000000},
      {"huge", -360, 360, 1e300, 360000000},
      {"huge with wide limits", -1e9, 1e9, 1e300, 2147483647},
      {"minus huge with wide limits", -1e9, 1e9, -1e300, -2147483647},
      {"beyond storage with wide limits", -1e9, 1e9, 5000, 2147483647},
      {"infinity with infinite limits", -kInf, kInf, kInf, 2147483647},
      {"minus infinity with infinite limits", -kInf, kInf, -kInf, -2147483647},
      {"lower limit tested first", 100, 50, 10, 100000000},
      {"upper limit of crossed limits", 100, 50, 200, 50000000},
  };
  using Setter = void (WEllipseDataSource::*)(const double&);
  using Getter = double (WEllipseDataSource::*)();
  // Member pointers run the same table over both angles, which share one pair of limits and must
  // follow the same rules.
  const struct {
    const char* name;
    Setter set;
    Getter get;
  } angles[] = {{"starting", &WEllipseDataSource::SetStartingAngle, &WEllipseDataSource::GetStartingAngle},
                {"ending", &WEllipseDataSource::SetEndingAngle, &WEllipseDataSource::GetEndingAngle}};
  for (const auto& angle : angles) {
    for (const Case& c : cases) {
      // A new source for each case keeps the limits and angle of the previous case out. The limits
      // are set before the angle because a later limit would not move an angle already stored.
      WEllipseDataSource& source = NewSource();
      source.SetMinStartingEndingAngle(c.min);
      source.SetMaxStartingEndingAngle(c.max);
      (source.*angle.set)(c.value);
      EXPECT_EQ(test_support::Millionths((source.*angle.get)()), c.stored) << angle.name << ": " << c.name;
    }
  }
  // The comparison is exact on purpose: -45.25 has an exact binary form, so storing it as
  // -45250000 millionths and reading it back must lose nothing, not even the last bit.
  WEllipseDataSource& source = NewSource();
  source.SetEndingAngle(-45.25);
  EXPECT_EQ(source.GetEndingAngle(), -45.25);
}

TEST_F(PropertiesTest, AngleThatDoesNotChangeTheStoredValueDoesNothing) {
  // Whether an angle changes is decided on the rounded millionths: 10.0000004 degrees is
  // 10000000.4 millionths, rounds to the 10000000 already held and so counts as no edit.
  struct Case {
    const char* name;
    double value;
  };
  // The data source holds 10 degrees.
  const Case cases[] = {
      {"the same", 10.0},
      {"rounds to the same millionth", 10.0000004},
      {"NaN", kNaN},
      {"negative NaN", -kNaN},
  };
  for (const Case& c : cases) {
    WEllipseDataSource& source = ReadSource(MakePrefs(1, 0, 10000000, 10000000));
    NotificationRecorder recorder(source);
    // The log is shared by all the cases here, so the check compares with the count before the
    // setters instead of with zero.
    const int appliesBefore = m_pLog->apply;

    source.SetStartingAngle(c.value);
    source.SetEndingAngle(c.value);

    EXPECT_TRUE(recorder.Take().empty()) << c.name;
    EXPECT_TRUE(ChangedFlags(source).empty()) << c.name;
    EXPECT_EQ(m_pLog->apply, appliesBefore) << c.name;
    EXPECT_DOUBLE_EQ(source.GetStartingAngle(), 10.0) << c.name;
  }
}

TEST_F(PropertiesTest, LimitsIgnoreNaNAndTheirOwnValueAndLeaveStoredAnglesAlone) {
  WEllipseDataSource& source = NewSource();
  source.SetStartingAngle(300.0);
  // With no policy to take it, the flag set by the starting angle would stay and spoil the
  // empty-flags check below.
  source.MarkAllDataAsChanged(0);
  NotificationRecorder recorder(source);

  source.SetMinStartingEndingAngle(kNaN);
  source.SetMaxStartingEndingAngle(kNaN);
  // A new data source already holds -360 and 360, so these two writes change nothing and must stay
  // silent.
  source.SetMinStartingEndingAngle(-360.0);
  source.SetMaxStartingEndingAngle(360.0);
  EXPECT_TRUE(recorder.Take().empty());
  EXPECT_TRUE(ChangedFlags(source).empty());

  // The new upper limit lies below the stored 300 degrees. Limits act only when an angle is set,
  // so the stored angle may lie outside them afterwards.
  source.SetMaxStartingEndingAngle(100.0);
  EXPECT_DOUBLE_EQ(source.GetMaxStartingEndingAngle(), 100.0);
  EXPECT_DOUBLE_EQ(source.GetStartingAngle(), 300.0) << "a new limit does not move a stored angle";
  EXPECT_DOUBLE_EQ(source.GetMinStartingEndingAngle(), -360.0);
}

// ---- What each setter flags and notifies ----

TEST_F(PropertiesTest, EachSetterFlagsItsValueAndNotifiesItsNames) {
  // The flags are the numbers of the changed-data flags: 1 kind, 2 direction, 3 starting angle, 4
  // ending angle, 5 lower limit, 6 upper limit. An empty list means that the write is no edit, so
  // no apply may follow.
  struct Case {
    const char* name;
    void (*write)(WEllipseDataSource&);
    std::vector<int> flags;
    std::vector<std::wstring> notified;
  };
  // The direction is the exception among these values: setting it to the value held still flags
  // and notifies, while setting the kind to the value held does nothing. A direction write also
  // names both angles.
  const Case cases[] = {
      {"type", [](WEllipseDataSource& s) { s.SetEllipseType(ePie); }, {1}, {L"ClockwiseEnable", L"ActiveEllipseType"}},
      {"clockwise",
       [](WEllipseDataSource& s) { s.SetClockwiseChecked(1); },
       {2},
       {L"ClockwiseChecked", L"StartingAngle", L"EndingAngle"}},
      {"clockwise to the value held",
       [](WEllipseDataSource& s) { s.SetClockwiseChecked(0); },
       {2},
       {L"ClockwiseChecked", L"StartingAngle", L"EndingAngle"}},
      {"starting angle", [](WEllipseDataSource& s) { s.SetStartingAngle(12.5); }, {3}, {L"StartingAngle"}},
      {"ending angle", [](WEllipseDataSource& s) { s.SetEndingAngle(12.5); }, {4}, {L"EndingAngle"}},
      {"lower limit",
       [](WEllipseDataSource& s) { s.SetMinStartingEndingAngle(-10.0); },
       {5},
       {L"MinStartingEndingAngle"}},
      {"upper limit",
       [](WEllipseDataSource& s) { s.SetMaxStartingEndingAngle(10.0); },
       {6},
       {L"MaxStartingEndingAngle"}},
      {"type to the value held", [](WEllipseDataSource& s) { s.SetEllipseType(eArc); }, {}, {}},
  };
  for (const Case& c : cases) {
    // Without a policy the flags stay set; with one in immediate mode it gets them, before
    // anyone is told.
    {
      WEllipseDataSource& source = NewSource();
      source.SetData(MakePrefs(1, 0, 0, 90000000), 1);
      NotificationRecorder recorder(source);
      c.write(source);
      EXPECT_EQ(ChangedFlags(source), c.flags) << c.name << ", no policy";
      EXPECT_EQ(recorder.Take(), c.notified) << c.name << ", no policy";
    }
    {
      auto log = std::make_shared<PolicyLog>();
      WEllipseDataSource& source = NewSource();
      ScriptedPolicy& policy = Install(source, log);
      policy.prefs = MakePrefs(1, 0, 0, 90000000);
      // Reading now keeps the read out of the recorded events, since the recorder is attached only
      // afterwards and the log is cleared below.
      source.GetAngleUnit();
      NotificationRecorder recorder(source);
      // Notifications go into the same list as the policy's own events, which is what makes their
      // order relative to ApplyChanges testable. The names are plain ASCII, so narrowing them
      // character by character loses nothing.
      recorder.onNotify = [&](const CString& name) { log->events.push_back(std::string(name.begin(), name.end())); };
      log->events.clear();

      c.write(source);

      std::vector<std::string> expected;
      if (!c.flags.empty()) {
        expected.push_back("ApplyChanges");
        // Exactly one apply is expected, and it must have seen just these flags. By the time the
        // setter returns they are cleared again.
        EXPECT_EQ(log->appliedFlags, std::vector<std::vector<int>>{c.flags}) << c.name;
      }
      for (const std::wstring& name : c.notified) {
        expected.emplace_back(name.begin(), name.end());
      }
      EXPECT_EQ(log->events, expected) << c.name << ", immediate";
      EXPECT_TRUE(ChangedFlags(source).empty()) << c.name << ", immediate";
    }
  }
}

// ---- Kind keywords ----

TEST_F(PropertiesTest, ActiveTypeSetsAnglesAndKindInOneApplyWhateverTheMode) {
  // In immediate mode each setter would apply by itself, giving three applies for one keyword;
  // with the mode off there would be none. The keyword has to give a single apply with the kind
  // and both angles in either mode, and then put the mode back as it was.
  for (int mode : {0, 1}) {
    WEllipseDataSource& source = ReadSource(MakePrefs(1, 0, 0, 270000000));
    ASSERT_EQ(source.GetEllipseType(), eArc);
    source.SetImmediateMode(mode);
    NotificationRecorder recorder(source);
    // The log outlives the first pass of the loop, whose apply would otherwise be counted again in
    // the second.
    m_pLog->appliedFlags.clear();

    source.SetActiveEllipseType(L"EllipseType");

    EXPECT_EQ(m_pLog->appliedFlags, (std::vector<std::vector<int>>{{1, 3, 4}})) << "mode " << mode;
    // The angles are announced before the kind, and only once everything is set do the kind's two
    // names follow.
    EXPECT_EQ(recorder.Take(),
              (std::vector<std::wstring>{L"StartingAngle", L"EndingAngle", L"ClockwiseEnable", L"ActiveEllipseType"}))
        << "mode " << mode;
    EXPECT_EQ(source.m_bImmediateMode, mode);
    EXPECT_EQ(source.GetEllipseType(), eEllipse);
    EXPECT_DOUBLE_EQ(source.GetStartingAngle(), 90.0);
    EXPECT_DOUBLE_EQ(source.GetEndingAngle(), 90.0);
    EXPECT_TRUE(ChangedFlags(source).empty());
  }
}

TEST_F(PropertiesTest, ActiveTypeKeywords) {
  // A case names the record held, the keyword written and everything it may leave behind: kind,
  // angles in degrees, the flags of each apply, the notified names in order and the flags still
  // set.
  struct Case {
    const char* name;
    ELLIPSEPREFS held;
    const wchar_t* keyword;
    EEllipseType type;
    double start;
    double end;
    std::vector<std::vector<int>> applies;
    std::vector<std::wstring> notified;
    std::vector<int> flagsLeft;
  };
  const std::vector<std::wstring> kindNames = {L"ClockwiseEnable", L"ActiveEllipseType"};
  const std::vector<std::wstring> allNames = {L"StartingAngle", L"EndingAngle", L"ClockwiseEnable",
                                              L"ActiveEllipseType"};
  // Equal angles mean a whole ellipse whatever kind the record names, so this record holds an
  // ellipse although its first value is the one for an arc.
  const ELLIPSEPREFS ellipse90 = MakePrefs(1, 0, 90000000, 90000000);
  const ELLIPSEPREFS arc = MakePrefs(1, 0, 10000000, 20000000);
  // Angles are replaced only when they do not fit the new kind. An ellipse at 90 and 90 turned
  // into a pie gets 0 and 270, hence flags 1, 3 and 4, while an arc from 10 to 20 keeps its angles
  // and flags only the kind. Keywords must match whole and in case; anything else leaves the data
  // source as it was.
  const std::vector<Case> cases = {
      {"pie from equal angles", ellipse90, L"PieType", ePie, 0, 270, {{1, 3, 4}}, allNames, {}},
      {"arc from equal angles", ellipse90, L"ArcType", eArc, 0, 270, {{1, 3, 4}}, allNames, {}},
      {"pie keeps differing angles", arc, L"PieType", ePie, 10, 20, {{1}}, kindNames, {}},
      {"ellipse with equal angles", ellipse90, L"EllipseType", eEllipse, 90, 90, {}, {}, {}},
      {"the kind held: nothing applied", arc, L"ArcType", eArc, 10, 20, {}, {}, {}},

      {"wrong case", arc, L"arctype", eArc, 10, 20, {}, {}, {}},
      {"upper case", arc, L"PIETYPE", eArc, 10, 20, {}, {}, {}},
      {"empty", arc, L"", eArc, 10, 20, {}, {}, {}},
      {"a prefix", arc, L"Pie", eArc, 10, 20, {}, {}, {}},
      {"unknown", arc, L"SquareType", eArc, 10, 20, {}, {}, {}},
  };
  for (const Case& c : cases) {
    m_pLog = std::make_shared<PolicyLog>();
    WEllipseDataSource& source = ReadSource(c.held);
    NotificationRecorder recorder(source);

    source.SetActiveEllipseType(c.keyword);

    EXPECT_EQ(m_pLog->appliedFlags, c.applies) << c.name;
    EXPECT_EQ(recorder.Take(), c.notified) << c.name;
    EXPECT_EQ(source.m_bImmediateMode, 1) << c.name;
    EXPECT_EQ(source.GetEllipseType(), c.type) << c.name;
    EXPECT_DOUBLE_EQ(source.GetStartingAngle(), c.start) << c.name;
    EXPECT_DOUBLE_EQ(source.GetEndingAngle(), c.end) << c.name;
    EXPECT_EQ(ChangedFlags(source), c.flagsLeft) << c.name;
  }
}

TEST_F(PropertiesTest, ActiveTypeOfTheKindHeldSetsOnlyTheAnglesAndLeavesThemForLater) {
  // Only an object record holds a pie with equal angles.
  WEllipseDataSource& source = NewSource();
  // The path record is used here instead of prefs, because prefs with equal angles would read as a
  // whole ellipse.
  Install(source, m_pLog).path = test_support::MakePath(5000000, 5000000, true);
  ASSERT_EQ(source.GetEllipseType(), ePie);
  NotificationRecorder recorder(source);

  source.SetActiveEllipseType(L"PieType");

  // Equal angles do not fit a pie, so they become 0 and 270, but the kind itself does not change
  // and no apply follows, even in immediate mode. Flags 3 and 4 stay set for a later apply to pick
  // up.
  EXPECT_EQ(m_pLog->apply, 0);
  EXPECT_EQ(recorder.Take(), (std::vector<std::wstring>{L"StartingAngle", L"EndingAngle"}));
  EXPECT_DOUBLE_EQ(source.GetStartingAngle(), 0.0);
  EXPECT_DOUBLE_EQ(source.GetEndingAngle(), 270.0);
  EXPECT_EQ(ChangedFlags(source), (std::vector<int>{3, 4}));
  EXPECT_EQ(source.m_bImmediateMode, 1);
}

// The objects read disagree on the kind, so the kind shows blank; the keyword of the kind the
// first one holds is an edit of every object all the same: one apply of the kind, after which it
// shows. The angles already fit that kind and stay.
TEST_F(PropertiesTest, ActiveTypeOfTheKindHeldIsAnEditWhileTheKindShowsBlank) {
  // Each record already has the kind its keyword names, so only the blank mark can make the write
  // an edit.
  struct Case {
    const wchar_t* keyword;
    ELLIPSEPREFS prefs;
    ELLPATH object;  // the one object the apply writes, as the first one read
  };
  // The object angles are the tool angles mirrored and swapped: the object starts at 360 minus the
  // tool's ending angle and ends at 360 minus its starting angle. Tool angles 0 and 270 give an
  // object from 90 to 0, and 90 and 90 give 270 and 270. The pie flag is the opposite of what the
  // keyword asks for, so the merge has something to write.
  const Case cases[] = {
      {L"EllipseType", MakePrefs(1, 0, 90000000, 90000000), MakePath(270000000, 270000000, true)},
      {L"ArcType", MakePrefs(1, 0, 0, 270000000), MakePath(90000000, 0, true)},
      {L"PieType", MakePrefs(0, 0, 0, 270000000), MakePath(90000000, 0, false)},
  };
  for (const Case& c : cases) {
    m_pLog = std::make_shared<PolicyLog>();
    WEllipseDataSource& source = ReadSource(c.prefs);
    // Setting the mark by hand stands for a read of objects that differ in kind.
    source.GetBlankDataFlags()->SetFlag(eBlankEllipseType, 1);
    ASSERT_EQ(source.GetActiveEllipseType(), L"");
    // The apply writes the kind into the one object there is.
    static_cast<ScriptedPolicy*>(source.GetDataSourcePolicy())->onApply = [&c](WEllipseDataSource* pSource) {
      // The merge writes into the record it is given, so it works on a copy and leaves the
      // constant case table alone.
      ELLPATH r = c.object;
      pSource->MergeChangedData(r);
    };
    NotificationRecorder recorder(source);

    source.SetActiveEllipseType(c.keyword);

    EXPECT_EQ(m_pLog->apply, 1) << std::wstring(c.keyword);
    EXPECT_EQ(m_pLog->appliedFlags, (std::vector<std::vector<int>>{{eChangedEllipseType}})) << std::wstring(c.keyword);
    EXPECT_EQ(recorder.Take(), (std::vector<std::wstring>{L"ClockwiseEnable", L"ActiveEllipseType"}))
        << std::wstring(c.keyword);
    EXPECT_EQ(source.GetActiveEllipseType(), c.keyword) << std::wstring(c.keyword) << ": shown once applied";
  }
}

// A value typed into a blank field is an edit of every object even when it equals the first
// object's; the same value typed into a field that shows it is none.
TEST_F(PropertiesTest, AValueEqualToTheFirstObjectsIsAnEditOnlyWhileItsFieldShowsBlank) {
  // Each setter writes exactly what the record below holds: 0 and 270 degrees, and an arc. The
  // blank mark is then the only difference between the two runs of a case.
  struct Case {
    const char* name;
    unsigned char blank;
    std::function<void(WEllipseDataSource&)> set;
    unsigned char changed;
    const wchar_t* notified;
  };
  const Case cases[] = {
      {"starting angle", eBlankStartingAngle, [](WEllipseDataSource& s) { s.SetStartingAngle(0.0); },
       eChangedStartingAngle, L"StartingAngle"},
      {"ending angle", eBlankEndingAngle, [](WEllipseDataSource& s) { s.SetEndingAngle(270.0); }, eChangedEndingAngle,
       L"EndingAngle"},
      {"kind", eBlankEllipseType, [](WEllipseDataSource& s) { s.SetEllipseType(eArc); }, eChangedEllipseType,
       L"ActiveEllipseType"},
  };
  for (const Case& c : cases) {
    for (bool blank : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (blank ? ", blank" : ", shown"));
      m_pLog = std::make_shared<PolicyLog>();
      WEllipseDataSource& source = ReadSource(MakePrefs(1, 0, 0, 270000000));
      source.GetBlankDataFlags()->SetFlag(c.blank, blank ? 1 : 0);
      NotificationRecorder recorder(source);

      c.set(source);

      if (blank) {
        EXPECT_EQ(m_pLog->appliedFlags, (std::vector<std::vector<int>>{{c.changed}}));
        const std::vector<std::wstring> names = recorder.Take();
        // The name is searched for instead of comparing the whole list, because a kind write also
        // announces ClockwiseEnable.
        EXPECT_NE(std::find(names.begin(), names.end(), std::wstring(c.notified)), names.end());
      } else {
        EXPECT_EQ(m_pLog->apply, 0);
        EXPECT_TRUE(recorder.Take().empty());
      }
      // This holds on both paths: the apply has cleared the flag, or the flag was never set.
      EXPECT_TRUE(ChangedFlags(source).empty());
    }
  }
}

TEST_F(PropertiesTest, UnknownKeywordRestoresAModeThatWasOff) {
  WEllipseDataSource& source = NewSource();
  source.SetImmediateMode(0);
  // The call counters are reset after the mode is switched off, so that only the calls made by the
  // keyword setter count.
  hostsim::Calls().Reset();

  source.SetActiveEllipseType(L"ellipseType");

  EXPECT_EQ(source.m_bImmediateMode, 0);
  // Even an unknown keyword goes through both mode calls, one before the keyword is handled and
  // one that restores the mode. Leaving without the second would lose the caller's mode.
  EXPECT_EQ(hostsim::Calls().SetImmediateMode, 2U);
}

TEST_F(PropertiesTest, ActiveTypeReadsTheKeywordOfTheKindOrEmptyWhenBlank) {
  struct Case {
    ELLIPSEPREFS prefs;
    const wchar_t* keyword;
  };
  // The first value chooses pie (0) or arc (1), but equal angles take precedence: 0 with 5 and 5
  // reads as an ellipse, 0 with 5 and 6 as a pie.
  const Case cases[] = {
      {MakePrefs(0, 0, 5, 5), L"EllipseType"},
      {MakePrefs(1, 0, 5, 6), L"ArcType"},
      {MakePrefs(0, 0, 5, 6), L"PieType"},
  };
  for (const Case& c : cases) {
    WEllipseDataSource& source = NewSource();
    source.SetData(c.prefs, 1);
    EXPECT_EQ(source.GetActiveEllipseType(), c.keyword);
    EXPECT_EQ(source.GetEllipseTypeBlank(), 0);

    source.GetBlankDataFlags()->SetFlag(eBlankEllipseType, 1);
    EXPECT_EQ(source.GetActiveEllipseType(), L"");
    EXPECT_NE(source.GetEllipseTypeBlank(), 0);
    // One blank mark serves all three kinds, since they are one choice; the angles have marks of
    // their own and stay unblanked.
    EXPECT_NE(source.GetPieTypeBlank(), 0);
    EXPECT_NE(source.GetArcTypeBlank(), 0);
    EXPECT_EQ(source.GetStartingAngleBlank(), 0);
    EXPECT_EQ(source.GetEndingAngleBlank(), 0);
  }
}

TEST_F(PropertiesTest, AngleBlankStatesFollowTheirFlags) {
  WEllipseDataSource& source = NewSource();
  // No policy is installed, so no read can clear the marks between setting and checking them.
  source.GetBlankDataFlags()->SetFlag(eBlankStartingAngle, 1);
  EXPECT_NE(source.GetStartingAngleBlank(), 0);
  EXPECT_EQ(source.GetEndingAngleBlank(), 0);
  EXPECT_EQ(source.GetEllipseTypeBlank(), 0);

  source.GetBlankDataFlags()->ClearAllFlags();
  source.GetBlankDataFlags()->SetFlag(eBlankEndingAngle, 1);
  EXPECT_EQ(source.GetStartingAngleBlank(), 0);
  EXPECT_NE(source.GetEndingAngleBlank(), 0);
}

// ---- CopyFrom ----

TEST_F(PropertiesTest, CopyFromClampsByTheReceiversOldLimitsAndAppliesNothing) {
  WEllipseDataSource& receiver = ReadSource(MakePrefs(1, 0, 0, 90000000));
  WEllipseDataSource& other = NewSource();
  other.SetData(MakePrefs(0, 1, 0, 0), 1);
  // The other source needs its wider limits before its angles, or 500 and -500 would already be
  // clamped to 360 and -360 there and the receiver's own clamping would go untested.
  other.SetMinStartingEndingAngle(-1000.0);
  other.SetMaxStartingEndingAngle(1000.0);
  other.SetStartingAngle(500.0);
  other.SetEndingAngle(-500.0);
  other.SetEllipseType(ePie);
  NotificationRecorder recorder(receiver);

  receiver.CopyFrom(&other);

  EXPECT_EQ(receiver.GetEllipseType(), ePie);
  EXPECT_EQ(receiver.GetClockwiseChecked(), 1);
  // The receiver still has its limits of -360 and 360 when the angles arrive, so 500 becomes 360
  // and -500 becomes -360. The limits of -1000 and 1000 are copied last and do not bring the
  // original angles back.
  EXPECT_DOUBLE_EQ(receiver.GetStartingAngle(), 360.0);
  EXPECT_DOUBLE_EQ(receiver.GetEndingAngle(), -360.0);
  EXPECT_DOUBLE_EQ(receiver.GetMinStartingEndingAngle(), -1000.0);
  EXPECT_DOUBLE_EQ(receiver.GetMaxStartingEndingAngle(), 1000.0);
  EXPECT_EQ(m_pLog->apply, 0);
  EXPECT_EQ(receiver.m_bImmediateMode, 1);
  // All six values are flagged and left for a later apply, although the receiver is in immediate
  // mode and remains so.
  EXPECT_EQ(ChangedFlags(receiver), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // The order shows the copy going through kind, direction, angles and limits in turn. Both angle
  // names appear twice, first with the direction and then for the angles themselves.
  EXPECT_EQ(recorder.Take(),
            (std::vector<std::wstring>{L"ClockwiseEnable", L"ActiveEllipseType", L"ClockwiseChecked", L"StartingAngle",
                                       L"EndingAngle", L"StartingAngle", L"EndingAngle", L"MinStartingEndingAngle",
                                       L"MaxStartingEndingAngle"}));
}

TEST_F(PropertiesTest, CopyFromValidatesTheOtherFirst) {
  WEllipseDataSource& receiver = NewSource();
  WEllipseDataSource& other = NewSource();
  auto otherLog = std::make_shared<PolicyLog>();
  // The other source has not been read yet. If the copy took its values without reading first, the
  // receiver would miss the 20 and 30 degrees.
  Install(other, otherLog).prefs = MakePrefs(1, 0, 20000000, 30000000);

  receiver.CopyFrom(&other);

  EXPECT_EQ(otherLog->readFirst, 1);
  EXPECT_DOUBLE_EQ(receiver.GetStartingAngle(), 20.0);
  EXPECT_DOUBLE_EQ(receiver.GetEndingAngle(), 30.0);
}

TEST_F(PropertiesTest, CopyFromNullDoesNothing) {
  WEllipseDataSource& source = ReadSource(MakePrefs(1, 0, 0, 90000000));
  NotificationRecorder recorder(source);
  hostsim::Calls().Reset();

  source.CopyFrom(nullptr);

  EXPECT_TRUE(recorder.Take().empty());
  // Zero mode calls show that null is turned away before the copy touches the immediate mode, so
  // there is nothing to restore.
  EXPECT_EQ(hostsim::Calls().SetImmediateMode, 0U);
  EXPECT_TRUE(ChangedFlags(source).empty());
}

// ---- Enabled states and the unit ----

TEST_F(PropertiesTest, EnabledStatesWithoutADocumentAreOffAndReadNothing) {
  WEllipseDataSource& source = NewSource();
  // The policy is installed but never read, so a getter that went past the document check would
  // show up as a read in the log.
  Install(source, m_pLog);

  EXPECT_EQ(source.GetEllipseItemEnable(), 0);
  EXPECT_EQ(source.GetClockwiseEnable(), 0);
  EXPECT_EQ(m_pLog->readFirst, 0);
}

TEST_F(PropertiesTest, EnabledStatesWithADocumentReadFirst) {
  struct Case {
    ELLIPSEPREFS prefs;
    int clockwiseEnable;
  };
  // The direction can be chosen for arcs and pies only; with equal angles the figure is a whole
  // ellipse and its direction is disabled.
  const Case cases[] = {
      {MakePrefs(1, 0, 5, 5), 0},
      {MakePrefs(1, 0, 5, 6), 1},
      {MakePrefs(0, 0, 5, 6), 1},
  };
  App().NewDocument();
  for (const Case& c : cases) {
    m_pLog = std::make_shared<PolicyLog>();
    WEllipseDataSource& source = NewSource();
    Install(source, m_pLog).prefs = c.prefs;

    EXPECT_EQ(source.GetClockwiseEnable(), c.clockwiseEnable);
    EXPECT_EQ(m_pLog->readFirst, 1);
    // The first getter left the data clean. Marking it stale again makes the second getter prove
    // its own read, which raises the count from 1 to 2.
    source.SetDataDirty(1);
    EXPECT_EQ(source.GetEllipseItemEnable(), 1);
    EXPECT_EQ(m_pLog->readFirst, 2);
  }
}

TEST_F(PropertiesTest, AngleUnitIsElevenAfterARead) {
  WEllipseDataSource& source = NewSource();
  Install(source, m_pLog);

  // The unit is the same whatever record is read, yet asking for it still brings the data up to
  // date. ReadSource relies on that side effect.
  EXPECT_EQ(source.GetAngleUnit(), 11);
  EXPECT_EQ(m_pLog->readFirst, 1);
}

}  // namespace
