// veskavue-cli header and xy2sky run as a separate program on files the test
// writes: the XE198 cut-out header, a missing file and a header of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "../unit/dss_cutout.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct CliRun {
  int status = -1;
  std::vector<std::string> out;  // lines of standard output
  std::string err;
};

CliRun runCli(const std::string& args, const vv::test::TempDir& dir) {
  const std::string errPath = (dir.path() / "stderr").string();
  const std::string command = std::string(VESKAVUE_CLI) + " " + args + " 2>'" + errPath + "'";
  CliRun run;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
  const int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) run.out.push_back(line);
  std::ifstream err(errPath);
  run.err.assign(std::istreambuf_iterator<char>(err), {});
  return run;
}

// The number after "name": in a line of JSON; NaN when it is not there.
double jsonNumber(const std::string& json, const std::string& name, int element = -1) {
  std::size_t at = json.find("\"" + name + "\": ");
  if (at == std::string::npos) return std::nan("");
  at += name.size() + 4;
  if (element >= 0) {
    if (json[at] != '[') return std::nan("");
    ++at;
    for (int k = 0; k < element; ++k) at = json.find(", ", at) + 2;
  }
  double v = std::nan("");
  std::from_chars(json.data() + at, json.data() + json.size(), v);
  return v;
}

std::vector<std::string> tabFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

double toDouble(const std::string& text) {
  double v = std::nan("");
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

class CliHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* data = std::getenv("VESKAVUE_TEST_DATA");
    ASSERT_NE(data, nullptr) << "VESKAVUE_TEST_DATA is not set (run through ctest)";
    cutOut = dir.write("xe198.fits", vv::test::dssCutOutHeader(std::string(data) +
                                                               "/poss1-xe198-plate-solution.hdr"));
    plain = dir.write("plain.fits", vv::test::header({vv::test::card("SIMPLE", "T")}));
  }
  vv::test::TempDir dir;
  std::string cutOut, plain;
};

TEST_F(CliHeader, OneLinePerFileOnOneState) {
  // A file that cannot be opened has no line; one that opens without an END
  // card has its error object.
  const std::string missing = (dir.path() / "missing.fits").string();
  const std::string noEnd = dir.write("no-end.fits", std::string(2880, ' '));
  const CliRun run =
      runCli("header '" + cutOut + "' '" + missing + "' '" + noEnd + "' '" + plain + "'", dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "veskavue-cli header: cannot open '" + missing +
                         "': No such file or directory\n"
                         "veskavue-cli header: cannot load '" +
                         noEnd + "': Error loading FITS file !\n");
  ASSERT_EQ(run.out.size(), 3u);
  const std::string& first = run.out[0];
  struct Case {
    const char* name;
    double got, expected, tolerance;
  };
  const Case cases[] = {
      {"plate centre RA", jsonNumber(first, "plateCentreRa"),
       (3 + 9.0 / 60 + 32.78021 / 3600) * kPi / 12, 1e-15},
      {"plate centre Dec", jsonNumber(first, "plateCentreDec"),
       (42 + 33.0 / 60 + 31.74332 / 3600) * kPi / 180, 1e-15},
      {"AMDX1", jsonNumber(first, "amdx", 0), 6.7240987715710E+01, 0},
      {"AMDX11", jsonNumber(first, "amdx", 10), -6.6734677147540E-08, 0},
      {"AMDY3", jsonNumber(first, "amdy", 2), -3.1235334956310E+02, 0},
      {"AMDY20", jsonNumber(first, "amdy", 19), 0, 0},
      {"PPO3", jsonNumber(first, "ppo3"), 1.7747471555000E+05, 0},
      {"CNPIX2", jsonNumber(first, "cnpix2"), 4893, 0},
      {"crval2", jsonNumber(first, "crval2"), vv::test::kCutOutCentreDec * kPi / 180, 1e-16},
      {"display range high", jsonNumber(first, "displayRange", 1), 65535, 0},
      {"data start", jsonNumber(first, "dataStart"), 8640, 0},
      {"kept: CNPIX1 of the cut-out", jsonNumber(run.out[2], "cnpix1"), 2686, 0},
      {"kept: CDELT2 of the cut-out", jsonNumber(run.out[2], "cdelt2"), 4.7222e-4, 0},
      {"reset: no matrix without scale cards", jsonNumber(run.out[2], "cd2_2"), 0, 0},
      {"reset: subsample", jsonNumber(run.out[2], "subsample"), 1, 0},
      {"plain file's data start", jsonNumber(run.out[2], "dataStart"), 2880, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, c.tolerance) << c.name;
  EXPECT_NE(first.find("\"telescope\": \"Palomar 48-inch Schmidt\""), std::string::npos) << first;
  EXPECT_NE(first.find("\"plateId\": \"07WS              \""), std::string::npos) << first;
  EXPECT_EQ(run.out[1], "{\"error\": \"Error loading FITS file !\"}");
  EXPECT_NE(run.out[2].find("\"telescope\": \"\""), std::string::npos) << run.out[2];
}

TEST_F(CliHeader, BothReadoutsAgreeNearTheCentre) {
  const std::string positions = "176.53 177.05 176.5 176.5 146.5 206.5 206.5 146.5";
  const CliRun dss = runCli("xy2sky --dss '" + cutOut + "' " + positions, dir);
  const CliRun linear = runCli("xy2sky --linear '" + cutOut + "' " + positions, dir);
  ASSERT_EQ(dss.status, 0) << dss.err;
  ASSERT_EQ(linear.status, 0) << linear.err;
  ASSERT_EQ(dss.out.size(), 4u);
  ASSERT_EQ(linear.out.size(), 4u);
  // The position published with the plate.
  const std::vector<std::string> reference = tabFields(dss.out[0]);
  ASSERT_EQ(reference.size(), 6u) << dss.out[0];
  EXPECT_EQ(reference[0], "176.53");
  EXPECT_EQ(reference[4], " 3: 19  48.17");
  EXPECT_EQ(reference[5], "+41d 30  42.1");
  for (std::size_t k = 0; k < 4; ++k) {
    const auto a = tabFields(dss.out[k]), b = tabFields(linear.out[k]);
    ASSERT_EQ(a.size(), 6u) << dss.out[k];
    ASSERT_EQ(b.size(), 6u) << linear.out[k];
    const double ra1 = toDouble(a[2]), dec1 = toDouble(a[3]), ra2 = toDouble(b[2]),
                 dec2 = toDouble(b[3]);
    const double apart = std::hypot((ra1 - ra2) * std::cos(dec1), dec1 - dec2) * 648000 / kPi;
    EXPECT_LT(apart, 3.0) << dss.out[k] << " / " << linear.out[k];
  }
}

TEST_F(CliHeader, BadUsageAndUnreadableFiles) {
  struct Case {
    const char* name;
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"header without files", "header", "veskavue-cli header: no FILE given\n"},
      {"header option", "header --fast x", "veskavue-cli header: unknown option '--fast'\n"},
      {"odd positions", "xy2sky '" + cutOut + "' 1",
       "veskavue-cli xy2sky: give positions as pairs PX PY\n"},
      {"bad position", "xy2sky '" + cutOut + "' 1 y",
       "veskavue-cli xy2sky: 'y' is not a pixel position\n"},
      {"missing file", "xy2sky /nonexistent/x.fits 1 1",
       "veskavue-cli xy2sky: cannot open '/nonexistent/x.fits': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const CliRun run = runCli(c.args, dir);
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.err, c.message) << c.name;
    EXPECT_TRUE(run.out.empty()) << c.name;
  }
}

TEST_F(CliHeader, TextsAsJsonStrings) {
  struct Case {
    const char* name;
    std::string value;  // columns 11.. of the ORIGIN card
    std::string json;   // the origin field as printed
  };
  const Case cases[] = {
      {"untrimmed", "'STScI  '", "\"STScI  \""},
      {"quote and backslash", "'a\"b\\c'", "\"a\\\"b\\\\c\""},
      {"control character",
       "'a\x01"
       "b\tc'",
       "\"a\\u0001b\\tc\""},
      {"valid UTF-8 passes", "'caf\xc3\xa9'", "\"caf\xc3\xa9\""},
      {"a byte that is not UTF-8", "'caf\xe9'", "\"caf\\u00e9\""},
      {"a cut UTF-8 sequence", "'\xe2\x82'", "\"\\u00e2\\u0082\""},
  };
  for (const Case& c : cases) {
    const std::string file =
        dir.write("text.fits", vv::test::header({vv::test::card("ORIGIN", c.value)}));
    const CliRun run = runCli("header --no-datamin '" + file + "'", dir);
    ASSERT_EQ(run.status, 0) << c.name;
    ASSERT_EQ(run.out.size(), 1u) << c.name;
    EXPECT_NE(run.out[0].find("\"origin\": " + c.json + ","), std::string::npos)
        << c.name << ": " << run.out[0];
  }
}

}  // namespace
