// Every object of the built-in name list against Stellarium's own position of
// it (its Remote Control's /api/objects/info, raJ2000/decJ2000), with
// Stellarium's clock at J2000.0 and its aberration off so that the stars'
// positions are their catalogue places. stellarium_session.sh starts
// Stellarium and passes its address.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <string>

#include "viewer/object_catalogue.h"

namespace {

constexpr double kRad = std::numbers::pi / 180;
constexpr double kArcmin = 1.0 / 60, kArcsec = 1.0 / 3600;  // [deg]

size_t collect(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// GET (post empty) or POST url; the body, empty on any failure.
std::string http(const std::string& url, const std::string& post = "") {
  std::string body;
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  if (!post.empty()) curl_easy_setopt(h, CURLOPT_POSTFIELDS, post.c_str());
  long status = 0;
  if (curl_easy_perform(h) != CURLE_OK ||
      (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status), status != 200))
    body.clear();
  curl_easy_cleanup(h);
  return body;
}

double separationDeg(double ra1, double dec1, double ra2, double dec2) {
  const double sd = std::sin((dec2 - dec1) * kRad / 2), sr = std::sin((ra2 - ra1) * kRad / 2);
  return 2 *
         std::asin(std::sqrt(sd * sd + std::cos(dec1 * kRad) * std::cos(dec2 * kRad) * sr * sr)) /
         kRad;
}

bool isDeepSky(const std::string& name) {
  return name.size() > 1 && (name[0] == 'M' || name[0] == 'C') && name[1] >= '0' && name[1] <= '9';
}

class ObjectNamesAgainstStellarium : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(base_.empty()) << "STELLARIUM_HTTP is not set: run under stellarium_session.sh";
    ASSERT_NE(http(base_ + "/api/stelproperty/set", "id=StelCore.flagUseAberration&value=false"),
              "");
    ASSERT_NE(http(base_ + "/api/main/time", "time=2451545.0&timerate=0"), "");
    const QJsonObject status =
        QJsonDocument::fromJson(QByteArray::fromStdString(http(base_ + "/api/main/status")))
            .object();
    ASSERT_NEAR(status.value("time").toObject().value("jday").toDouble(), 2451545.0, 1e-3);
  }
  QJsonObject info(const std::string& name) {
    char* q = curl_easy_escape(nullptr, name.c_str(), static_cast<int>(name.size()));
    const std::string body = http(base_ + "/api/objects/info?format=json&name=" + q);
    curl_free(q);
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
  }

  std::string base_ = std::getenv("STELLARIUM_HTTP") ? std::getenv("STELLARIUM_HTTP") : "";
};

// Deep-sky objects are written to 0.1 minute of time and 1 arc minute (at
// most 0.9' from the position rounded); stars to 0.1 s and 1" (at most 1.3"),
// while Stellarium's own places of a few stars with a large proper motion lie
// up to 5" from J2000. Each star is asked for by its Hipparcos number, which
// no other star shares (Stellarium's "Alnair" is another star than Alpha
// Gruis).
TEST_F(ObjectNamesAgainstStellarium, EveryBuiltInObjectIsWhereStellariumHasIt) {
  // Stellarium gives Proxima's place of the Hipparcos epoch 1991.25, 33" from
  // J2000 along its motion of 3.9"/year.
  const std::map<std::string, double> ownTolerance = {{"Proxima Centauri", 40 * kArcsec}};
  int checked = 0;
  for (const vv::CatalogueObject& o : vv::builtinObjects()) {
    std::string asked = o.name;
    for (const std::string& other : o.others)
      if (other.starts_with("HIP ")) asked = other;
    const bool deepSky = isDeepSky(o.name);
    EXPECT_TRUE(deepSky || asked.starts_with("HIP ")) << o.name << " has no Hipparcos number";
    const QJsonObject found = info(asked);
    if (!found.value("found").toBool()) {
      ADD_FAILURE() << "Stellarium does not know " << asked << " (" << o.name << ")";
      continue;
    }
    const double ra = std::fmod(found.value("raJ2000").toDouble() + 360, 360);
    const double dec = found.value("decJ2000").toDouble();
    const auto own = ownTolerance.find(o.name);
    const double tolerance = own != ownTolerance.end() ? own->second
                             : deepSky                 ? 1.5 * kArcmin
                                                       : 6 * kArcsec;
    const double off = separationDeg(o.position.ra, o.position.dec, ra, dec);
    EXPECT_LE(off, tolerance) << o.name << " (" << asked << "): listed at " << o.position.ra << ", "
                              << o.position.dec << " deg; Stellarium has " << ra << ", " << dec
                              << " deg, " << off * 3600 << "\" apart";
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(vv::builtinObjects().size()));
}

}  // namespace
