// The survey services: the built-in URLs against the forms the services
// document, surveys.conf, and the answer cache's bound.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <filesystem>
#include <numbers>
#include <thread>

#include "survey_cache.h"
#include "survey_extract.h"
#include "survey_fetch.h"
#include "survey_services.h"

namespace {

namespace fs = std::filesystem;
using namespace getdss;

constexpr double kHour = std::numbers::pi / 12, kDeg = std::numbers::pi / 180;

const SurveyService& builtin(const char* name) {
  for (const SurveyService& s : builtinSurveys())
    if (s.name == name) return s;
  throw std::runtime_error(name);
}

TEST(SurveyUrl, BuiltinServicesAskInTheirDocumentedForms) {
  const struct {
    const char* name;
    double raHours, decDeg, width, height;
    const char* stsci;  // dss_search: v r d e h w f
    const char* eso;    // dss/dss: ra dec equinox x y mime-type Sky-Survey
  } cases[] = {
      {"RA 23h59m, north", 23 + 59.0 / 60, 10.5, 20, 20,
       "https://archive.stsci.edu/cgi-bin/dss_search?v=poss2ukstu_red&r=23:59:00.00"
       "&d=%2B10:30:00.0&e=J2000&h=20&w=20&f=fits",
       "https://archive.eso.org/dss/dss?ra=23:59:00.00&dec=%2B10:30:00.0&equinox=J2000"
       "&x=20&y=20&mime-type=application/x-fits&Sky-Survey=DSS2-red"},
      {"M31", (42 + 44.3 / 60) / 60, 41 + 16.0 / 60 + 9.0 / 3600, 12.5, 8,
       "https://archive.stsci.edu/cgi-bin/dss_search?v=poss2ukstu_red&r=00:42:44.30"
       "&d=%2B41:16:09.0&e=J2000&h=8&w=12.5&f=fits",
       "https://archive.eso.org/dss/dss?ra=00:42:44.30&dec=%2B41:16:09.0&equinox=J2000"
       "&x=12.5&y=8&mime-type=application/x-fits&Sky-Survey=DSS2-red"},
      {"south of -30: 30 Dor", 5 + 38.0 / 60 + 42.4 / 3600, -(69 + 6.0 / 60 + 3.0 / 3600), 30, 15,
       "https://archive.stsci.edu/cgi-bin/dss_search?v=poss2ukstu_red&r=05:38:42.40"
       "&d=-69:06:03.0&e=J2000&h=15&w=30&f=fits",
       "https://archive.eso.org/dss/dss?ra=05:38:42.40&dec=-69:06:03.0&equinox=J2000"
       "&x=30&y=15&mime-type=application/x-fits&Sky-Survey=DSS2-red"},
  };
  for (const auto& c : cases) {
    const double ra = c.raHours * kHour, dec = c.decDeg * kDeg;
    EXPECT_EQ(surveyUrl(builtin("poss2ukstu_red").urlTemplate, ra, dec, c.width, c.height), c.stsci)
        << c.name;
    EXPECT_EQ(surveyUrl(builtin("eso-dss2-red").urlTemplate, ra, dec, c.width, c.height), c.eso)
        << c.name;
  }
  EXPECT_EQ(builtinSurveys().size(), 23u);  // 10 cut-out services, 12 HiPS trees, hips2fits
  for (const SurveyService& s : builtinSurveys())
    EXPECT_TRUE(s.urlTemplate.starts_with("https://"));
}

TEST(SurveyUrl, PlaceholdersRoundWithoutReachingTheNextUnit) {
  const struct {
    const char* name;
    double ra, dec;  // [rad]
    const char* expected;
  } cases[] = {
      {"RA a hair below 24 h", (24 - 0.001 / 3600) * kHour, -(30 - 0.01 / 3600) * kDeg,
       "359.9999958 -29.9999972 00:00:00.00 -30:00:00.0"},
      {"RA degrees a hair below 360", (360 - 1e-9) * kDeg, 0.5 * kDeg,
       "0.0000000 0.5000000 00:00:00.00 %2B00:30:00.0"},
      {"dec 59.96 arcsec", 12 * kHour, (45 + 59.0 / 60 + 59.96 / 3600) * kDeg,
       "180.0000000 45.9999889 12:00:00.00 %2B46:00:00.0"},
      {"a negative zero dec", 1 * kHour, -1e-12, "15.0000000 0.0000000 01:00:00.00 %2B00:00:00.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(surveyUrl("{ra_deg} {dec_deg} {ra_hms} {dec_dms}", c.ra, c.dec, 1, 1), c.expected)
        << c.name;
  EXPECT_EQ(sesameUrl("https://x/?{name}", "Barnard's Star"), "https://x/?Barnard%27s%20Star");
}

TEST(SurveyConfig, SectionsAddOrReplaceAndABadLineIsNamed) {
  std::string error;
  const SurveyConfig c = parseSurveyConfig(
      "# mine\n[poss1_red]\ntimeout = 5\n\n[mirror]\ntitle = Mirror\n"
      "url = https://m.example/dss?r={ra_deg}\n[sesame]\nurl = https://r.example/{name}\n",
      error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(c.services.size(), builtinSurveys().size() + 1);
  EXPECT_EQ(findSurvey(c, "poss1_red")->timeoutSeconds, 5);
  EXPECT_EQ(findSurvey(c, "poss1_red")->urlTemplate, builtin("poss1_red").urlTemplate);
  EXPECT_EQ(c.services.back().name, "mirror");
  EXPECT_EQ(c.sesame.urlTemplate, "https://r.example/{name}");

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"[a]\ntitle = A\nurl = https://a/\ntimeout = 0\n",
       "surveys.conf line 4: the timeout is a whole number of seconds from 1 to 3600"},
      {"title = A\n", "surveys.conf line 1: a setting before the first [name] section"},
      {"[a]\ntitle = A\n\n[b]\n", "surveys.conf line 1: section [a] needs both title and url"},
      {"[a b]\n", "surveys.conf line 1: a survey name is 1 to 63 letters, digits, '_', '-' or '.'"},
      {"[a]\nurl = ftp://a/\n",
       "surveys.conf line 2: the url starts with https:// or http:// and has no blanks"},
      {"[a]\ncolour = red\n", "surveys.conf line 2: unknown key 'colour' (title, url, timeout)"},
      {"[a]\njust words\n", "surveys.conf line 2: expected 'key = value' or '[name]'"},
  };
  for (const auto& b : bad) {
    const SurveyConfig d = parseSurveyConfig(b.text, error);
    EXPECT_EQ(error, b.error) << b.text;
    EXPECT_EQ(d.services.size(), builtinSurveys().size()) << b.text;
  }
}

TEST(SurveyConfig, MirrorsFollowTheUrlInOrder) {
  std::string error;
  const SurveyConfig c = parseSurveyConfig(
      "[own]\ntitle = Own\nurl = http://a/{ra_deg}\nmirror = http://b/{ra_deg}\n"
      "url = http://c/{ra_deg}\n[poss1_red]\nmirror = https://d/{ra_deg}\n",
      error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(
      addressesOf(*findSurvey(c, "own")),
      (std::vector<std::string>{"http://a/{ra_deg}", "http://b/{ra_deg}", "http://c/{ra_deg}"}));
  EXPECT_EQ(addressesOf(*findSurvey(c, "poss1_red")),
            (std::vector<std::string>{builtin("poss1_red").urlTemplate, "https://d/{ra_deg}"}));
  parseSurveyConfig("[own]\ntitle = Own\nmirror = http://b/\n", error);
  EXPECT_EQ(error, "surveys.conf line 1: section [own] needs both title and url");
  parseSurveyConfig("[own]\ntitle = Own\nurl = http://a/\nmirror = b\n", error);
  EXPECT_EQ(error,
            "surveys.conf line 4: the mirror starts with https:// or http:// and has no blanks");
}

// A primary header of the given cards (each padded to 80 columns), END and
// the block's padding, then dataBytes zero bytes.
std::string fitsAnswer(const std::vector<std::string>& cards, std::size_t dataBytes) {
  std::string h;
  for (std::string c : cards) {
    c.resize(80, ' ');
    h += c;
  }
  h += std::string("END").append(77, ' ');
  h.resize((h.size() + 2879) / 2880 * 2880, ' ');
  return h + std::string(dataBytes, '\0');
}

// Numbers a service puts into its header reach no conversion they do not
// fit (BITPIX 4.4E59 as an integer is undefined).
TEST(FitsAnswer, HeaderNumbersOutOfRangeAreNoFitsFile) {
  const std::string simple = "SIMPLE  =                    T";
  const struct {
    const char* name;
    std::vector<std::string> cards;
    int status;
  } cases[] = {
      {"8-bit 10 x 2",
       {simple, "BITPIX  =                    8", "NAXIS   =                    2",
        "NAXIS1  =                   10", "NAXIS2  =                    2"},
       GETDSS_OK},
      {"BITPIX 4.4E59",
       {simple, "BITPIX  =               4.4E59", "NAXIS   =                    0"},
       GETDSS_NOT_FITS},
      {"BITPIX -4.4E59",
       {simple, "BITPIX  =              -4.4E59", "NAXIS   =                    0"},
       GETDSS_NOT_FITS},
      {"BITPIX 12",
       {simple, "BITPIX  =                   12", "NAXIS   =                    0"},
       GETDSS_NOT_FITS},
      {"NAXIS 8.8E58",
       {simple, "BITPIX  =                   16", "NAXIS   =               8.8E58"},
       GETDSS_NOT_FITS},
      {"NAXIS1 8.8E58",
       {simple, "BITPIX  =                   16", "NAXIS   =                    1",
        "NAXIS1  =               8.8E58"},
       GETDSS_NOT_FITS},
      {"NAXIS1 2.5",
       {simple, "BITPIX  =                   16", "NAXIS   =                    1",
        "NAXIS1  =                  2.5"},
       GETDSS_NOT_FITS},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(checkFitsAnswer(fitsAnswer(c.cards, 20), message), c.status) << c.name;
    if (c.status == GETDSS_NOT_FITS) {
      EXPECT_EQ(message, "the service sent no FITS file") << c.name;
    }
  }
}

TEST(SesameAnswer, ThePositionLineIsRead) {
  double ra = 0, dec = 0;
  EXPECT_TRUE(parseSesameAnswer("# M31\n%J 10.68470833 +41.26875000 = 00:42:44.33\n", ra, dec));
  EXPECT_DOUBLE_EQ(ra, 10.68470833);
  EXPECT_DOUBLE_EQ(dec, 41.26875);
  EXPECT_FALSE(parseSesameAnswer("# xyz\n#! *** Nothing found ***\n", ra, dec));
  EXPECT_FALSE(parseSesameAnswer("%J 400 +41\n", ra, dec));
}

TEST(SurveyCache, KeepsAnswersByUrlAndDropsTheLeastRecentlyUsedBeyondItsBound) {
  const fs::path dir = fs::temp_directory_path() / ("survey-cache-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const SurveyCache cache(dir.string(), 2500);
  const std::string kb(1000, 'x');
  ASSERT_TRUE(cache.store("https://a/1", kb));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(cache.store("https://a/2", kb));
  // The first is used again, so the second is the least recently used when a third comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(cache.lookup("https://a/1"), kb);
  ASSERT_TRUE(cache.store("https://a/3", kb));
  EXPECT_EQ(cache.lookup("https://a/1"), kb);
  EXPECT_EQ(cache.lookup("https://a/2"), std::nullopt);
  EXPECT_EQ(cache.lookup("https://a/3"), kb);
  EXPECT_EQ(cache.lookup("https://a/4"), std::nullopt);
  fs::remove_all(dir);
}

// Runs f on a thread of its own; false when it has not returned within 5 s
// (a read that waits on a FIFO's writer), the thread then left behind.
template <typename F>
bool returnsInTime(F f) {
  auto done = std::async(std::launch::async, f);
  const bool inTime = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!inTime) std::thread([d = std::move(done)]() mutable { d.wait(); }).detach();
  return inTime;
}

// A cache entry that is a FIFO (or a folder) is no answer, and is not waited on.
TEST(SurveyCache, EntriesThatAreNotRegularFilesAreNotAnswers) {
  const fs::path dir =
      fs::temp_directory_path() / ("survey-cache-fifo-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const SurveyCache cache(dir.string(), 1 << 20);
  ASSERT_TRUE(cache.store("https://a/fifo", "an answer"));
  ASSERT_TRUE(cache.store("https://a/folder", "an answer"));
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".answer") fs::remove(e.path());
  std::optional<std::string> fifo = "not looked up", folder = "not looked up";
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".url") continue;
    const fs::path answer = fs::path(e.path()).replace_extension(".answer");
    std::ifstream url(e.path());
    std::string text;
    std::getline(url, text);
    if (text == "https://a/fifo")
      ASSERT_EQ(mkfifo(answer.c_str(), 0600), 0);
    else
      fs::create_directory(answer);
  }
  EXPECT_TRUE(returnsInTime([&] {
    fifo = cache.lookup("https://a/fifo");
    folder = cache.lookup("https://a/folder");
  })) << "a FIFO in the cache was waited on";
  EXPECT_EQ(fifo, std::nullopt);
  EXPECT_EQ(folder, std::nullopt);
  fs::remove_all(dir);
}

// surveys.conf as a FIFO or a folder: the built-in services, and a warning
// that names the file; a FIFO is not waited on.
TEST(SurveyConfig, ConfigThatIsNotARegularFileIsNamedAndTheBuiltInsServe) {
  const fs::path home = fs::temp_directory_path() / ("survey-conf-" + std::to_string(getpid()));
  const fs::path conf = home / "veskavue" / "surveys.conf";
  std::string defaultsError;
  const std::size_t builtIns = parseSurveyConfig("", defaultsError).services.size();
  for (const char* kind : {"FIFO", "folder"}) {
    SCOPED_TRACE(kind);
    fs::remove_all(home);
    fs::create_directories(conf.parent_path());
    if (kind[0] == 'F')
      ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0);
    else
      fs::create_directory(conf);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    std::string error;
    std::size_t services = 0;
    EXPECT_TRUE(returnsInTime([&] { services = loadSurveyConfig(error).services.size(); }));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(services, builtIns);
    EXPECT_EQ(error, conf.string() + " is not a regular file; the built-in surveys are used");
  }
  fs::remove_all(home);
}

}  // namespace
