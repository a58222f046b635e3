#include "sky/angle_text.h"

#include <gtest/gtest.h>

#include "support/comma_locale.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();

double hoursToRad(double h) { return h * kPi / 12; }
double degToRad(double d) { return d * kPi / 180; }

// ---------------------------------------------------------------- parseNumber

TEST(ParseNumber, AcceptsTheGrammarWithCorrectRounding) {
  struct Case {
    const char* name;
    std::string text;
    double expected;
  };
  const Case cases[] = {
      {"plain", "42", 42},
      {"leading space", " 7", 7},
      {"many leading spaces", "   12", 12},
      {"plus sign", "+2.5", 2.5},
      {"minus sign", "-2.5", -2.5},
      {"exponent", "1e2", 100},
      {"exponent with sign", "2.5E-3", 0.0025},
      {"exponent plus", "3E+2", 300},
      {"lone point", ".", 0},
      {"fraction only", ".5", 0.5},
      {"point without fraction", "5.", 5},
      {"point before exponent", "1.e1", 10},
      {"tenth", "0.1", 0.1},
      {"leading zeros", "000123.2500", 123.25},
      {"2^53 + 1 ties to even", "9007199254740993", 9007199254740992.0},
      {"exact half between 1 and its successor ties to even",
       "1.00000000000000011102230246251565404236316680908203125", 1.0},
      {"just above that half rounds up", "1.00000000000000011102230246251565404236316680908203126",
       1.0000000000000002},
      {"smallest normal", "2.2250738585072014e-308", 2.2250738585072014e-308},
      {"subnormal", "4.9406564584124654e-324", 4.9406564584124654e-324},
      {"overflow is infinity", "1e400", kInf},
      {"negative overflow", "-1e400", -kInf},
      {"huge exponent", "1e99999999999999999999", kInf},
      {"underflow is zero", "1e-400", 0},
      {"zero with huge exponent", "0e999999", 0},
      {"small mantissa, large exponent", "0.0000000001e310", 1e300},
  };
  for (const Case& c : cases) {
    double viaTry = -1;
    EXPECT_EQ(parseNumber(c.text), c.expected) << c.name;
    EXPECT_TRUE(tryParseNumber(c.text, &viaTry)) << c.name;
    EXPECT_EQ(viaTry, c.expected) << c.name;
  }
}

TEST(ParseNumber, MinusZeroStaysNegative) {
  EXPECT_TRUE(std::signbit(parseNumber("-0")));
  EXPECT_TRUE(std::signbit(parseNumber("-.")));
  EXPECT_FALSE(std::signbit(parseNumber("0")));
}

TEST(ParseNumber, RejectsWithTheWholeTextInTheMessage) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"decimal comma", "12,5"},
      {"trailing space", "7 "},
      {"empty", ""},
      {"spaces only", "   "},
      {"lone minus", "-"},
      {"lone plus", "+"},
      {"tab is not a blank", "\t7"},
      {"space after sign", "- 7"},
      {"two signs", "+-7"},
      {"exponent without digits", "1e"},
      {"exponent sign without digits", "1e-"},
      {"two points", "1.2.3"},
      {"hexadecimal", "0x10"},
      {"not a number", "nan"},
      {"infinity word", "inf"},
      {"letters", "abc"},
      {"colon", "12:30"},
  };
  for (const Case& c : cases) {
    double untouched = 99;
    EXPECT_FALSE(tryParseNumber(c.text, &untouched)) << c.name;
    try {
      parseNumber(c.text);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const IllegalTextError& e) {
      EXPECT_EQ(std::string(e.what()), c.text + " contains illegal character(s)!") << c.name;
    }
  }
}

TEST(ParseNumber, RejectsAnEmbeddedNul) {
  double untouched = 99;
  EXPECT_FALSE(tryParseNumber(std::string("7\0", 2), &untouched));
  EXPECT_THROW(parseNumber(std::string("7\0", 2)), IllegalTextError);
}

TEST(ParseNumber, EmptyTextMessageStartsWithTheSpaceOfTheLiteral) {
  try {
    parseNumber("");
    FAIL() << "no error";
  } catch (const IllegalTextError& e) {
    EXPECT_STREQ(e.what(), " contains illegal character(s)!");
  }
}

// ----------------------------------------------------------------- parseAngle

TEST(ParseAngle, ReadsNumbersAndUnitsWithMinutes) {
  struct Case {
    const char* name;
    const char* text;
    double expected;
    bool negativeZero;
  };
  const Case cases[] = {
      {"hint form with minutes", "23:30.0", 23.5, false},
      {"hint form decimal", "23.500", 23.5, false},
      {"declination hint", "89:30.0", 89.5, false},
      {"space before minutes", "+89: 16", 89 + 16.0 / 60, false},
      {"minus zero units", "-0:30", -0.5, false},
      {"negative", "-5:30", -5.5, false},
      {"minus on the minutes subtracts", "5:-30", 5.5, false},
      {"edit box text of minus zero", "-0: 00", 0, true},
      {"edit box text below zero", "-0: 36", -0.6, false},
      {"edit box right ascension", " 2: 32.0", 2 + 32.0 / 60, false},
      {"no minutes at all", "12", 12, false},
      {"minutes with exponent", "1:3e1", 1.5, false},
  };
  for (const Case& c : cases) {
    const double v = parseAngle(c.text);
    EXPECT_EQ(v, c.expected) << c.name;
    EXPECT_EQ(std::signbit(v), c.negativeZero || c.expected < 0) << c.name;
  }
}

// The seconds forms read back to their last digit: 0.01 s of time, 0.1".
TEST(ParseAngle, ReadsTheSecondsFormsBack) {
  for (double hours : {0.0, 0.4715694, 10.5048250, 23.9999}) {
    const std::string text = raToSecondsText(hours * std::numbers::pi / 12, ':');
    EXPECT_NEAR(parseAngle(text), hours, 0.0051 / 3600) << text;
  }
  for (double degrees : {-89.99, -24.2622778, -0.5, 0.0, 41.2623889, 90.0}) {
    const std::string text = decToSecondsText(degrees * std::numbers::pi / 180, ':');
    EXPECT_NEAR(parseAngle(text), degrees, 0.051 / 3600) << text;
  }
  EXPECT_EQ(parseAngle("-0: 30  36"), -(30 + 36 / 60.0) / 60);
}

TEST(ParseAngle, ErrorNamesOnlyThePartThatFailed) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"empty minutes", "12:", " contains illegal character(s)!"},
      {"second colon belongs to the minutes", "1:2:3", "2:3 contains illegal character(s)!"},
      {"bad minutes", "12:3x", "3x contains illegal character(s)!"},
      {"bad units", "x:30", "x contains illegal character(s)!"},
      {"units are read first", "a:b", "a contains illegal character(s)!"},
      {"empty units", ":30", " contains illegal character(s)!"},
      {"no colon names the whole text", "12,5", "12,5 contains illegal character(s)!"},
      {"trailing space after minutes", "12:30 ", "30  contains illegal character(s)!"},
  };
  for (const Case& c : cases) {
    try {
      parseAngle(c.text);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const IllegalTextError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

// --------------------------------------------------------------- parseInteger

TEST(ParseInteger, ReadsSignedDecimalsInThe32BitRange) {
  struct Case {
    const char* name;
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"plain", "42", 42},
      {"blanks around", "  -7  ", -7},
      {"tab around", "\t5\t", 5},
      {"plus", "+3", 3},
      {"leading zeros", "007", 7},
      {"largest", "2147483647", 2147483647},
      {"smallest", "-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(parseInteger(c.text), c.expected) << c.name;
}

TEST(ParseInteger, RejectsWithTheTextInQuotes) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"blanks only", "   "},
      {"lone sign", "-"},
      {"one above the range", "2147483648"},
      {"one below the range", "-2147483649"},
      {"far out of range", "99999999999999999999999"},
      {"fraction", "1.5"},
      {"exponent", "1e3"},
      {"trailing letter", "12a"},
      {"two signs", "+-1"},
      {"space after sign", "- 1"},
      {"inner space", "1 2"},
  };
  for (const Case& c : cases) {
    try {
      parseInteger(c.text);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const IntegerTextError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("'") + c.text + "' is not a valid integer value")
          << c.name;
    }
  }
}

// ------------------------------------------------------------------ twoDigits

TEST(TwoDigits, PadsOnlySingleCharacterTexts) {
  struct Case {
    const char* name;
    int value;
    const char* expected;
  };
  const Case cases[] = {
      {"zero", 0, "00"},
      {"seven", 7, "07"},
      {"ten", 10, "10"},
      {"hundred", 100, "100"},
      {"minus five", -5, "-5"},
      {"minus twelve", -12, "-12"},
      {"smallest int", -2147483647 - 1, "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(twoDigits(c.value), c.expected) << c.name;
}

// ----------------------------------------------------------- display routines

using Display = std::string (*)(double, char);

TEST(AngleDisplay, WritesEachFormAsDocumented) {
  struct Case {
    const char* name;
    Display routine;
    double radians;
    char sep;
    const char* expected;
  };
  const double nearly24h = hoursToRad(24 - 0.04 / 60);            // 0.04 min below 24 h
  const double nearly24hSeconds = hoursToRad(24 - 0.004 / 3600);  // 0.004 s below 24 h
  const Case cases[] = {
      {"ra minutes 2h32m", raToMinutesText, hoursToRad(2 + 32.0 / 60), ':', " 2: 32.0"},
      {"ra minutes 12h34m56.8s", raToMinutesText, hoursToRad(12 + 34.0 / 60 + 56.8 / 3600), ':',
       "12: 34.9"},
      {"ra minutes zero", raToMinutesText, 0, ':', " 0: 00.0"},
      {"ra minutes no wrap below 24h", raToMinutesText, nearly24h, ':', "24: 00.0"},
      {"ra minutes rounds into the next minute", raToMinutesText, hoursToRad(1 + 0.96 / 60), ':',
       " 1: 01.0"},
      {"ra minutes stays below the half", raToMinutesText, hoursToRad(1 + 0.94 / 60), ':',
       " 1: 00.9"},
      {"ra minutes hours cut to two characters", raToMinutesText, hoursToRad(123), ':', "12: 00.0"},
      {"ra minutes other separator", raToMinutesText, hoursToRad(5.5), 'h', " 5h 30.0"},
      {"dec minutes +89d16m", decToMinutesText, degToRad(89 + 16.0 / 60), ':', "+89: 16"},
      {"dec minutes -5d30m", decToMinutesText, degToRad(-5.5), ':', "-5: 30"},
      {"dec minutes -0.3 arcmin", decToMinutesText, degToRad(-0.3 / 60), ':', "-0: 00"},
      {"dec minutes zero", decToMinutesText, 0.0, ':', "+0: 00"},
      {"dec minutes negative zero", decToMinutesText, -0.0, ':', "+0: 00"},
      {"dec minutes rounds into the next degree", decToMinutesText, degToRad(10 + 59.6 / 60), ':',
       "+11: 00"},
      {"dec minutes south pole", decToMinutesText, degToRad(-90), ':', "-90: 00"},
      {"dec minutes degrees cut to seven characters", decToMinutesText, degToRad(12345678), ':',
       "+1234567: 00"},
      {"ra seconds 2h32m1.23s", raToSecondsText, hoursToRad(2 + 32.0 / 60 + 1.23 / 3600), ':',
       " 2: 32  01.23"},
      {"ra seconds no wrap below 24h", raToSecondsText, nearly24hSeconds, ':', "24: 00  00.00"},
      {"ra seconds zero", raToSecondsText, 0, ':', " 0: 00  00.00"},
      {"dec seconds +89d16m with d", decToSecondsText, degToRad(89 + 16.0 / 60), 'd',
       "+89d 16  00.0"},
      {"dec seconds -5d30m with d", decToSecondsText, degToRad(-5.5), 'd', "- 5d 30  00.0"},
      {"dec seconds zero with d", decToSecondsText, 0.0, 'd', "+ 0d 00  00.0"},
      {"dec seconds rounds into the next minute", decToSecondsText, degToRad(10 + 59.96 / 3600),
       'd', "+10d 01  00.0"},
      {"dec seconds degrees cut to five characters", decToSecondsText, degToRad(123456), 'd',
       "+12345d 00  00.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.routine(c.radians, c.sep), c.expected) << c.name;
}

TEST(AngleDisplay, NonFiniteAnglesGiveATextAndNoFault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Display routines[] = {raToMinutesText, decToMinutesText, raToSecondsText, decToSecondsText};
  for (Display r : routines) {
    EXPECT_FALSE(r(nan, ':').empty());
    EXPECT_FALSE(r(kInf, ':').empty());
    EXPECT_FALSE(r(-kInf, ':').empty());
    EXPECT_FALSE(r(1e300, ':').empty());
  }
}

// Text to angle and back: the minutes forms read back to the nearest tenth of
// a minute of time and to the nearest arc minute, so the error is at most half
// that unit (plus the rounding of the doubles).
TEST(AngleDisplay, MinutesFormsReadBackToTheirPrecision) {
  constexpr double kSlack = 1e-9;
  int checked = 0;
  for (double minutes = 0; minutes < 24 * 60; minutes += 0.0371) {
    const std::string text = raToMinutesText(hoursToRad(minutes / 60), ':');
    const double back = parseAngle(text) * 60;
    ASSERT_LE(std::fabs(back - minutes), 0.05 + kSlack) << text << " from " << minutes << " min";
    ++checked;
  }
  for (double arcmin = -90 * 60; arcmin <= 90 * 60; arcmin += 0.713) {
    const std::string text = decToMinutesText(degToRad(arcmin / 60), ':');
    const double back = parseAngle(text) * 60;
    ASSERT_LE(std::fabs(back - arcmin), 0.5 + kSlack) << text << " from " << arcmin << "'";
    ++checked;
  }
  EXPECT_GT(checked, 50000);
}

// The seconds forms against integer arithmetic: an angle 0.3 of a last-digit
// unit above or 0.4 below a whole count k must show k.
TEST(AngleDisplay, SecondsFormsShowTheNearestLastDigit) {
  for (long k = 0; k < 24L * 360000; k += 7919) {
    const std::string want = (k / 360000 < 10 ? " " : "") + std::to_string(k / 360000) + ": " +
                             twoDigits(int(k / 6000 % 60)) + "  " + twoDigits(int(k / 100 % 60)) +
                             "." + twoDigits(int(k % 100));
    for (double nudge : {0.3, -0.4}) {
      if (k == 0 && nudge < 0) continue;
      const double ra = hoursToRad((k + nudge) / 360000);
      ASSERT_EQ(raToSecondsText(ra, ':'), want) << k << " centiseconds " << nudge;
    }
  }
  for (long k = -90L * 36000; k <= 90L * 36000; k += 4999) {
    const long a = k < 0 ? -k : k;
    const std::string degrees = std::to_string(a / 36000);
    const std::string want = std::string(k < 0 ? "-" : "+") + (degrees.size() == 1 ? " " : "") +
                             degrees + "d " + twoDigits(int(a / 600 % 60)) + "  " +
                             twoDigits(int(a / 10 % 60)) + "." + std::to_string(a % 10);
    for (double nudge : {0.3, -0.4}) {
      if (a == 0 && nudge < 0) continue;
      const double dec = degToRad((k < 0 ? -(a + nudge) : a + nudge) / 36000);
      ASSERT_EQ(decToSecondsText(dec, 'd'), want) << k << " tenths of arcsec " << nudge;
    }
  }
}

// ------------------------------------------------------------------ fixedText

TEST(FixedText, RoundsTheExactValueHalfAwayFromZero) {
  struct Case {
    const char* name;
    double value;
    int width;
    int decimals;
    const char* expected;
  };
  const Case cases[] = {
      {"pixel readout", 250.5, 3, 3, "250.500"},
      {"one", 1, 3, 3, "1.000"},
      {"tiny negative keeps its sign", -0.0001, 3, 3, "-0.000"},
      {"negative zero", -0.0, 0, 2, "-0.00"},
      {"positive zero", 0.0, 0, 1, "0.0"},
      {"exact half rounds away from zero", 0.125, 0, 2, "0.13"},
      {"negative exact half", -0.125, 0, 2, "-0.13"},
      {"binary value below the written half", 2.675, 0, 2, "2.67"},
      {"binary value above the written half", 0.0005, 0, 3, "0.001"},
      {"nines below a written half", 99.9995, 0, 3, "99.999"},
      {"nines above a written half", 0.9995, 0, 3, "1.000"},
      {"carry into a new digit", 9.9996, 0, 3, "10.000"},
      {"padded to width", 1.5, 8, 2, "    1.50"},
      {"longer than width", 12345.678, 3, 1, "12345.7"},
      {"payload degrees", -90, 0, 6, "-90.000000"},
      {"payload hours", 23.999999999, 0, 6, "24.000000"},
      {"large value, all digits", 1e20, 0, 1, "100000000000000000000.0"},
      {"more decimals than a double holds", 0.5, 0, 20, "0.50000000000000000000"},
      {"infinity", -kInf, 6, 2, "  -inf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fixedText(c.value, c.width, c.decimals), c.expected) << c.name;
}

// ------------------------------------------------------------- comma locale

// Qt sets the C library's locale from the environment; the texts must not
// follow it.
using test::CommaLocale;

TEST_F(CommaLocale, ParsingAndPrintingKeepThePoint) {
  EXPECT_EQ(parseNumber("12.5"), 12.5);
  EXPECT_EQ(parseNumber("2.5E-3"), 0.0025);
  EXPECT_EQ(parseAngle("23:30.0"), 23.5);
  EXPECT_THROW(parseNumber("12,5"), IllegalTextError);
  EXPECT_EQ(fixedText(250.5, 3, 3), "250.500");
  EXPECT_EQ(raToMinutesText(hoursToRad(2 + 32.0 / 60), ':'), " 2: 32.0");
  EXPECT_EQ(raToSecondsText(hoursToRad(2 + 32.0 / 60 + 1.23 / 3600), ':'), " 2: 32  01.23");
  EXPECT_EQ(decToSecondsText(degToRad(-5.5), 'd'), "- 5d 30  00.0");
}

}  // namespace
}  // namespace vv
