// Online surveys end to end against a stand-in service on a loopback port
// (survey_server.py, started here): veskavue-cli extract --survey as a user
// runs it, the cache, and cancelling through the progress callback.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "getdss_fixtures.h"
#include "support/sanitizer_memory.h"
#include "survey_fetch.h"
#include "survey_server.h"

namespace {

using namespace getdss_test;

struct CliRun {
  int status = -1;
  std::string output;
  double seconds = 0;
  long peakKb = 0;  // the command's peak resident size
};

// environment: assignments before the command ("NAME=value "), or empty.
CliRun runCli(const std::string& environment, const std::string& args) {
  CliRun r;
  const auto start = std::chrono::steady_clock::now();
  const std::string command = environment + VESKAVUE_CLI + " " + args + " 2>&1";
  int out[2];
  if (pipe(out) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::array<char, 4096> buf{};
  for (ssize_t n; (n = read(out[0], buf.data(), buf.size())) > 0;)
    r.output.append(buf.data(), static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peakKb = usage.ru_maxrss;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

std::vector<std::string> cacheEntries(const fs::path& cache) {
  return fs::exists(cache / "veskavue/surveys") ? folderEntries(cache / "veskavue/surveys")
                                                : std::vector<std::string>{};
}

// The service's answer: a 302 x 203 part of the XE198 plate as a DSS cut-out
// comes, plain FITS with the plate solution and the corner on the scan.
class SurveyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writePatternPlate(dir.str("answer.fits"), plate, 302, 203, survey::Compression::None);
    server = std::make_unique<SurveyServer>(dir.str("answer.fits"));
    // The same service over https with a certificate of its own, which the
    // tests trust through SSL_CERT_FILE, and a stranger's certificate.
    for (const char* name : {"service", "stranger"}) {
      const std::string makeCert =
          "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
          "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
          dir.str(std::string(name) + "-key.pem") + " -out " + dir.str(std::string(name) + ".pem") +
          " >/dev/null 2>&1";
      ASSERT_EQ(std::system(makeCert.c_str()), 0);
    }
    tlsServer = std::make_unique<SurveyServer>(dir.str("answer.fits"), dir.str("service.pem"),
                                               dir.str("service-key.pem"));
    setenv("SSL_CERT_FILE", dir.str("service.pem").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir.str("cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.str("config").c_str(), 1);
    fs::create_directories(dir.path() / "config/veskavue");
    fs::create_directories(dir.path() / "out");
    std::ofstream conf(dir.str("config/veskavue/surveys.conf"));
    const std::string b = server->base();
    const std::string query = "?r={ra_hms}&d={dec_dms}&w={width_arcmin}&h={height_arcmin}";
    for (const char* path : {"good", "status500", "html", "cut", "empty", "hang"})
      conf << "[local-" << path << "]\ntitle = Local " << path << "\nurl = " << b << "/" << path
           << query << "\ntimeout = " << (std::string(path) == "hang" ? 2 : 20) << "\n\n";
    conf << "[local-refused]\ntitle = Nobody\nurl = http://127.0.0.1:" << refusedPort << "/good\n";
    for (const char* path : {"missing", "endless", "longheader", "manyheaders"})
      conf << "[local-" << path << "]\ntitle = Local " << path << "\nurl = " << b << "/" << path
           << "\n";
    // The hips2fits service at a local address: its answer is the result.
    conf << "[hips2fits-dss2-red]\nurl = " << b << "/good/image?fov={fov_deg}&width={width_px}\n";
    conf << "[local-unknown-host]\ntitle = Nowhere\nurl = http://no-such-host.invalid/good\n";
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusedPort) + "/good";
    conf << "[mirror-after-refused]\ntitle = M1\nurl = " << refused << "\nmirror = " << b
         << "/good/1\n";
    conf << "[mirror-after-html]\ntitle = M2\nurl = " << b << "/html\nmirror = " << b
         << "/good/2\n";
    conf << "[mirror-after-404]\ntitle = M3\nurl = " << b << "/missing\nmirror = " << b
         << "/good/3\n";
    conf << "[mirror-all-fail]\ntitle = M4\nurl = " << refused << "\nmirror = " << b
         << "/html\nmirror = " << b << "/hang\nmirror = " << b << "/status500\ntimeout = 2\n";
    const std::string tls = "https://127.0.0.1:" + std::to_string(tlsServer->port());
    const auto redirect = [](const std::string& from, const std::string& to) {
      std::string query;
      for (char c : to)
        query += c == ':'   ? "%3A"
                 : c == '/' ? "%2F"
                 : c == '?' ? "%3F"
                 : c == '%' ? "%25"
                            : std::string(1, c);
      return from + "/redirect?" + query;
    };
    const std::pair<const char*, std::string> tlsServices[] = {
        {"local-tls", tls + "/good"},
        {"local-tls-to-tls", redirect(tls, tls + "/good")},
        {"local-tls-to-http", redirect(tls, b + "/good")},
        {"local-tls-chain-to-http", redirect(tls, redirect(tls, b + "/good"))},
        {"local-http-chain-to-http", redirect(b, redirect(tls, b + "/good"))},
        {"local-loop", tls + "/loop"},
    };
    for (const auto& [name, url] : tlsServices)
      conf << "[" << name << "]\ntitle = " << name << "\nurl = " << url << "\ntimeout = 10\n";
    conf << "[sesame]\nurl = " << b << "/sesame?{name}\ntimeout = 5\n";
  }
  std::string result() const { return dir.str("out/cut.fits"); }
  CliRun extract(const std::string& survey, int subsample = 1,
                 const std::string& environment = "") const {
    return runCli(environment, "extract --survey " + survey +
                                   " --ra 3:09.5 --dec 42:33 --width 8 --height 5 " +
                                   "--subsample " + std::to_string(subsample) + " " + result());
  }

  TempDir dir;
  int refusedPort = closedPort();
  survey::PlateHeader plate = xe198Part(6100, 5700, "A001");
  std::unique_ptr<SurveyServer> server, tlsServer;
};

TEST_F(SurveyTest, GoodAnswerIsBinnedWrittenReadsBackAndIsThenServedFromTheCache) {
  const int s = 4;
  const CliRun first = extract("local-good", s);
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.output, "");
  const Cut cut = readCut(result());
  const vv::FitsHeaderSummary& h = cut.state.header;
  // 302 x 203 answer pixels in whole 4 x 4 blocks, centred: 75 x 50 from (2, 2).
  ASSERT_EQ(cut.n1, 75);
  ASSERT_EQ(cut.n2, 50);
  // The solution in image pixels: the corner on the plate is the header's
  // corner times s, less what PPO3/PPO6 took up of it.
  const vv::DssPlateModel model = viewerModel(plate);
  EXPECT_EQ(h.subsample, 1);
  EXPECT_NEAR(double(h.plate.cnpix1) * s - (h.plate.ppo3 - model.ppo3) / model.xPixelSize,
              plate.cnpix1 + 1, 1e-6);
  EXPECT_NEAR(double(h.plate.cnpix2) * s - (h.plate.ppo6 - model.ppo6) / model.yPixelSize,
              plate.cnpix2 + 1, 1e-6);
  double worst = 0;
  long wrong = 0, low = 1 << 30, high = -(1 << 30);
  for (long py = 1; py <= cut.n2; ++py)
    for (long px = 1; px <= cut.n1; ++px) {
      const long first = 1 + (px - 1) * s + 1, firstY = 1 + (py - 1) * s + 1;
      if (cut.at(px, py) != 100 + 2 * first + (s - 1) + 4 * firstY + 2 * (s - 1)) ++wrong;
      low = std::min(low, cut.at(px, py));
      high = std::max(high, cut.at(px, py));
      // The DSS readout of the written header against the answer's own solution.
      const double x = 1 + s * (px - 0.5) + 0.5, y = 1 + s * (py - 0.5) + 0.5;
      worst =
          std::max(worst, separation(vv::skyAtPixel(h.linear, h.plate, h.subsample, px, py, true),
                                     vv::dssPixelToSky(model, x, y)));
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_LT(worst / kArcsec, 0.01);
  EXPECT_EQ(cut.state.displayRange.low, low);
  EXPECT_EQ(cut.state.displayRange.high, high);
  EXPECT_EQ(server->hits("/good"), 1);
  EXPECT_EQ(cacheEntries(dir.path() / "cache").size(), 2u);

  fs::remove(result());
  const CliRun again = extract("local-good", s);
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(readCut(result()).samples, cut.samples);
  EXPECT_EQ(server->hits("/good"), 1) << "the repeated request went to the service";
  EXPECT_EQ(folderEntries(dir.path() / "out"), std::vector<std::string>{"cut.fits"});
}

TEST_F(SurveyTest, EachFailureHasItsErrorKeepsTheResultFileAndCachesNothing) {
  const std::string stranger = "SSL_CERT_FILE=" + dir.str("stranger.pem") + " ";
  const std::string refused = "Error: 14: the service redirected to an address not taken (";
  const std::string untrusted = "Error: 14: the secure connection failed (SSL certificate problem";
  const struct {
    const char* survey;
    int status;
    std::string output;
    std::string environment = "";
  } cases[] = {
      {"local-status500", GETDSS_HTTP_STATUS, "Error: 9: the service answered HTTP 500\n"},
      {"local-html", GETDSS_NOT_FITS, "Error: 10: the service sent no FITS file\n"},
      {"local-cut", GETDSS_CUT_ANSWER, "Error: 11: the answer was cut short ("},
      {"local-empty", GETDSS_EMPTY_ANSWER, "Error: 16: the service sent an empty answer\n"},
      {"local-hang", GETDSS_TIMED_OUT, "Error: 8: timed out after 2 s\n"},
      {"local-refused", GETDSS_NO_NETWORK, "Error: 7: no network\n"},
      {"local-tls-to-http", GETDSS_INSECURE, refused + "from https to http)\n"},
      {"local-tls-chain-to-http", GETDSS_INSECURE, refused + "from https to http)\n"},
      {"local-http-chain-to-http", GETDSS_INSECURE, refused + "from https to http)\n"},
      {"local-loop", GETDSS_INSECURE, refused + "more than 5 redirects)\n"},
      // Verification stays on with SSL_CERT_FILE naming another CA, or with
      // the system's bundle.
      {"local-tls", GETDSS_INSECURE, untrusted, stranger},
      {"local-tls", GETDSS_INSECURE, untrusted, "SSL_CERT_FILE= "},
      {"no-such-survey", GETDSS_UNKNOWN_SURVEY, "Error: 13: no survey named no-such-survey\n"},
  };
  for (const auto& c : cases) {
    {
      std::ofstream old(result());
      old << "the earlier result";
    }
    const CliRun r = extract(c.survey, 1, c.environment);
    EXPECT_EQ(r.status, c.status) << c.survey;
    EXPECT_TRUE(r.output.starts_with(c.output)) << c.survey << ": " << r.output;
    EXPECT_EQ(fileText(result()), "the earlier result") << c.survey;
    EXPECT_EQ(folderEntries(dir.path() / "out"), std::vector<std::string>{"cut.fits"}) << c.survey;
    EXPECT_EQ(cacheEntries(dir.path() / "cache"), std::vector<std::string>{}) << c.survey;
    if (c.status == GETDSS_TIMED_OUT) {
      EXPECT_GE(r.seconds, 1.9) << "the timeout is 2 s";
      EXPECT_LE(r.seconds, 4.0) << "the timeout is 2 s";
    }
  }
  EXPECT_EQ(server->hits("/cut"), 1);
  EXPECT_EQ(server->hits("/good"), 0) << "a redirect to http was followed";
}

// The words of each failure, then on a line of their own what happened and
// where; an endless body and oversized header lines are refused with their
// own words, the body before it costs more than its limit.
TEST_F(SurveyTest, FailuresSayWhatHappenedAndWhere) {
  const std::string at = "127.0.0.1:" + std::to_string(server->port());
  const std::string headers = "Error: 10: the service sent no FITS file\na header line from " + at +
                              " is longer than 16 kB (or all of them than 64 kB)\n";
  const struct {
    const char* survey;
    std::string output;
    std::string environment = "";
  } cases[] = {
      {"local-refused", "Error: 7: no network\nconnection refused by 127.0.0.1:" +
                            std::to_string(refusedPort) + "\n"},
      // Without a network of its own the resolver fails at once, and no
      // query leaves the machine.
      {"local-unknown-host", "Error: 7: no network\nhost not found: no-such-host.invalid\n",
       "unshare -n "},
      {"local-hang", "Error: 8: timed out after 2 s\ntimed out after 2 s waiting for " + at + "\n"},
      {"local-missing", "Error: 9: the service answered HTTP 404\nHTTP 404 from " + at + "\n"},
      {"local-status500", "Error: 9: the service answered HTTP 500\nHTTP 500 from " + at + "\n"},
      {"local-html",
       "Error: 10: the service sent no FITS file\nthe answer is not a FITS file (text/html from " +
           at + ")\n"},
      {"local-empty",
       "Error: 16: the service sent an empty answer\n" + at + " sent an empty answer\n"},
      {"local-longheader", headers},
      {"local-manyheaders", headers},
      {"local-endless", "Error: 11: the answer is larger than 256 MB\nthe answer from " + at +
                            " is larger than 256 MB\n"},
  };
  for (const auto& c : cases) {
    const CliRun r = extract(c.survey, 1, c.environment);
    EXPECT_EQ(r.output, c.output) << c.survey;
    EXPECT_FALSE(fs::exists(result())) << c.survey;
    EXPECT_LT(r.peakKb, (320 << 10) + vv::test::kSanitizerResidentSlackKb)
        << c.survey << ": peak resident kB";
  }
}

// A refused connection, a timeout, a 5xx or an answer that is no FITS file
// moves on to the next address; a 404 does not; when all fail, each is named.
TEST_F(SurveyTest, MirrorsAreTriedInTurnAndAllFailuresAreNamed) {
  const std::string at = "127.0.0.1:" + std::to_string(server->port());
  for (const char* survey : {"mirror-after-refused", "mirror-after-html"}) {
    fs::remove(result());
    const CliRun r = extract(survey);
    ASSERT_EQ(r.status, 0) << survey << ": " << r.output;
    EXPECT_EQ(r.output, "") << survey;
    EXPECT_EQ(readCut(result()).n1, 302) << survey;
  }
  EXPECT_EQ(server->hits("/good/1"), 1);
  EXPECT_EQ(server->hits("/good/2"), 1);
  EXPECT_EQ(server->hits("/html"), 1);
  // The answer kept from the mirror serves the next request without a try
  // of the address that failed.
  fs::remove(result());
  ASSERT_EQ(extract("mirror-after-html").status, 0);
  EXPECT_EQ(server->hits("/html"), 1);
  EXPECT_EQ(server->hits("/good/2"), 1);

  fs::remove(result());
  const CliRun missing = extract("mirror-after-404");
  EXPECT_EQ(missing.output, "Error: 9: the service answered HTTP 404\nHTTP 404 from " + at + "\n");
  EXPECT_EQ(server->hits("/good/3"), 0);

  const CliRun all = extract("mirror-all-fail");
  EXPECT_EQ(all.status, GETDSS_HTTP_STATUS);
  EXPECT_EQ(all.output,
            "Error: 9: the service answered HTTP 500\nconnection refused by 127.0.0.1:" +
                std::to_string(refusedPort) + "; the answer is not a FITS file (text/html from " +
                at + "); timed out after 2 s waiting for " + at + "; HTTP 500 from " + at + "\n");
  EXPECT_FALSE(fs::exists(result()));
}

// A service that resamples itself (hips2fits) asks for the field in pixels of
// subsample arc seconds and its answer is written as the result as it came.
TEST_F(SurveyTest, AnImageAnswerIsTheResultAsItCame) {
  const CliRun url = runCli("",
                            "extract --survey hips2fits-dss2-red --ra 3:09.5 --dec 42:33 "
                            "--width 8 --height 5 --subsample 2 --print-url");
  EXPECT_EQ(url.output, server->base() + "/good/image?fov=0.1333333&width=240\n");
  const CliRun r = extract("hips2fits-dss2-red", 2);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(fileText(result()), fileText(dir.str("answer.fits")));
  const CliRun builtin = runCli("XDG_CONFIG_HOME=" + dir.str("none") + " ",
                                "extract --survey hips2fits-dss2-red --ra 3:09.5 --dec 42:33 "
                                "--width 8 --height 5 --subsample 2 --print-url");
  EXPECT_EQ(builtin.output,
            "https://alasky.cds.unistra.fr/hips-image-services/hips2fits?hips=CDS%2FP%2FDSS2%2Fred"
            "&ra=47.3750000&dec=42.5500000&fov=0.1333333&width=240&height=150&projection=TAN"
            "&format=fits\n");
}

TEST_F(SurveyTest, TrustedHttpsServiceIsTakenAlsoThroughAnHttpsRedirect) {
  for (const char* survey : {"local-tls", "local-tls-to-tls"}) {
    fs::remove(result());
    const CliRun r = extract(survey);
    ASSERT_EQ(r.status, 0) << survey << ": " << r.output;
    const Cut cut = readCut(result());
    EXPECT_EQ(cut.n1, 302) << survey;
    EXPECT_EQ(cut.n2, 203) << survey;
    fs::remove_all(dir.path() / "cache");
  }
}

TEST_F(SurveyTest, ResolveTakesPositionsAndBuiltinNamesOfflineAndAsksTheResolverOnce) {
  const struct {
    const char* text;
    int status;
    std::string output;
  } cases[] = {
      {"'00h42m44.3s +41\xC2\xB0"
       "16\xE2\x80\xB2"
       "09\xE2\x80\xB3'",
       0, "10.6845833\t41.2691667\t 0: 42  44.30\t+41: 16  09.0\tposition\n"},
      {"'Messier 31'", 0, "10.6845833\t41.2691667\t 0: 42  44.30\t+41: 16  09.0\tbuilt-in\n"},
      {"'NGC 7000'", 0, "314.7000000\t44.3333333\t20: 58  48.00\t+44: 20  00.0\tbuilt-in\n"},
      {"'NGC 1 a'", 0, "10.6847083\t41.2687500\t 0: 42  44.33\t+41: 16  07.5\tresolver\n"},
      {"'NGC 1 a'", 0, "10.6847083\t41.2687500\t 0: 42  44.33\t+41: 16  07.5\tresolver\n"},
      {"unknown", GETDSS_NAME_NOT_FOUND, "Error: 17: the name resolver does not know unknown\n"},
  };
  for (const auto& c : cases) {
    const CliRun r = runCli("", std::string("resolve ") + c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.output, c.output) << c.text;
  }
  EXPECT_EQ(server->hits("/sesame"), 2) << "one for NGC 1 a (then cached), one for unknown";
}

int32_t cancelAtOnce(void* context, int64_t, int64_t) {
  ++*static_cast<int*>(context);
  return 1;
}

TEST_F(SurveyTest, ProgressCallbackCancelsAWaitingRequest) {
  Request q("", result(), "");
  q.at({0.8, 0.74});
  int calls = 0;
  std::array<char, 256> message{};
  GetdssSurveyCall call{};
  call.progress = cancelAtOnce;
  call.context = &calls;
  call.message = message.data();
  call.messageSize = static_cast<int32_t>(message.size());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ImageExtractFromSurvey(&q.r, "local-hang", &call), GETDSS_CANCELLED);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.9)
      << "ended by the callback, not by the 2 s timeout";
  EXPECT_STREQ(message.data(), "cancelled");
  EXPECT_GE(calls, 1);
  EXPECT_FALSE(fs::exists(result()));
  EXPECT_EQ(folderEntries(dir.path() / "out"), std::vector<std::string>{});
}

}  // namespace
