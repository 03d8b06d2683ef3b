// SPDX-License-Identifier: Apache-2.0
// How the shell writes values and reads numbers and UTF-8.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Text.h"

namespace shell {
namespace {

// Checks text conversion in both directions with tables of cases: values to text, text to numbers,
// degrees to whole millionths, and UTF-8 to wide strings and back. Formatting is pinned to exact
// strings here, and a later test feeds formatted doubles to the parser to show that no bits are
// lost. Parsers and the degree conversion answer with an empty optional when they refuse an input,
// whereas malformed text is converted with U+FFFD in place of the bad part. The tests share no
// state and can run in any order.
TEST(FormatValue, WritesEachTypeAsItReads) {
  const struct {
    Value value;
    const char* text;
  } cases[] = {
      {270.0, "270"},
      {-45.25, "-45.25"},
      {359.9999995, "359.9999995"},
      {0.1, "0.1"},
      // Ordinary magnitudes without an exponent; the far ends of a double with one.
      {1e6, "1000000"},
      {1e-6, "0.000001"},
      {-0.0000005, "-0.0000005"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1e+15"},
      {1e-10, "1e-10"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {11, "11"},
      {-2147483647 - 1, "-2147483648"},
      {std::wstring(L"ArcType"), "\"ArcType\""},
      {std::wstring(), "\"\""},
      {std::wstring(L"say \"hi\" \\o/"), R"("say \"hi\" \\o/")"},
      {std::wstring(L"\u00E9\u20AC\U0001F600"), "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) {
    // Strings come out quoted, with a backslash before an inner quote or backslash, so say "hi"
    // \o/ is written "say \"hi\" \\o/".
    EXPECT_EQ(FormatValue(c.value), c.text);
  }
}

TEST(FormatDouble, ReadsBackToTheSameDouble) {
  const double values[] = {0.0,
                           -0.0,
                           1.0 / 3.0,
                           359.9999995,
                           -45.25,
                           1e-300,
                           1e300,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min()};
  for (double value : values) {
    const std::optional<double> back = ParseDouble(FormatDouble(value));
    // Must be an ASSERT: it leaves the test on an empty result, before the dereference below.
    ASSERT_TRUE(back.has_value()) << FormatDouble(value);
    EXPECT_EQ(*back, value) << FormatDouble(value);
    // -0.0 == 0.0 holds, so the comparison above can't notice a lost minus sign on zero.
    EXPECT_EQ(std::signbit(*back), std::signbit(value));
  }
}

TEST(ParseNumbers, TakeTheWholeTextOrNothing) {
  EXPECT_EQ(ParseInt("42"), 42);
  EXPECT_EQ(ParseInt("-2147483648"), std::numeric_limits<std::int32_t>::min());
  // 2147483648 and -2147483649 lie one step outside the int32 range: overflow is refused, not
  // clamped or wrapped.
  for (const char* bad : {"", "+1", "1.0", "2147483648", "-2147483649", "0x10", "1 ", " 1", "one"}) {
    EXPECT_FALSE(ParseInt(bad).has_value()) << bad;
  }
  EXPECT_EQ(ParseDouble("45"), 45.0);
  EXPECT_EQ(ParseDouble("-45.25"), -45.25);
  EXPECT_EQ(ParseDouble("1e+06"), 1e6);
  EXPECT_EQ(ParseDouble(".5"), 0.5);
  // 1e999 is well formed but exceeds the largest double, so it is refused rather than read as
  // infinity.
  for (const char* bad : {"", "inf", "-inf", "nan", "infinity", "1e999", "4x", "1,5", "--1", "+1", "0x1p3"}) {
    EXPECT_FALSE(ParseDouble(bad).has_value()) << bad;
  }
}

TEST(DegreesToMillionths, RoundsHalfAwayFromZeroWithinInt32) {
  const struct {
    double degrees;
    // Empty when the rounded result doesn't fit: 2147.4836475 degrees is 2147483647.5 millionths,
    // which rounds to 2147483648, one past the maximum.
    std::optional<std::int32_t> millionths;
  } cases[] = {
      {0.0, 0},
      {90.0, 90000000},
      {359.9999995, 360000000},
      {-0.0000005, -1},
      {0.0000004, 0},
      {-45.25, -45250000},
      {2147.483647, 2147483647},
      {-2147.483648, -2147483647 - 1},
      {2147.4836475, std::nullopt},
      {-2147.4836485, std::nullopt},
      {1e300, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DegreesToMillionths(c.degrees), c.millionths) << c.degrees;
  }
}

TEST(Utf8, RoundTripsAndReplacesWhatIsMalformed) {
  // Holds characters of one, two, three and four bytes.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  // Compared with a literal first, since the round trip alone would pass if both directions erred
  // alike.
  EXPECT_EQ(Widen(text), std::wstring(L"a\u00E9\u20AC\U0001F600z"));
  EXPECT_EQ(Narrow(Widen(text)), text);
  const struct {
    const char* bytes;
    const wchar_t* wide;
  } malformed[] = {
      {"\xFF", L"\uFFFD"},
      {"a\xC3", L"a\uFFFD"},            // cut short
      {"\xC0\x80", L"\uFFFD"},          // overlong NUL
      {"\xED\xA0\x80", L"\uFFFD"},      // a surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD"},  // past U+10FFFF
      {"\xE2\x82x", L"\uFFFDx"},        // a continuation byte missing
  };
  for (const auto& c : malformed) {
    // A bad sequence yields a single U+FFFD, however many bytes it spans, and decoding resumes
    // after it: E2 82 x keeps its x.
    EXPECT_EQ(Widen(c.bytes), std::wstring(c.wide)) << c.bytes;
  }
  EXPECT_EQ(Narrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace shell
