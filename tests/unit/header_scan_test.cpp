#include "fits/header_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "fits/fits_reader.h"
#include "fits/image_display.h"
#include "support/comma_locale.h"
#include "support/fake_viewer_controls.h"
#include "support/fits_bytes.h"
#include "support/temp_dir.h"
#include "sky/rotation.h"

namespace vv {
namespace {

using test::card;
using test::header;

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Scans bytes written to a file of their own; nullopt when the scan says so.
class ScanTest : public ::testing::Test {
 protected:
  std::optional<ScanResult> scan(const std::string& bytes, FitsState& state) {
    const std::string path = dir.write("f" + std::to_string(files++) + ".fits", bytes);
    auto reader = FitsReader::open(path);
    if (!reader) throw std::runtime_error("cannot open " + path);
    return ScanFitsHeader(*reader, state, controls);
  }

  test::TempDir dir;
  test::FakeViewerControls controls;
  int files = 0;
};

// ---------------------------------------------------------------- card values

TEST(ReadCardNumber, ColumnsElevenToTheComment) {
  struct Case {
    const char* name;
    std::string card;
    double expected;
  };
  const Case cases[] = {
      {"fixed-format integer", card("NAXIS1", "                 512 / width"), 512},
      {"exponent", card("EQUINOX", " 2.0000000000000E+03 /"), 2000},
      {"negative exponent form", card("AMDX3", "-1.3732674154580E+02 /"), -137.3267415458},
      {"nearest double of 0.1", card("X", "0.1"), 0.1},
      {"leading plus", card("X", "+7"), 7},
      {"point first", card("X", ".5"), 0.5},
      {"point last", card("X", "5."), 5},
      {"blanks inside are dropped", card("X", "1 2 3"), 123},
      {"slash starts the comment", card("X", "1.5/2"), 1.5},
      {"free format with comment", card("EQUINOX", "1.5 / Epoch"), 1.5},
      {"negative free format with comment", card("X", "-1.5 / x"), -1.5},
      {"22-character free-format value", card("CRPIX1", "-5.356200000000000E+03"), -5356.2},
      {"value ending in column 31", card("DATAMAX", "                    1000"), 1000},
      {"value up to column 80", card("X", std::string(69, ' ') + "7"), 7},
      {"fixed format with comment", card("CDELT2", "       1.7000000E-04 / deg"), 1.7e-4},
      {"trailing letter", card("X", "12.5x"), 125},
      {"sign is not kept on a misfit", card("X", "-3x"), 3},
      {"D exponent", card("X", "1.5D+02"), 15},
      {"exponent digits are not kept on a misfit", card("X", "2.5E3x"), 25},
      {"exponent without digits", card("X", "1.5E"), 15},
      {"quoted sign", card("PLTDECSN", "'-                 ' /"), 0},
      {"quoted number", card("X", "'12'"), 0},
      {"second sign", card("X", "+-5"), 0},
      {"point alone", card("X", "."), 0},
      {"blank value", card("X", ""), 0},
      {"value past column 31 is read whole", card("X", "                   12345"), 12345},
      {"no value indicator looked at", card("XXXXXXXXXX42"), 42},
      {"overflow", card("X", "1E400"), kInf},
      {"negative overflow", card("X", "-1E400"), -kInf},
      {"underflow", card("X", "1E-400"), 0},
      {"long digit run on a misfit", card("X", "12345678901234567890x"), 12345678901234567890.0},
      // Correct rounding where exact digits or exact powers of ten run out.
      {"2^53 + 1 rounds to even", card("X", "9007199254740993"), 9007199254740992.0},
      {"2^53 + 3 rounds to even", card("X", "9007199254740995"), 9007199254740996.0},
      {"digits beyond 2^53 with a point", card("X", "786189810653.42571"), 786189810653.42571},
      {"nineteen digits", card("X", "1234567890123456789"), 1234567890123456789.0},
      {"largest exact power of ten", card("X", "1E22"), 1e22},
      {"beyond the exact powers", card("X", "1E23"), 1e23},
      {"twenty digits with a point", card("X", "0.0000000000000000001"), 1e-19},
      {"smallest subnormal", card("X", "4.94065645841247E-324"), 4.9406564584124654e-324},
      {"20-digit misfit beyond 2^64", card("X", "98765432109876543210x"), 98765432109876543210.0},
      {"value with a blank inside and a comment", card("X", "-1 .5/ 2E1 /"), -1.5},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadCardNumber(c.card.data()), c.expected) << c.name;
}

TEST(ReadCardNumber, NegativeUnderflowKeepsItsSign) {
  const std::string c = card("X", "-1E-400");
  const double v = ReadCardNumber(c.data());
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(std::signbit(v));
}

TEST(ReadCardText, FromColumnTwelveToTheNextQuote) {
  const std::string noClose = card("X", "'abc");
  struct Case {
    const char* name;
    std::string card;
    std::string expected;
  };
  const Case cases[] = {
      {"date", card("DATE-OBS", "'1990-01-01'"), "1990-01-01"},
      {"trailing blanks kept", card("PLATEID", "'XJ123  '"), "XJ123  "},
      {"leading blanks kept", card("X", "'  ab'"), "  ab"},
      {"text up to a quote in a comment",
       card("TELESCOP", "'Palomar 48-inch Schmidt'/Telescope where plate taken"),
       "Palomar 48-inch Schmidt"},
      {"doubled quote ends it", card("X", "'O''Brien'"), "O"},
      {"empty string takes the closing quote and what follows", card("X", "''  / note 'x"),
       "'  / note "},
      {"no closing quote runs to column 79", noClose, noClose.substr(11, 68)},
      {"column 11 is not looked at", card("X", "x'ab'"), "'ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadCardText(c.card.data()), c.expected) << c.name;
  EXPECT_EQ(ReadCardText(noClose.data()).size(), 68u);
}

TEST(CardStringValue, AsTheFitsStandardReadsIt) {
  struct Case {
    const char* name;
    std::string card;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", card("SURVEY", "'POSS-I E'"), "POSS-I E"},
      {"doubled quote is one quote", card("SURVEY", "'Synthetic sky (test''s own)' / x"),
       "Synthetic sky (test's own)"},
      {"trailing blanks dropped", card("X", "'XJ123   '"), "XJ123"},
      {"leading blanks kept", card("X", "'  ab'"), "  ab"},
      {"blanks before the quote", card("X", "   'ab'"), "ab"},
      {"a slash inside", card("X", "'a/b' / comment"), "a/b"},
      {"empty string", card("X", "''  / note 'x"), ""},
      {"a number is no string", card("X", "12.5"), ""},
      {"no closing quote runs to the card's end", card("X", "'abc"), "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(cardStringValue(c.card.data()), c.expected) << c.name;
}

TEST(RoundToInt32, HalvesToEvenAndSaturates) {
  struct Case {
    const char* name;
    double value;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"2.5", 2.5, 2},
      {"3.5", 3.5, 4},
      {"-2.5", -2.5, -2},
      {"-3.5", -3.5, -4},
      {"just below a half", 0.49999999999999994, 0},
      {"largest", 2147483647.0, kMax},
      {"a half above largest", 2147483647.5, kMax},
      {"smallest", -2147483648.0, kMin},
      {"beyond the top", 1e12, kMax},
      {"beyond the bottom", -1e12, kMin},
      {"infinity", kInf, kMax},
      {"minus infinity", -kInf, kMin},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(roundToInt32(c.value), c.expected) << c.name;
}

// Qt sets the C library's locale from the environment; card values keep "."
// as their decimal mark whatever it says.
using test::CommaLocale;

TEST_F(CommaLocale, CardNumbersKeepThePoint) {
  struct Case {
    const char* name;
    std::string card;
    double expected;
  };
  const Case cases[] = {
      {"point", card("X", "2.5E-3"), 0.0025},
      {"comma is a misfit", card("X", "1,5"), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadCardNumber(c.card.data()), c.expected) << c.name;
}

// ------------------------------------------------------------------ the scan

struct Observed {
  const FitsState& state;
  const ScanResult& result;
  const FitsHeaderSummary& h() const { return state.header; }
};

TEST_F(ScanTest, KeywordTable) {
  const double decPlate = (42 + 33.0 / 60 + 31.74332 / 3600) * kPi / 180;
  struct Case {
    const char* name;
    std::vector<std::string> cards;
    std::function<double(const Observed&)> get;
    double expected;
    double tolerance = 0;
  };
  const Case cases[] = {
      {"NAXIS1", {card("NAXIS1", "512")}, [](auto& o) { return o.h().naxis1; }, 512},
      {"NAXIS2", {card("NAXIS2", "300")}, [](auto& o) { return o.h().naxis2; }, 300},
      {"NAXIS10 after NAXIS1 is not NAXIS1",
       {card("NAXIS1", "512"), card("NAXIS10", "3")},
       [](auto& o) { return o.h().naxis1; },
       512},
      {"NAXIS12 before NAXIS1 is not NAXIS1",
       {card("NAXIS12", "3"), card("NAXIS1", "512")},
       [](auto& o) { return o.h().naxis1; },
       512},
      {"NAXIS21 is not NAXIS2",
       {card("NAXIS2", "300"), card("NAXIS21", "4")},
       [](auto& o) { return o.h().naxis2; },
       300},
      {"NAXIS1A is not NAXIS1",
       {card("NAXIS1", "512"), card("NAXIS1A", "7")},
       [](auto& o) { return o.h().naxis1; },
       512},
      {"plain NAXIS leaves naxis1",
       {card("NAXIS", "2")},
       [](auto& o) { return o.h().naxis1; },
       100},
      {"plain NAXIS leaves naxis2",
       {card("NAXIS", "2")},
       [](auto& o) { return o.h().naxis2; },
       100},
      {"BITPIX -32", {card("BITPIX", "-32")}, [](auto& o) { return o.h().bitpix; }, -32},
      {"BITPIX -32 range",
       {card("BITPIX", "-32")},
       [](auto& o) { return o.state.displayRange.high; },
       65535},
      {"BITPIX 8 range",
       {card("BITPIX", "8")},
       [](auto& o) { return o.state.displayRange.high; },
       255},
      {"DATAMIN rounds 2.5 to 2",
       {card("BITPIX", "-32"), card("DATAMIN", "2.5")},
       [](auto& o) { return o.state.displayRange.low; },
       2},
      {"DATAMAX rounds 3.5 to 4",
       {card("BITPIX", "-32"), card("DATAMAX", "3.5")},
       [](auto& o) { return o.state.displayRange.high; },
       4},
      {"DATAMIN before BITPIX is overridden",
       {card("DATAMIN", "7"), card("BITPIX", "16")},
       [](auto& o) { return o.state.displayRange.low; },
       0},
      {"DATAMAX before BITPIX is overridden",
       {card("DATAMAX", "7"), card("BITPIX", "16")},
       [](auto& o) { return o.state.displayRange.high; },
       65535},
      {"BZERO", {card("BZERO", "32768")}, [](auto& o) { return o.result.bzero; }, 32768},
      {"CRPIX1", {card("CRPIX1", "176.5")}, [](auto& o) { return o.h().linear.crpix1; }, 176.5},
      {"CDELT2", {card("CDELT2", "4.7E-4")}, [](auto& o) { return o.h().linear.cdelt2; }, 4.7e-4},
      {"CRVAL1 45 degrees",
       {card("CRVAL1", "45.0")},
       [](auto& o) { return o.h().linear.crval1; },
       kPi / 4,
       1e-16},
      {"CRVAL2 -30 degrees",
       {card("CRVAL2", "-30")},
       [](auto& o) { return o.h().linear.crval2; },
       -kPi / 6,
       1e-16},
      {"CD2_1", {card("CD2_1", "-1.5E-5")}, [](auto& o) { return o.h().linear.cd.cd2_1; }, -1.5e-5},
      {"AMDX1", {card("AMDX1", "67.24")}, [](auto& o) { return o.h().plate.amdx[0]; }, 67.24},
      {"AMDX13", {card("AMDX13", "1.5")}, [](auto& o) { return o.h().plate.amdx[12]; }, 1.5},
      {"AMDY20", {card("AMDY20", "-2")}, [](auto& o) { return o.h().plate.amdy[19]; }, -2},
      {"PPO3", {card("PPO3", "177474.7")}, [](auto& o) { return o.h().plate.ppo3; }, 177474.7},
      {"PPO6", {card("PPO6", "-5")}, [](auto& o) { return o.h().plate.ppo6; }, -5},
      {"CNPIX1 rounds",
       {card("CNPIX1", "2686.5")},
       [](auto& o) { return o.h().plate.cnpix1; },
       2686},
      {"CNPIX2", {card("CNPIX2", "4893")}, [](auto& o) { return o.h().plate.cnpix2; }, 4893},
      {"XPIXELSZ",
       {card("XPIXELSZ", "25.28445")},
       [](auto& o) { return o.h().plate.xPixelSize; },
       25.28445},
      {"YPIXELSZ", {card("YPIXELSZ", "15")}, [](auto& o) { return o.h().plate.yPixelSize; }, 15},
      {"plate centre RA",
       {card("PLTRAH", "3"), card("PLTRAM", "9"), card("PLTRAS", "32.78021")},
       [](auto& o) { return o.h().plate.plateCentreRa; },
       (3 + 9.0 / 60 + 32.78021 / 3600) * kPi / 12,
       1e-15},
      {"PLTRAH replaces what PLTRAM added",
       {card("PLTRAM", "30"), card("PLTRAH", "1")},
       [](auto& o) { return o.h().plate.plateCentreRa; },
       kPi / 12},
      {"survey order of the declination cards, south",
       {card("PLTDECSN", "'-'"), card("PLTDECD", "42"), card("PLTDECM", "33"),
        card("PLTDECS", "31.74332")},
       [](auto& o) { return o.h().plate.plateCentreDec; },
       -decPlate,
       1e-15},
      {"sign card", {card("PLTDECSN", "'-'")}, [](auto& o) { return o.h().plateDecSign; }, -1},
      {"sign card, north",
       {card("PLTDECSN", "'+'")},
       [](auto& o) { return o.h().plateDecSign; },
       1},
      {"PLTDECSN after PLTDECD turns the value so far",
       {card("PLTDECD", "10"), card("PLTDECSN", "'-'")},
       [](auto& o) { return o.h().plate.plateCentreDec; },
       -10 * kPi / 180},
      {"PLTDECS without any PLTDECSN gives 0",
       {card("PLTDECD", "42"), card("PLTDECM", "33"), card("PLTDECS", "31.7")},
       [](auto& o) { return o.h().plate.plateCentreDec; },
       0},
      {"SUBSAMP", {card("SUBSAMP", "4")}, [](auto& o) { return o.h().subsample; }, 4},
      {"no SUBSAM keyword gives 1",
       {card("NAXIS1", "5")},
       [](auto& o) { return o.h().subsample; },
       1},
      {"EQUINOX free format",
       {card("EQUINOX", "1.5 / Epoch")},
       [](auto& o) { return o.h().equinox; },
       1.5},
      {"EXPOSURE", {card("EXPOSURE", "45")}, [](auto& o) { return o.h().exposure; }, 45},
      {"BANDPASS", {card("BANDPASS", "8")}, [](auto& o) { return o.h().bandpass; }, 8},
      {"integer beyond 32 bits saturates",
       {card("NAXIS1", "1E12")},
       [](auto& o) { return o.h().naxis1; },
       kMax},
      {"negative integer beyond 32 bits saturates",
       {card("CNPIX2", "-99999999999")},
       [](auto& o) { return o.h().plate.cnpix2; },
       kMin},
      {"ENDTIME ends the header",
       {card("ENDTIME", "1"), card("NAXIS1", "7")},
       [](auto& o) { return o.h().naxis1; },
       100},
      {"lower case keyword is not met",
       {card("naxis1", "7")},
       [](auto& o) { return o.h().naxis1; },
       100},
  };
  for (const Case& c : cases) {
    FitsState state;
    const auto result = scan(header(c.cards), state);
    ASSERT_TRUE(result) << c.name;
    const double got = c.get(Observed{state, *result});
    if (c.tolerance == 0) {
      EXPECT_EQ(got, c.expected) << c.name;
    } else {
      EXPECT_NEAR(got, c.expected, c.tolerance) << c.name;
    }
  }
}

TEST_F(ScanTest, CoefficientIndexOutsideOneToTwentyIsIgnored) {
  for (const char* keyword : {"AMDX0", "AMDY21", "AMDXQ", "AMDY", "AMDX99", "AMDY-1"}) {
    FitsState state;
    ASSERT_TRUE(scan(header({card(keyword, "5")}), state)) << keyword;
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(state.header.plate.amdx[i], 0) << keyword << " amdx " << i + 1;
      EXPECT_EQ(state.header.plate.amdy[i], 0) << keyword << " amdy " << i + 1;
    }
  }
}

TEST_F(ScanTest, TextFields) {
  struct Case {
    const char* name;
    std::vector<std::string> cards;
    std::string FitsHeaderSummary::*field;
    std::string expected;
  };
  const Case cases[] = {
      {"DATE-OBS", {card("DATE-OBS", "'1990-01-01'")}, &FitsHeaderSummary::dateObs, "1990-01-01"},
      {"PLATEID untrimmed", {card("PLATEID", "'XJ123  '")}, &FitsHeaderSummary::plateId, "XJ123  "},
      {"UT", {card("UT", "'05:36:00.00       '")}, &FitsHeaderSummary::ut, "05:36:00.00       "},
      {"UTMJD overwrites UT",
       {card("UT", "'05:36'"), card("UTMJD", "'51234'")},
       &FitsHeaderSummary::ut,
       "51234"},
      {"PLTLABEL", {card("PLTLABEL", "'E1618'")}, &FitsHeaderSummary::plateLabel, "E1618"},
      {"TELESCOP",
       {card("TELESCOP", "'Palomar 48-inch Schmidt'/Telescope")},
       &FitsHeaderSummary::telescope,
       "Palomar 48-inch Schmidt"},
      {"INSTRUME", {card("INSTRUME", "'PDS'")}, &FitsHeaderSummary::instrument, "PDS"},
      {"ORIGIN", {card("ORIGIN", "'STScI'")}, &FitsHeaderSummary::origin, "STScI"},
      {"TIME-OBS", {card("TIME-OBS", "'05:36'")}, &FitsHeaderSummary::timeObs, "05:36"},
      {"empty string",
       {card("ORIGIN", "''")},
       &FitsHeaderSummary::origin,
       "'" + std::string(67, ' ')},
  };
  for (const Case& c : cases) {
    FitsState state;
    ASSERT_TRUE(scan(header(c.cards), state)) << c.name;
    EXPECT_EQ(state.header.*c.field, c.expected) << c.name;
  }
}

TEST_F(ScanTest, DatamCardsFollowTheDataminBox) {
  struct Case {
    const char* name;
    bool use_datamin;
    DisplayRange expected;
  };
  const Case cases[] = {{"ticked", true, {-5, 900}}, {"not ticked", false, {0, 65535}}};
  for (const Case& c : cases) {
    FitsState state;
    controls.use_datamin = c.use_datamin;
    controls.use_datamin_asked = 0;
    ASSERT_TRUE(scan(header({card("BITPIX", "16"), card("DATAMIN", "-5"), card("DATAMAX", "900"),
                             card("DATAMODE", "1"), card("DATE-OBS", "'x'")}),
                     state))
        << c.name;
    EXPECT_EQ(state.displayRange.low, c.expected.low) << c.name;
    EXPECT_EQ(state.displayRange.high, c.expected.high) << c.name;
    EXPECT_EQ(controls.use_datamin_asked, 3) << c.name << ": asked at each DATAM card";
  }
}

TEST_F(ScanTest, DisplayRangeIsNotResetByTheScan) {
  FitsState state;
  state.displayRange = {12, 34};
  ASSERT_TRUE(scan(header({card("NAXIS1", "3")}), state));
  EXPECT_EQ(state.displayRange.low, 12);
  EXPECT_EQ(state.displayRange.high, 34);
}

TEST_F(ScanTest, DataStartsAtTheNextBlock) {
  struct Case {
    const char* name;
    int cardsBeforeEnd;
    std::uint64_t dataStart;
  };
  const Case cases[] = {
      {"END alone", 0, 2880},
      {"END is card 36", 35, 2880},
      {"END is card 37", 36, 5760},
      {"END is card 72", 71, 5760},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list(static_cast<std::size_t>(c.cardsBeforeEnd), card("COMMENT"));
    const std::string bytes = test::header(list) + "DATA";
    FitsState state;
    const std::string path = dir.write(std::string("start") + std::to_string(files++), bytes);
    auto reader = FitsReader::open(path);
    ASSERT_TRUE(reader) << c.name;
    const auto result = ScanFitsHeader(*reader, state, controls);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->dataStart, c.dataStart) << c.name;
    char data[4] = {};
    EXPECT_EQ(reader->read(data, 4), 4u) << c.name;
    EXPECT_EQ(std::string(data, 4), "DATA") << c.name << ": the reader stands at the data";
  }
}

TEST_F(ScanTest, HeaderWithoutEndGivesNothingAndKeepsWhatItSet) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string three =
      test::cards({card("SIMPLE", "T"), card("NAXIS1", "64"), card("COMMENT")});
  const Case cases[] = {
      {"empty file", ""},
      {"cards without END", three},
      {"a part card at the end", three + "EN"},
      {"blocks of blanks", test::padToBlock(three)},
  };
  for (const Case& c : cases) {
    FitsState state;
    EXPECT_FALSE(scan(c.bytes, state)) << c.name;
    if (!c.bytes.empty()) {
      EXPECT_EQ(state.header.naxis1, 64) << c.name;
    }
  }
}

// A header is read at most kMaxHeaderCards cards far: a file of blanks
// (or a stream of zeros) without END is not read to its end.
TEST_F(ScanTest, HeaderLengthIsCapped) {
  FitsState state;
  std::string bytes = test::cards({card("NAXIS1", "64")});
  bytes.resize(kMaxHeaderCards * 80, ' ');
  const std::string ended = bytes.substr(0, (kMaxHeaderCards - 1) * 80) + card("END");
  EXPECT_FALSE(scan(bytes + card("END"), state)) << "END one card past the cap";
  const auto result = scan(ended, state);
  ASSERT_TRUE(result) << "END as the last card within the cap";
  EXPECT_EQ(result->dataStart, kMaxHeaderCards * 80);
}

// Only regular files are read: a FIFO would block the open, a device
// (/dev/zero) would never end.
TEST(FitsReaderOpen, OnlyRegularFiles) {
  test::TempDir dir;
  const std::string fifo = (dir.path() / "fifo.fits").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* failure;
  };
  const Case cases[] = {{fifo, kNotRegularFile},
                        {"/dev/zero", kNotRegularFile},
                        {dir.path().string(), kNotRegularFile},
                        {(dir.path() / "missing.fits").string(), kErrorLoadingFitsFile}};
  for (const Case& c : cases) {
    std::string failure;
    EXPECT_FALSE(FitsReader::open(c.path, &failure)) << c.path;
    EXPECT_EQ(failure, c.failure) << c.path;
  }
}

TEST_F(ScanTest, OwnSolutionsAreThoseOfTheHeaderScanned) {
  struct Case {
    const char* name;
    std::vector<std::string> cards;
    bool plate, linear;
  };
  const std::vector<std::string> dss = {card("AMDX1", "67.0"), card("AMDY1", "67.0")};
  const Case cases[] = {
      {"DSS coefficients", dss, true, false},
      {"AMDX alone", {card("AMDX1", "67.0")}, false, false},
      {"CD matrix", {card("CD1_1", "-1E-4"), card("CD2_2", "1E-4")}, false, true},
      {"CDELT2 and CDELT1", {card("CDELT1", "-1E-4"), card("CDELT2", "1E-4")}, false, true},
      {"both", {card("AMDX1", "1"), card("AMDY1", "1"), card("CD1_1", "1E-4")}, true, true},
      {"neither", {card("OBJECT", "'M31'")}, false, false},
  };
  // One state through all: what a header before set is never its own.
  FitsState state;
  for (const Case& c : cases) {
    ASSERT_TRUE(scan(header(c.cards), state)) << c.name;
    EXPECT_EQ(state.header.ownPlateSolution, c.plate) << c.name;
    EXPECT_EQ(state.header.ownLinearSolution, c.linear) << c.name;
  }
}

// An alternate description's cards (CRPIX1A, CD1_1B, ...) and axis ten's
// never change the primary linear solution, wherever they stand.
TEST_F(ScanTest, AlternateDescriptionsLeaveThePrimarySolution) {
  const std::vector<std::string> primary = {
      card("CTYPE1", "'RA---TAN'"), card("CTYPE2", "'DEC--TAN'"), card("CRPIX1", "100.5"),
      card("CRPIX2", "200.5"),      card("CRVAL1", "30"),         card("CRVAL2", "-40"),
      card("CD1_1", "-2E-4"),       card("CD1_2", "1E-5"),        card("CD2_1", "1E-5"),
      card("CD2_2", "2E-4")};
  struct Case {
    const char* name;
    std::vector<std::string> extra;
  };
  const Case cases[] = {
      {"CRPIXja", {card("CRPIX1A", "1"), card("CRPIX2A", "2")}},
      {"CRVALja", {card("CRVAL1A", "200"), card("CRVAL2B", "80")}},
      {"CDELTja", {card("CDELT1A", "1"), card("CDELT2A", "1")}},
      {"CDi_ja",
       {card("CD1_1A", "1"), card("CD1_2A", "1"), card("CD2_1Z", "1"), card("CD2_2A", "1")}},
      {"CROTAia", {card("CROTA2A", "45"), card("CROTA1A", "45")}},
      {"CTYPEia", {card("CTYPE1A", "'GLON-CAR'"), card("CTYPE2A", "'GLAT-CAR'")}},
      {"axis ten", {card("CRPIX10", "9"), card("CRVAL10", "9"), card("CDELT10", "9")}},
  };
  FitsState reference;
  ASSERT_TRUE(scan(header(primary), reference));
  const LinearSolution& want = reference.header.linear;
  for (const Case& c : cases) {
    for (bool before : {false, true}) {
      std::vector<std::string> cards = before ? c.extra : primary;
      const std::vector<std::string>& rest = before ? primary : c.extra;
      cards.insert(cards.end(), rest.begin(), rest.end());
      FitsState state;
      ASSERT_TRUE(scan(header(cards), state)) << c.name;
      const LinearSolution& got = state.header.linear;
      const std::string what = std::string(c.name) + (before ? " before" : " after");
      EXPECT_EQ(got.crpix1, want.crpix1) << what;
      EXPECT_EQ(got.crpix2, want.crpix2) << what;
      EXPECT_EQ(got.crval1, want.crval1) << what;
      EXPECT_EQ(got.crval2, want.crval2) << what;
      EXPECT_EQ(got.cdelt1, want.cdelt1) << what;
      EXPECT_EQ(got.cdelt2, want.cdelt2) << what;
      EXPECT_EQ(got.cd.cd1_1, want.cd.cd1_1) << what;
      EXPECT_EQ(got.cd.cd1_2, want.cd.cd1_2) << what;
      EXPECT_EQ(got.cd.cd2_1, want.cd.cd2_1) << what;
      EXPECT_EQ(got.cd.cd2_2, want.cd.cd2_2) << what;
      EXPECT_EQ(state.header.northAngle, reference.header.northAngle) << what;
    }
  }
  // An alternate description alone is no solution of the primary one.
  FitsState alone;
  ASSERT_TRUE(scan(
      header({card("CD1_1A", "-2E-4"), card("CD2_2A", "2E-4"), card("CDELT2A", "2E-4")}), alone));
  EXPECT_FALSE(alone.header.ownLinearSolution);
}

TEST_F(ScanTest, AShortFileAfterEndIsPassedOver) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"no padding after END", test::cards({card("NAXIS1", "9"), card("END")})},
      // The part card keeps the columns the card before left in the buffer.
      {"END cut short", test::cards({card("NAXIS1", "9")}) + "END"},
  };
  for (const Case& c : cases) {
    FitsState state;
    const auto result = scan(c.bytes, state);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->dataStart, 2880u) << c.name;
    EXPECT_EQ(state.header.naxis1, 9) << c.name;
  }
}

// Values that one file sets and the next, which names none of them, resets or
// keeps.
TEST_F(ScanTest, KeptAndResetFieldsAcrossTwoFiles) {
  FitsState state;
  ASSERT_TRUE(
      scan(header({card("BITPIX", "16"),    card("NAXIS1", "40"),     card("NAXIS2", "30"),
                   card("SUBSAMP", "3"),    card("CRVAL1", "10"),     card("CRVAL2", "20"),
                   card("CRPIX1", "5"),     card("CRPIX2", "6"),      card("CDELT1", "-1E-3"),
                   card("CDELT2", "1E-3"),  card("AMDX2", "7"),       card("AMDY3", "8"),
                   card("PPO3", "9"),       card("PPO6", "10"),       card("CNPIX1", "11"),
                   card("CNPIX2", "12"),    card("XPIXELSZ", "13"),   card("YPIXELSZ", "14"),
                   card("PLTRAH", "1"),     card("PLTDECSN", "'+'"),  card("PLTDECD", "2"),
                   card("EQUINOX", "2000"), card("EXPOSURE", "45"),   card("BANDPASS", "8"),
                   card("DATE-OBS", "'d'"), card("UT", "'u'"),        card("PLTLABEL", "'l'"),
                   card("PLATEID", "'p'"),  card("TELESCOP", "'t'"),  card("INSTRUME", "'i'"),
                   card("ORIGIN", "'o'"),   card("TIME-OBS", "'to'"), card("BZERO", "5")}),
           state));
  const FitsHeaderSummary first = state.header;
  ASSERT_NE(first.linear.cd.cd1_1, 0);
  const auto second = scan(header({card("SIMPLE", "T")}), state);
  ASSERT_TRUE(second);
  const FitsHeaderSummary& h = state.header;

  struct Kept {
    const char* name;
    double first, now;
  };
  const Kept kept[] = {
      {"bitpix", double(first.bitpix), double(h.bitpix)},
      {"naxis1", double(first.naxis1), double(h.naxis1)},
      {"naxis2", double(first.naxis2), double(h.naxis2)},
      {"crpix1", first.linear.crpix1, h.linear.crpix1},
      {"crpix2", first.linear.crpix2, h.linear.crpix2},
      {"cdelt1", first.linear.cdelt1, h.linear.cdelt1},
      {"cdelt2", first.linear.cdelt2, h.linear.cdelt2},
      {"amdx2", first.plate.amdx[1], h.plate.amdx[1]},
      {"amdy3", first.plate.amdy[2], h.plate.amdy[2]},
      {"ppo3", first.plate.ppo3, h.plate.ppo3},
      {"ppo6", first.plate.ppo6, h.plate.ppo6},
      {"cnpix1", double(first.plate.cnpix1), double(h.plate.cnpix1)},
      {"cnpix2", double(first.plate.cnpix2), double(h.plate.cnpix2)},
      {"xPixelSize", first.plate.xPixelSize, h.plate.xPixelSize},
      {"yPixelSize", first.plate.yPixelSize, h.plate.yPixelSize},
      {"plateCentreRa", first.plate.plateCentreRa, h.plate.plateCentreRa},
      {"plateCentreDec", first.plate.plateCentreDec, h.plate.plateCentreDec},
      {"plateDecSign", first.plateDecSign, h.plateDecSign},
      {"equinox", first.equinox, h.equinox},
      {"exposure", first.exposure, h.exposure},
      {"bandpass", first.bandpass, h.bandpass},
  };
  for (const Kept& k : kept) {
    EXPECT_NE(k.first, 0) << k.name << " was set by the first file";
    EXPECT_EQ(k.now, k.first) << k.name << " is kept";
  }

  struct Reset {
    const char* name;
    double first, now, reset;
  };
  const Reset reset[] = {
      {"subsample", double(first.subsample), double(h.subsample), 1},
      {"crval1", first.linear.crval1, h.linear.crval1, 0},
      {"crval2", first.linear.crval2, h.linear.crval2, 0},
      {"cd1_1", first.linear.cd.cd1_1, h.linear.cd.cd1_1, 0},
      {"cd2_2", first.linear.cd.cd2_2, h.linear.cd.cd2_2, 0},
      {"bzero", 5, double(second->bzero), 0},
  };
  for (const Reset& r : reset) {
    EXPECT_NE(r.first, r.reset) << r.name << " was set by the first file";
    EXPECT_EQ(r.now, r.reset) << r.name << " is reset";
  }
  for (const std::string* text : {&h.dateObs, &h.ut, &h.plateLabel, &h.plateId, &h.telescope,
                                  &h.instrument, &h.origin, &h.timeObs})
    EXPECT_EQ(*text, "") << "text fields are reset";
  EXPECT_EQ(first.instrument, "i");
  EXPECT_EQ(first.timeObs, "to");
}

// The header's own CD cards win over CDELT2; only a header with a CDELT2 of
// its own gets the matrix from scale and rotation; a header with neither keeps
// a zero matrix, whatever the file before it had.
TEST_F(ScanTest, CompletionOfTheLinearSolution) {
  const std::vector<std::string> cdeltCards = {card("CDELT1", "-4.7E-4"), card("CDELT2", "4.7E-4"),
                                               card("CROTA2", "-2")};
  const std::vector<std::string> cdCards = {card("CD1_1", "-4.69E-4"), card("CD1_2", "1.6E-5"),
                                            card("CD2_1", "1.7E-5"), card("CD2_2", "4.71E-4")};
  const CdMatrix fromCards{-4.69e-4, 1.6e-5, 1.7e-5, 4.71e-4};
  std::vector<std::string> both = cdeltCards;
  both.insert(both.end(), cdCards.begin(), cdCards.end());

  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> files;  // scanned in turn on one state
    CdMatrix cd;
    double northAngle;
  };
  const Case cases[] = {
      {"CD cards win over CDELT2 in the same header",
       {both},
       fromCards,
       northAngleFromCd(fromCards)},
      {"CDELT2 without CD cards",
       {cdeltCards},
       cdFromCdelt(-4.7e-4, 4.7e-4, -2, -2),
       2 * kPi / 180},
      {"CROTA2 30 without CROTA1 turns both rows",
       {{card("CDELT1", "-1E-3"), card("CDELT2", "1E-3"), card("CROTA2", "30")}},
       cdFromCdelt(-1e-3, 1e-3, 30, 30),
       -kPi / 6},
      {"CROTA1 of its own turns the first row",
       {{card("CDELT1", "-1E-3"), card("CDELT2", "1E-3"), card("CROTA1", "10"),
         card("CROTA2", "30")}},
       cdFromCdelt(-1e-3, 1e-3, 10, 30),
       -kPi / 6},
      {"neither after a CDELT2 header keeps a zero matrix",
       {cdeltCards, {card("NAXIS1", "5")}},
       CdMatrix{},
       0},
      {"CD cards after a CDELT2 header",
       {cdeltCards, cdCards},
       fromCards,
       northAngleFromCd(fromCards)},
      {"one CD card is a CD header",
       {{card("CDELT2", "1E-3"), card("CD1_2", "2E-3")}},
       CdMatrix{0, 2e-3, 0, 0},
       northAngleFromCd(CdMatrix{0, 2e-3, 0, 0})},
      {"a zero CDELT2 gives no matrix",
       {{card("CDELT1", "1E-3"), card("CDELT2", "0"), card("CROTA2", "9")}},
       CdMatrix{},
       0},
      {"a flipped CD matrix",
       {{card("CD1_1", "-1E-3"), card("CD2_2", "-1E-3")}},
       CdMatrix{-1e-3, 0, 0, -1e-3},
       -kPi},
  };
  for (const Case& c : cases) {
    FitsState state;
    for (const auto& cards : c.files) ASSERT_TRUE(scan(header(cards), state)) << c.name;
    const CdMatrix& cd = state.header.linear.cd;
    EXPECT_EQ(cd.cd1_1, c.cd.cd1_1) << c.name;
    EXPECT_EQ(cd.cd1_2, c.cd.cd1_2) << c.name;
    EXPECT_EQ(cd.cd2_1, c.cd.cd2_1) << c.name;
    EXPECT_EQ(cd.cd2_2, c.cd.cd2_2) << c.name;
    EXPECT_NEAR(state.header.northAngle, c.northAngle, 1e-15) << c.name;
  }
}

TEST_F(ScanTest, CdeltSurvivesAHeaderWithoutScale) {
  FitsState state;
  ASSERT_TRUE(scan(header({card("CDELT1", "-4.7E-4"), card("CDELT2", "4.7E-4")}), state));
  ASSERT_TRUE(scan(header({card("NAXIS1", "5")}), state));
  EXPECT_EQ(state.header.linear.cdelt1, -4.7e-4);
  EXPECT_EQ(state.header.linear.cdelt2, 4.7e-4);
  EXPECT_EQ(state.header.linear.cd.cd2_2, 0);
}

}  // namespace
}  // namespace vv
