// Online survey services: their definitions, the built-in ones, surveys.conf,
// and the URL of a request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace getdss {

struct SurveyService {
  std::string name;                  // [a-z0-9_-], as named in surveys.conf's section
  std::string title;                 // as the viewer lists it
  std::string urlTemplate;           // with the placeholders of surveyUrl
  int timeoutSeconds = 60;           // the whole request; connecting takes at most 15 of them
  std::vector<std::string> mirrors;  // further templates, tried after urlTemplate in order
  // A HiPS tree: urlTemplate and the mirrors are base URLs or local folders.
  bool hips = false;
  // The answer is an image with its own WCS, taken as the result as it is
  // (a cut-out service such as hips2fits that resamples itself).
  bool imageAnswer = false;
  // An IVOA Simple Cone Search: urlTemplate and the mirrors are its base
  // URLs (coneSearchUrl), the answer a VOTable. Kept apart from the image
  // surveys (SurveyConfig::cones).
  bool cone = false;
};

// urlTemplate, then the mirrors.
std::vector<std::string> addressesOf(const SurveyService& service);

// The services of STScI's dss_search and ESO's dss server, CDS's HiPS trees
// of DSS2, 2MASS and PanSTARRS DR1 (with their mirrors) and its hips2fits
// service, https.
const std::vector<SurveyService>& builtinSurveys();

// The cone searches of VizieR's Gaia DR3 (I/355/gaiadr3), UCAC4 (I/322A/out)
// and Tycho-2 (I/259/tyc2), https, at their published SCS addresses.
const std::vector<SurveyService>& builtinConeServices();

// The name resolver's section and its template (placeholder {name}).
inline constexpr std::string_view kSesameSection = "sesame";
inline constexpr const char* kSesameTemplate =
    "https://cds.unistra.fr/cgi-bin/nph-sesame/-oI/SNV?{name}";

// What surveys.conf adds to the built-in services.
struct SurveyConfig {
  std::vector<SurveyService> services;  // the built-in ones, replaced or added to
  SurveyService sesame;                 // name "sesame"; template kSesameTemplate unless set
  std::vector<SurveyService> cones;     // the built-in cone searches, replaced or added to
};

// Reads the INI text of surveys.conf over the built-in services: "[name]"
// starts a section, then "key = value" lines (title, url, mirror, timeout in
// whole seconds 1..3600; cone instead of url for a cone search, whose
// section goes to cones; the first url is the service's address, every
// further url or mirror line a mirror); blank lines and lines starting with '#' or ';' are
// skipped. A section of a built-in name replaces that service (keys left out
// keep its values; mirrors without a url are added to its url); a new one
// needs both title and url; [sesame] takes url and timeout. On the first malformed
// line, error is set to "surveys.conf line N: <what>" and the result is the
// built-in services alone (with the default resolver).
SurveyConfig parseSurveyConfig(std::string_view text, std::string& error);

// surveys.conf in the user's config folder, read with parseSurveyConfig; a
// missing file is no error. error names the file's full path on a bad line,
// and on a file that is not a regular one (a folder, a FIFO: not waited on)
// or cannot be opened; the built-in services are then the result.
SurveyConfig loadSurveyConfig(std::string& error);

// The service named name, or null.
const SurveyService* findSurvey(const SurveyConfig& config, std::string_view name);
// The cone search named name, or null.
const SurveyService* findConeService(const SurveyConfig& config, std::string_view name);

// A cone search's query: base, then "?" (none when base ends in "?" or "&";
// "&" when it already has a query), then RA=, DEC= and SR= in degrees with 7
// decimals (RA in 0..360, "-" only for a southern DEC).
std::string coneSearchUrl(std::string_view base, double raDeg, double decDeg, double radiusDeg);

// The URL of a field, the template with its placeholders replaced:
//   {ra_deg} {dec_deg}   J2000 [deg], 7 decimals ("10.6847083", "-30.5000000")
//   {ra_hms}             "hh:mm:ss.ss", hours 00..23
//   {dec_dms}            "+dd:mm:ss.s" (sign always)
//   {width_arcmin} {height_arcmin}  shortest decimal of the value, at most 4
//                        decimals ("10", "7.5")
//   {fov_deg}            the width [deg], shortest decimal, at most 7 decimals
//   {width_px} {height_px}  the sizes in pixels of 1 arcsec times subsample,
//                        rounded, at least 1
// Rounding never gives 24 hours, 60 minutes or 60 seconds (23:59:59.996 is
// 00:00:00.00, 360.00000004 deg is 0.0000000). A '+' of a value is written
// %2B, since a query string reads a plain '+' as a space. ra, dec [rad].
std::string surveyUrl(std::string_view urlTemplate, double ra, double dec, double widthArcmin,
                      double heightArcmin, int subsample = 1);

// The resolver's URL: {name} replaced by the name percent-encoded (RFC 3986
// unreserved characters kept).
std::string sesameUrl(std::string_view urlTemplate, std::string_view name);

}  // namespace getdss
