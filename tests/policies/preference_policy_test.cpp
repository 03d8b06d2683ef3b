// SPDX-License-Identifier: Apache-2.0
// The preference policy: reading the application's ellipse defaults and writing back only the
// fields that changed, over whatever the application holds at that moment.
#include <vector>

#include <gtest/gtest.h>

#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipsePreferencePolicy.h>
#include <hostsim/Application.h>
#include <hostsim/Calls.h>

#include "support/data_source_fixture.h"

namespace {

using test_support::BlankFlags;
using test_support::ChangedFlags;
using test_support::MakePrefs;

// The tests take one of two routes. Some install a policy through ReadSource and let the data
// source drive it, while others call a local policy directly with a source that it was never
// installed on.
class PreferencePolicyTest : public test_support::HostTest {
 protected:
  /// A data source on a new preference policy, with the preferences `prefs` read once.
  WEllipseDataSource& ReadSource(const ELLIPSEPREFS& prefs) {
    // The record has to be in place before the GetAngleUnit call below, because that call triggers
    // the read.
    Preferences().SetEllipsePrefs(prefs);
    WEllipseDataSource& source = NewSource();
    m_pPolicy = WEllipsePreferencePolicy::CreatePolicy();
    source.SetDataSourcePolicy(m_pPolicy);
    // The returned unit is discarded; the getter is called only to make the source read through
    // its policy. The reset after it removes that read from the counters, so a test counts only
    // the calls it causes itself.
    source.GetAngleUnit();
    hostsim::Calls().Reset();
    return source;
  }

  static WPrefsApp0& Preferences() { return App().Preferences(); }

  // The policy most recently installed by ReadSource, null before that. The installed source holds
  // the reference, so tests use this pointer without releasing it.
  WEllipseDataSourcePolicy* m_pPolicy = nullptr;
};

TEST_F(PreferencePolicyTest, ReadLoadsTheOneRecordWithoutBlanks) {
  struct Case {
    ELLIPSEPREFS prefs;
    EEllipseType type;
  };
  // Angles are in millionths of a degree, and they are compared before the arc flag counts. Equal
  // angles give an ellipse whether bArc is 1 or 0; with unequal angles, bArc 1 gives an arc and
  // bArc 0 a pie.
  const Case cases[] = {
      {MakePrefs(1, 0, 45000000, 45000000), eEllipse},
      {MakePrefs(0, 0, 45000000, 45000000), eEllipse},
      {MakePrefs(1, 1, 10000000, 20000000), eArc},
      {MakePrefs(0, 0, -10000000, 20000000), ePie},
  };
  for (const Case& c : cases) {
    Preferences().SetEllipsePrefs(c.prefs);
    WEllipseDataSource& source = NewSource();
    // Every blank flag is raised first, so the empty list checked at the end shows that the read
    // itself cleared them.
    source.GetBlankDataFlags()->SetAllFlags();
    WEllipsePreferencePolicy policy;

    EXPECT_EQ(policy.ReadFirst(&source), 0);

    EXPECT_EQ(source.GetEllipseType(), c.type);
    EXPECT_EQ(source.GetClockwiseChecked(), c.prefs.bClockwise);
    EXPECT_EQ(test_support::StartMillionths(source), c.prefs.nStartingAngle);
    EXPECT_EQ(test_support::EndMillionths(source), c.prefs.nEndingAngle);
    EXPECT_TRUE(BlankFlags(source).empty());
  }
}

TEST_F(PreferencePolicyTest, ReadNextDoesNothing) {
  WEllipseDataSource& source = ReadSource(MakePrefs(1, 0, 10000000, 20000000));
  // The stored record now differs from the one already read, so a second load would show as a
  // starting angle of 5 instead of 10000000.
  Preferences().SetEllipsePrefs(MakePrefs(0, 1, 5, 5));
  hostsim::Calls().Reset();

  EXPECT_EQ(m_pPolicy->ReadNext(&source), 0);

  EXPECT_EQ(hostsim::Calls().GetEllipsePrefs, 0U);
  EXPECT_EQ(test_support::StartMillionths(source), 10000000);
}

TEST_F(PreferencePolicyTest, ApplyWritesOnlyTheChangedFieldsOverTheCurrentRecord) {
  struct Case {
    const char* name;
    void (*write)(WEllipseDataSource&);
    ELLIPSEPREFS expected;
  };
  // Read: an arc from 10 to 20 degrees. Then, elsewhere in the application, the preferences
  // became a clockwise arc from 30 to 40 degrees.
  const ELLIPSEPREFS elsewhere = MakePrefs(1, 1, 30000000, 40000000);
  // Each expected record is `elsewhere` with only the edited part replaced. Setting the start to
  // 45.0 gives 45000000 but keeps the end at 40000000, not the 20000000 the source had read. The
  // ellipse case keeps bArc at 1 and makes both angles 90000000, since equal angles are what marks
  // an ellipse.
  const Case cases[] = {
      {"clockwise only", [](WEllipseDataSource& s) { s.SetClockwiseChecked(0); }, MakePrefs(1, 0, 30000000, 40000000)},
      {"starting angle only", [](WEllipseDataSource& s) { s.SetStartingAngle(45.0); },
       MakePrefs(1, 1, 45000000, 40000000)},
      {"ending angle only", [](WEllipseDataSource& s) { s.SetEndingAngle(-45.0); },
       MakePrefs(1, 1, 30000000, -45000000)},
      {"pie", [](WEllipseDataSource& s) { s.SetEllipseType(ePie); }, MakePrefs(0, 1, 30000000, 40000000)},
      {"ellipse over unequal angles", [](WEllipseDataSource& s) { s.SetEllipseType(eEllipse); },
       MakePrefs(1, 1, 90000000, 90000000)},
      {"a limit: nothing of the record", [](WEllipseDataSource& s) { s.SetMaxStartingEndingAngle(90.0); }, elsewhere},
  };
  for (const Case& c : cases) {
    WEllipseDataSource& source = ReadSource(MakePrefs(1, 0, 10000000, 20000000));
    Preferences().SetEllipsePrefs(elsewhere);
    hostsim::Calls().Reset();

    // The setter applies at once in immediate mode, so this one call causes the single fetch and
    // single write counted below. The limit case also writes once, with the record unchanged.
    c.write(source);

    EXPECT_EQ(hostsim::Calls().GetEllipsePrefs, 1U) << c.name;
    EXPECT_EQ(hostsim::Calls().SetEllipsePrefs, 1U) << c.name;
    const ELLIPSEPREFS now = Preferences().GetEllipsePrefs();
    EXPECT_TRUE(test_support::SameBytes(now, c.expected))
        << c.name << ": " << now.bArc << " " << now.bClockwise << " " << now.nStartingAngle << " " << now.nEndingAngle;
    EXPECT_TRUE(ChangedFlags(source).empty()) << c.name;
  }
}

TEST_F(PreferencePolicyTest, ApplyWithPreferencesReturnsOneAndWritesTheRecord) {
  WEllipseDataSource& source = ReadSource(MakePrefs(1, 0, 10000000, 20000000));
  // With immediate mode off the setter only leaves a pending change, so the one write counted
  // below belongs to the explicit ApplyChanges.
  source.SetImmediateMode(0);
  source.SetStartingAngle(30.0);

  EXPECT_EQ(m_pPolicy->ApplyChanges(&source), 1);

  EXPECT_EQ(hostsim::Calls().SetEllipsePrefs, 1U);
  EXPECT_TRUE(test_support::SameBytes(Preferences().GetEllipsePrefs(), MakePrefs(1, 0, 30000000, 20000000)));
}

TEST_F(PreferencePolicyTest, ClockwiseOnlyApplyPassesTheOtherFieldsBackAsRead) {
  const ELLIPSEPREFS read = MakePrefs(0, 0, 10000000, 20000000);
  WEllipseDataSource& source = ReadSource(read);

  source.SetClockwiseChecked(1);

  EXPECT_TRUE(test_support::SameBytes(Preferences().GetEllipsePrefs(), MakePrefs(0, 1, 10000000, 20000000)));
  // Changing the direction must not swap the angles: the start stays 10 and the end 20, in the
  // source as in the stored record.
  EXPECT_DOUBLE_EQ(source.GetStartingAngle(), 10.0) << "no exchange for the preferences";
  EXPECT_EQ(source.GetClockwiseChecked(), 1);
}

TEST_F(PreferencePolicyTest, WithoutPreferencesNothingIsReadOrWritten) {
  WEllipseDataSource& source = NewSource();
  source.SetData(MakePrefs(0, 1, 1000000, 2000000), 1);
  // One changed flag and one blank flag are set by hand, so a read that cleared or reloaded
  // anything would be noticed.
  source.GetChangedDataFlags()->SetFlag(eChangedEndingAngle, 1);
  source.GetBlankDataFlags()->SetFlag(eBlankStartingAngle, 1);
  App().SetPreferencesAvailable(false);
  WEllipsePreferencePolicy policy;

  // The result is 0 here just as after a successful read, so only the state checks below can tell
  // the two apart. ApplyChanges likewise returns 1 although it writes nothing.
  EXPECT_EQ(policy.ReadFirst(&source), 0);
  EXPECT_EQ(source.GetEllipseType(), ePie);
  EXPECT_EQ(test_support::StartMillionths(source), 1000000);
  EXPECT_EQ(ChangedFlags(source), std::vector<int>{eChangedEndingAngle});
  EXPECT_EQ(BlankFlags(source), std::vector<int>{eBlankStartingAngle});

  EXPECT_EQ(policy.ApplyChanges(&source), 1);
  EXPECT_EQ(hostsim::Calls().GetEllipsePrefs, 0U);
  EXPECT_EQ(hostsim::Calls().SetEllipsePrefs, 0U);

  // Through the data source the change is dropped: the flags are cleared all the same.
  source.SetDataSourcePolicy(WEllipsePreferencePolicy::CreatePolicy());
  source.SetStartingAngle(45.0);
  EXPECT_TRUE(ChangedFlags(source).empty());
  // Preferences are made available again so the record can be inspected; it still holds the
  // defaults, so neither apply reached it.
  App().SetPreferencesAvailable(true);
  EXPECT_TRUE(test_support::SameBytes(Preferences().GetEllipsePrefs(), hostsim::Application::DefaultEllipsePrefs()));
}

TEST_F(PreferencePolicyTest, NullDataSourceTouchesNoPreferences) {
  WEllipsePreferencePolicy policy;

  EXPECT_EQ(policy.ReadFirst(nullptr), 0);
  EXPECT_EQ(policy.ReadNext(nullptr), 0);
  EXPECT_EQ(policy.ApplyChanges(nullptr), 1);
  // A count of zero here means the null source is rejected before the application is even asked
  // for its preferences.
  EXPECT_EQ(hostsim::Calls().GetAppPreferences, 0U);
  EXPECT_EQ(hostsim::Calls().GetEllipsePrefs, 0U);
}

}  // namespace
