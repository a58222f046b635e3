// Cone searches through libgetdss.so as the viewer loads it, against the
// stand-in service on a loopback port (survey_server.py): the query's
// parameters, the VOTable written and read as a catalogue, the cache, a
// timeout, an HTML page refused, the services listed apart from the surveys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "cone_search.h"
#include "extract/extraction_library.h"
#include "getdss_fixtures.h"
#include "survey_server.h"
#include "survey_services.h"
#include "viewer/catalogue_table.h"

namespace {

using namespace getdss_test;

class ConeSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir.str("unused.fits")) << "x";
    server = std::make_unique<SurveyServer>(dir.str("unused.fits"));
    fs::create_directories(dir.path() / "config/veskavue");
    std::ofstream(dir.path() / "config/veskavue/surveys.conf")
        << "[local]\ntitle = Local stars\ncone = " << server->base() << "/cone/stars?\n"
        << "[local-vo]\ntitle = With a query\ncone = " << server->base() << "/cone/vo?CAT=x\n"
        << "[hangs]\ntitle = Hangs\ncone = " << server->base() << "/hang?\ntimeout = 2\n"
        << "[html]\ntitle = An error page\ncone = " << server->base() << "/html\n"
        << "[ucac4]\ntimeout = 30\n";
    setenv("XDG_CONFIG_HOME", dir.str("config").c_str(), 1);
    useCache(dir.str("cache"));
    ASSERT_TRUE(vv::ExtractionLibrary::open(GETDSS_LIBRARY_PATH, library));
    ASSERT_TRUE(library->hasConeSearch());
  }
  vv::OnlineResult search(const char* service, const std::string& out, double dec = 41.2687) {
    return library->coneSearch(service, 10.6847, dec, 0.25, out, {});
  }

  TempDir dir;
  std::unique_ptr<SurveyServer> server;
  std::unique_ptr<vv::ExtractionLibrary> library;
};

TEST_F(ConeSearchTest, QueryAnswerAndCache) {
  const std::string out = dir.str("stars.vot");
  vv::OnlineResult r = search("local", out);
  ASSERT_EQ(r.status, GETDSS_OK) << r.message << " / " << r.detail;
  EXPECT_EQ(r.url, server->base() + "/cone/stars?RA=10.6847000&DEC=41.2687000&SR=0.2500000");
  const auto query = getdss::fetchUrl(server->base() + "/query?/cone/stars", 5, nullptr, nullptr);
  EXPECT_EQ(query.body, "RA=10.6847000&DEC=41.2687000&SR=0.2500000");
  const vv::CatalogueTable table = vv::readCatalogueFile(out);
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[1][3], "12.25");

  // Asked again: from the cache, the service not asked.
  fs::remove(out);
  r = search("local", out);
  ASSERT_EQ(r.status, GETDSS_OK) << r.message;
  EXPECT_EQ(server->hits("/cone/stars"), 1);
  EXPECT_EQ(vv::readCatalogueFile(out).rows.size(), 2u);

  // A base with a query of its own, a southern position.
  r = search("local-vo", out, -5.5);
  ASSERT_EQ(r.status, GETDSS_OK) << r.message;
  EXPECT_EQ(getdss::fetchUrl(server->base() + "/query?/cone/vo", 5, nullptr, nullptr).body,
            "CAT=x&RA=10.6847000&DEC=-5.5000000&SR=0.2500000");
}

TEST_F(ConeSearchTest, FailuresNamedAndNothingWritten) {
  const std::string out = dir.str("kept.vot");
  std::ofstream(out) << "what was there";
  struct Case {
    const char* service;
    int status;
    std::string message, detail;
  } cases[] = {
      {"hangs", GETDSS_TIMED_OUT, "timed out after 2 s",
       "timed out after 2 s waiting for 127.0.0.1:" + std::to_string(server->port())},
      {"html", GETDSS_NOT_VOTABLE, "the service sent no VOTable",
       "the answer is not a VOTable (text/html from 127.0.0.1:" + std::to_string(server->port()) +
           ")"},
      {"nowhere", GETDSS_UNKNOWN_SURVEY, "no cone search named nowhere",
       "no cone search named nowhere"},
  };
  for (const Case& c : cases) {
    const vv::OnlineResult r = search(c.service, out);
    EXPECT_EQ(r.status, c.status) << c.service;
    EXPECT_EQ(r.message, c.message) << c.service;
    EXPECT_EQ(r.detail, c.detail) << c.service;
    EXPECT_EQ(fileText(out), "what was there") << c.service;
  }
  EXPECT_EQ(library->coneSearch("local", 10, 41, 0, out, {}).status, GETDSS_BAD_REQUEST);
  EXPECT_EQ(library->coneSearch("local", 10, 91, 0.1, out, {}).status, GETDSS_BAD_REQUEST);
  // A refused answer is not kept: asked again, the service is asked again.
  search("html", out);
  EXPECT_EQ(server->hits("/html"), 2);
}

TEST_F(ConeSearchTest, ServicesListedApartFromTheSurveys) {
  std::vector<GetdssSurvey> cones, surveys;
  std::string message;
  ASSERT_EQ(library->coneServices(cones, message), GETDSS_OK) << message;
  std::vector<std::string> names;
  for (const GetdssSurvey& s : cones) names.emplace_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"gaia-dr3", "ucac4", "tycho2", "local", "local-vo",
                                             "hangs", "html"}));
  EXPECT_STREQ(cones[0].urlTemplate,
               "https://vizier.cds.unistra.fr/viz-bin/conesearch/I/355/gaiadr3?");
  EXPECT_STREQ(cones[1].title, "UCAC4 (VizieR I/322A)");
  EXPECT_EQ(cones[1].timeout, 30);  // changed by its section, its address kept
  EXPECT_STREQ(cones[1].urlTemplate,
               "https://vizier.cds.unistra.fr/viz-bin/conesearch/I/322A/out?");
  ASSERT_EQ(library->surveyList(surveys, message), GETDSS_OK) << message;
  for (const GetdssSurvey& s : surveys)
    EXPECT_EQ(std::find(names.begin(), names.end(), s.name), names.end()) << s.name;
}

TEST(ConeSearchAnswer, FirstElementMustBeVoTable) {
  struct Case {
    const char* name;
    const char* body;
    int status;
  } cases[] = {
      {"plain", "<VOTABLE version=\"1.4\"></VOTABLE>", GETDSS_OK},
      {"declaration, comment, doctype, BOM",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- x -->\n<!DOCTYPE VOTABLE>\n<VOTABLE>", GETDSS_OK},
      {"namespace prefix", "<vot:VOTABLE xmlns:vot=\"x\">", GETDSS_OK},
      {"HTML", "<!DOCTYPE html><html><body>VOTABLE</body></html>", GETDSS_NOT_VOTABLE},
      {"a longer name", "<VOTABLEX>", GETDSS_NOT_VOTABLE},
      {"text", "Error: no such table", GETDSS_NOT_VOTABLE},
      {"unclosed comment", "<!-- <VOTABLE>", GETDSS_NOT_VOTABLE},
      {"blanks only", " \n", GETDSS_EMPTY_ANSWER},
  };
  for (const Case& c : cases) EXPECT_EQ(getdss::checkVoTableBody(c.body), c.status) << c.name;
  EXPECT_EQ(getdss::coneSearchUrl("https://h/x", 360, -0.00000001, 1),
            "https://h/x?RA=0.0000000&DEC=0.0000000&SR=1.0000000");
  EXPECT_EQ(getdss::coneSearchUrl("https://h/x?a=1&", -10, 1, 0.5),
            "https://h/x?a=1&RA=350.0000000&DEC=1.0000000&SR=0.5000000");
}

}  // namespace
