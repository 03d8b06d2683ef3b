// SPDX-License-Identifier: Apache-2.0
// The preferences file: its JSON, a corrupt file kept aside, and atomic writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "PrefsStore.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// Checks the preferences store from two sides: PrefsToJson and PrefsFromJson on plain strings, and
// LoadPrefs, SavePrefs and UpdatePrefs on real files. The file tests plant bytes with Write, call
// the store, then look both at what it returned and, through Read and Listing, at what is left on
// disk, so a stray temporary file or a changed original shows up. These defaults are the shared
// fallback: a field absent from the JSON, or a load that finds no usable file, takes its value
// from here. The path tests at the end pass the variables' values as arguments, so the process
// environment plays no part.
constexpr ELLIPSEPREFS kDefaults{1, 0, 0, 270000000};

// Argument-dependent lookup does not reach into this unnamed namespace, so gtest's own templates
// cannot find this operator. That is why the tests write EXPECT_TRUE(a == b), and why optionals
// are unwrapped before they are compared.
bool operator==(const ELLIPSEPREFS& a, const ELLIPSEPREFS& b) {
  return a.bArc == b.bArc && a.bClockwise == b.bClockwise && a.nStartingAngle == b.nStartingAngle &&
         a.nEndingAngle == b.nEndingAngle;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Where absence
// matters, the tests ask fs::exists or Listing instead.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// bytes are in the file before the store is called.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order. Sorted, the list can be compared whole, which also
  // proves that nothing else is in the folder.
  std::sort(names.begin(), names.end());
  return names;
}

// Gtest builds a new fixture for each test, so each one starts with an empty folder of its own.
class PrefsFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "prefs-test-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so it needs the writable buffer. m_Dir is set only
    // after it succeeds; until then it is empty and TearDown has nothing to remove.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_Dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_Dir); }

  fs::path m_Dir;
};

TEST(PrefsJson, WritesTheFourFieldsInOrder) {
  EXPECT_EQ(PrefsToJson(kDefaults), "{\"arc\":1,\"clockwise\":0,\"start\":0,\"end\":270000000}\n");
  // Values no bar would use, with both 32-bit limits among them: conversion checks only that a
  // field fits, and odd values come back unchanged. The smallest is written as a subtraction
  // because 2147483648 alone does not fit a 32-bit int.
  const ELLIPSEPREFS odd{-1, 2147483647, -2147483647 - 1, 5};
  std::string why;
  const std::optional<ELLIPSEPREFS> back = PrefsFromJson(PrefsToJson(odd), kDefaults, &why);
  ASSERT_TRUE(back.has_value()) << why;
  EXPECT_TRUE(*back == odd);
}

TEST(PrefsJson, ReadsWhatItCanAndRefusesTheRest) {
  using namespace std::string_literals;
  // An empty `prefs` marks text that must be refused, and only then is `why` compared. Absent
  // fields come from the defaults, so {"end":6} gives 1, 0, 0, 6. Byte positions count from one:
  // {"arc":0} is nine bytes, so a NUL right after it is byte 10. Those rows need the s suffix,
  // since a plain literal would be cut at its first NUL.
  const struct {
    std::string text;
    std::optional<ELLIPSEPREFS> prefs;
    const char* why;
  } cases[] = {
      {R"({"arc":0,"clockwise":1,"start":5,"end":6})", ELLIPSEPREFS{0, 1, 5, 6}, ""},
      {R"({"end":6})", ELLIPSEPREFS{1, 0, 0, 6}, ""},
      {R"({})", kDefaults, ""},
      {R"({"arc":0,"colour":"red"})", ELLIPSEPREFS{0, 0, 0, 270000000}, ""},
      {R"({"start":-2147483648,"end":2147483647})", ELLIPSEPREFS{1, 0, -2147483647 - 1, 2147483647}, ""},
      {"", std::nullopt, "not valid JSON"},
      {R"({"arc":1,)", std::nullopt, "not valid JSON"},
      {R"([1,0,0,270000000])", std::nullopt, "not a JSON object"},
      {R"("arc")", std::nullopt, "not a JSON object"},
      {R"({"arc":"1"})", std::nullopt, "\"arc\" is not a 32-bit integer"},
      {R"({"clockwise":true})", std::nullopt, "\"clockwise\" is not a 32-bit integer"},
      {R"({"start":1.5})", std::nullopt, "\"start\" is not a 32-bit integer"},
      {R"({"end":2147483648})", std::nullopt, "\"end\" is not a 32-bit integer"},
      {R"({"end":-2147483649})", std::nullopt, "\"end\" is not a 32-bit integer"},
      {R"({"end":null})", std::nullopt, "\"end\" is not a 32-bit integer"},
      {"{\"arc\":0}\n\t ", ELLIPSEPREFS{0, 0, 0, 270000000}, ""},
      {R"({"arc":0} {"arc":1})", std::nullopt, "not valid JSON"},
      {R"({"arc":0}x)", std::nullopt, "not valid JSON"},
      {"{\"arc\":0}\0"s, std::nullopt, "a NUL byte at byte 10"},
      {"{\"arc\":0}\0{\"arc\":1}"s, std::nullopt, "a NUL byte at byte 10"},
      {"{\"arc\":0,\"note\":\"a\0b\"}"s, std::nullopt, "a NUL byte at byte 19"},
  };
  for (const auto& c : cases) {
    std::string why;
    const std::optional<ELLIPSEPREFS> prefs = PrefsFromJson(c.text, kDefaults, &why);
    // Must stop the test on a mismatch, because the comparison below dereferences both optionals.
    ASSERT_EQ(prefs.has_value(), c.prefs.has_value()) << c.text;
    if (prefs) {
      EXPECT_TRUE(*prefs == *c.prefs) << c.text;
    } else {
      EXPECT_EQ(why, c.why) << c.text;
    }
  }
}

TEST_F(PrefsFiles, MissingFileGivesTheDefaultsAndCreatesNothing) {
  const PrefsLoad load = LoadPrefs(m_Dir / "prefs.json", kDefaults);
  EXPECT_EQ(load.origin, PrefsLoad::Origin::kMissing);
  EXPECT_TRUE(load.prefs == kDefaults);
  // A missing file is no error, so there is nothing to tell the user.
  EXPECT_TRUE(load.message.empty());
  EXPECT_TRUE(Listing(m_Dir).empty());
}

TEST_F(PrefsFiles, SavedPrefsLoadBack) {
  const fs::path path = m_Dir / "prefs.json";
  const ELLIPSEPREFS prefs{0, 1, 45000000, 90000000};
  // An empty result means success; otherwise it holds the text of the problem.
  ASSERT_EQ(SavePrefs(path, prefs), std::nullopt);
  EXPECT_EQ(Read(path), PrefsToJson(prefs));
  // Nothing of the temporary file is left beside it.
  EXPECT_EQ(Listing(path.parent_path()), std::vector<std::string>{"prefs.json"});
  const PrefsLoad load = LoadPrefs(path, kDefaults);
  EXPECT_EQ(load.origin, PrefsLoad::Origin::kFile);
  EXPECT_TRUE(load.prefs == prefs);
}

TEST_F(PrefsFiles, SaveReplacesTheOldFileWhole) {
  const fs::path path = m_Dir / "prefs.json";
  // Valid JSON far longer than the 50 bytes that replace it, so any remainder of the old content
  // would show in the comparison.
  Write(path, std::string(4096, ' ') + R"({"arc":0})");
  ASSERT_EQ(SavePrefs(path, kDefaults), std::nullopt);
  EXPECT_EQ(Read(path), PrefsToJson(kDefaults));
  EXPECT_EQ(Listing(m_Dir), std::vector<std::string>{"prefs.json"});
}

TEST_F(PrefsFiles, SaveSaysWhyItFailed) {
  // A regular file where the folder should be.
  Write(m_Dir / "blocker", "x");
  // A path that runs through a regular file fails even for root, whom permission bits would not
  // stop.
  const std::optional<std::string> problem = SavePrefs(m_Dir / "blocker" / "prefs.json", kDefaults);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("blocker"), std::string::npos) << *problem;
  EXPECT_EQ(Read(m_Dir / "blocker"), "x");
}

TEST_F(PrefsFiles, CorruptFileIsKeptAsideNeverOverwritingAnEarlierOne) {
  const fs::path path = m_Dir / "prefs.json";
  const auto when = std::chrono::system_clock::from_time_t(1700000000);  // 2023-11-14 22:13:20 UTC

  Write(path, "{not json");
  // Passing the time in makes the kept file's name predictable.
  const PrefsLoad first = LoadPrefs(path, kDefaults, when);
  EXPECT_EQ(first.origin, PrefsLoad::Origin::kCorrupt);
  EXPECT_TRUE(first.prefs == kDefaults);
  EXPECT_EQ(first.keptAs, m_Dir / "prefs.json.corrupt-20231114T221320Z");
  EXPECT_NE(first.message.find("not valid JSON"), std::string::npos) << first.message;
  EXPECT_NE(first.message.find(first.keptAs.string()), std::string::npos) << first.message;
  // The bad file was moved, not copied, which leaves the name free for the next one.
  EXPECT_FALSE(fs::exists(path));

  // A second bad file in the same second takes the next free name.
  Write(path, "[]");
  // Valid JSON that is not an object counts as corrupt too.
  const PrefsLoad second = LoadPrefs(path, kDefaults, when);
  EXPECT_EQ(second.origin, PrefsLoad::Origin::kCorrupt);
  EXPECT_EQ(second.keptAs, m_Dir / "prefs.json.corrupt-20231114T221320Z-2");
  EXPECT_EQ(Read(first.keptAs), "{not json");
  EXPECT_EQ(Read(second.keptAs), "[]");
}

TEST_F(PrefsFiles, SaveCreatesNoFolder) {
  const fs::path path = m_Dir / "deeper" / "prefs.json";
  const std::optional<std::string> problem = SavePrefs(path, kDefaults);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("deeper"), std::string::npos) << *problem;
  EXPECT_TRUE(Listing(m_Dir).empty());
  // A missing folder is told apart from a missing file: the file alone gives kMissing, as tested
  // above.
  EXPECT_EQ(LoadPrefs(path, kDefaults).origin, PrefsLoad::Origin::kRefused);
}

TEST_F(PrefsFiles, ASymbolicLinkIsFollowedAndKept) {
  const fs::path target = m_Dir / "kept" / "real.json";
  fs::create_directory(target.parent_path());
  Write(target, PrefsToJson(ELLIPSEPREFS{0, 1, 5, 6}));
  const fs::path link = m_Dir / "prefs.json";
  fs::create_symlink(target, link);
  const PrefsLoad load = LoadPrefs(link, kDefaults);
  EXPECT_EQ(load.origin, PrefsLoad::Origin::kFile);
  EXPECT_TRUE(load.prefs == (ELLIPSEPREFS{0, 1, 5, 6}));
  EXPECT_EQ(load.target, target);
  // Renaming a new file over the link itself would turn it into a regular file and leave the
  // target stale; the next two checks would catch either.
  ASSERT_EQ(SavePrefs(link, kDefaults), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(target), PrefsToJson(kDefaults));
  // The temporary file went in the target's folder and is gone.
  EXPECT_EQ(Listing(target.parent_path()), std::vector<std::string>{"real.json"});
}

TEST_F(PrefsFiles, ValuesTheBarCannotShowAreReported) {
  const fs::path path = m_Dir / "prefs.json";
  Write(path, R"({"arc":2,"clockwise":-1,"start":360000001,"end":-360000000})");
  const PrefsLoad load = LoadPrefs(path, kDefaults);
  EXPECT_EQ(load.origin, PrefsLoad::Origin::kFile);
  // Four odd values but three warnings: an end of -360000000, exactly one turn backwards, is
  // accepted, while a start of 360000001 is just past a turn. Warnings follow field order and do
  // not stop the values from loading. The size is asserted first because the lines below index the
  // list.
  ASSERT_EQ(load.warnings.size(), 3U);
  EXPECT_NE(load.warnings[0].find("\"arc\" is 2"), std::string::npos) << load.warnings[0];
  EXPECT_NE(load.warnings[1].find("\"clockwise\" is -1"), std::string::npos) << load.warnings[1];
  EXPECT_NE(load.warnings[2].find("\"start\" is 360000001"), std::string::npos) << load.warnings[2];
}

TEST_F(PrefsFiles, AFileTooLargeIsNotReadWhole) {
  const fs::path path = m_Dir / "prefs.json";
  // Trailing spaces are valid after the object, so only the size, nine bytes over the limit, can
  // make this file corrupt.
  Write(path, "{\"arc\":0}" + std::string(kMaxPrefsBytes, ' '));
  const PrefsLoad load = LoadPrefs(path, kDefaults);
  EXPECT_EQ(load.origin, PrefsLoad::Origin::kCorrupt);
  EXPECT_NE(load.message.find("larger than 64 KiB"), std::string::npos) << load.message;
}

// Two writers that each change their own field: under the lock and with the reread, neither
// change undoes the other.
TEST_F(PrefsFiles, AnUpdateKeepsWhatAnotherWriterChanged) {
  const fs::path path = m_Dir / "prefs.json";
  ASSERT_EQ(SavePrefs(path, kDefaults), std::nullopt);
  ELLIPSEPREFS mine = kDefaults;
  // Another shell makes the default a pie meanwhile.
  ASSERT_EQ(SavePrefs(path, ELLIPSEPREFS{0, 0, 0, 270000000}), std::nullopt);
  ELLIPSEPREFS changed = mine;
  changed.nStartingAngle = 45000000;
  // The difference between the two structs says which fields to write. Only the start differs (0
  // to 45000000), so it is set, while `mine` still holding the old arc of 1 does not undo the 0
  // now in the file.
  const PrefsUpdate update = UpdatePrefs(path, mine, changed);
  ASSERT_TRUE(update.written.has_value()) << update.error;
  EXPECT_TRUE(*update.written == (ELLIPSEPREFS{0, 0, 45000000, 270000000}));
  EXPECT_EQ(Read(path), PrefsToJson(*update.written));
}

// Keys the shell does not know, a newer version's settings say, are written back as they were, in
// their places; only the four fields change.
TEST_F(PrefsFiles, AnUpdateKeepsTheKeysItDoesNotKnow) {
  const fs::path path = m_Dir / "prefs.json";
  Write(path,
        R"({"theme":{"dark":true,"names":["a","b"]},"arc":1,"clockwise":0,"start":0,"end":270000000,"zoom":1.5})");
  ELLIPSEPREFS changed = kDefaults;
  changed.nStartingAngle = 45000000;
  const PrefsUpdate update = UpdatePrefs(path, kDefaults, changed);
  ASSERT_TRUE(update.written.has_value()) << update.error;
  // Comparing the whole text checks the order of the keys as well as their values. The newline at
  // the end is the store's own; the input had none.
  EXPECT_EQ(Read(path),
            "{\"theme\":{\"dark\":true,\"names\":[\"a\",\"b\"]},\"arc\":1,\"clockwise\":0,\"start\":45000000,\"end\":"
            "270000000,\"zoom\":1.5}\n");
}

TEST_F(PrefsFiles, AnUpdateLeavesAFileTurnedCorruptAlone) {
  const fs::path path = m_Dir / "prefs.json";
  Write(path, "{oops");
  ELLIPSEPREFS changed = kDefaults;
  changed.bArc = 0;
  const PrefsUpdate update = UpdatePrefs(path, kDefaults, changed);
  // Unlike LoadPrefs, an update does not move a corrupt file aside: it reports the problem and
  // leaves the bytes under the same name.
  EXPECT_FALSE(update.written.has_value());
  EXPECT_NE(update.error.find("no longer a preferences file"), std::string::npos) << update.error;
  EXPECT_EQ(Read(path), "{oops");
}

TEST(DefaultPrefsPath, FollowsTheXdgRules) {
  // An absolute XDG value wins. Empty, relative and unset all fall back to .config under the home
  // folder, and an empty home counts as none.
  const struct {
    const char* xdg;
    const char* home;
    std::optional<fs::path> path;
  } cases[] = {
      {"/x/config", "/home/u", fs::path("/x/config/ellipse-shell/prefs.json")},
      {"", "/home/u", fs::path("/home/u/.config/ellipse-shell/prefs.json")},
      {"relative/config", "/home/u", fs::path("/home/u/.config/ellipse-shell/prefs.json")},
      {nullptr, "/home/u", fs::path("/home/u/.config/ellipse-shell/prefs.json")},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultPrefsPath(c.xdg, c.home), c.path) << (c.xdg ? c.xdg : "(unset)");
  }
}

// When there is no default path, the warning says what is wrong with each variable.
TEST(DefaultPrefsPath, WhyThereIsNoneNamesBothVariables) {
  const struct {
    const char* xdg;
    const char* home;
    const char* why;
  } cases[] = {
      {nullptr, nullptr, "XDG_CONFIG_HOME is not set; HOME is not set"},
      {"", "", "XDG_CONFIG_HOME is empty; HOME is empty"},
      {"relative/config", nullptr,
       "XDG_CONFIG_HOME is the relative path relative/config, which the XDG rules ignore; HOME is not set"},
  };
  for (const auto& c : cases) {
    // The explanation is defined for the case without a default path, so each row first proves
    // that it is one.
    ASSERT_EQ(DefaultPrefsPath(c.xdg, c.home), std::nullopt);
    EXPECT_EQ(NoDefaultPrefsPath(c.xdg, c.home), c.why);
  }
}

}  // namespace
}  // namespace shell
