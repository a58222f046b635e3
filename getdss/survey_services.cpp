#include "survey_services.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <numbers>

#include "base/ascii_text.h"
#include "fits_text.h"
#include "user_files.h"

namespace getdss {
namespace {

constexpr double kRadToDeg = 180 / std::numbers::pi;

std::string stsci(std::string_view survey) {
  return "https://archive.stsci.edu/cgi-bin/dss_search?v=" + std::string(survey) +
         "&r={ra_hms}&d={dec_dms}&e=J2000&h={height_arcmin}&w={width_arcmin}&f=fits";
}

std::string eso(std::string_view survey) {
  return "https://archive.eso.org/dss/dss?ra={ra_hms}&dec={dec_dms}&equinox=J2000"
         "&x={width_arcmin}&y={height_arcmin}&mime-type=application/x-fits&Sky-Survey=" +
         std::string(survey);
}

const std::string kAlasky = "https://alasky.cds.unistra.fr/";
const std::string kAlaskyMirror = "https://alaskybis.cds.unistra.fr/";

SurveyService cdsHips(std::string name, std::string title, const std::string& path) {
  SurveyService s{std::move(name), std::move(title), kAlasky + path, 60, {kAlaskyMirror + path}};
  s.hips = true;
  return s;
}

SurveyService hips2fits(std::string name, std::string title, const std::string& hipsId) {
  SurveyService s{std::move(name),
                  std::move(title),
                  kAlasky + "hips-image-services/hips2fits?hips=" + hipsId +
                      "&ra={ra_deg}&dec={dec_deg}&fov={fov_deg}&width={width_px}"
                      "&height={height_px}&projection=TAN&format=fits",
                  60,
                  {}};
  s.imageAnswer = true;
  return s;
}

bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool validName(std::string_view s) {
  if (s.empty() || s.size() > 63) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return isAsciiAlnum(c) || c == '_' || c == '-' || c == '.';
  });
}

bool validUrl(std::string_view s) {
  if (!(s.starts_with("https://") || s.starts_with("http://"))) return false;
  return std::none_of(s.begin(), s.end(), [](unsigned char c) { return c <= ' ' || c == 127; });
}

std::string fixed(double value, int decimals) {
  std::array<char, 64> buf{};
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  return std::string(buf.data(), r.ptr);
}

std::string twoDigits(long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// value [units] as whole units, minutes and seconds rounded to `decimals`,
// carried so that no field reaches 60.
void sexagesimal(double value, int decimals, long& units, long& minutes, double& seconds) {
  const double scale = std::pow(10.0, decimals);
  const long long total = std::llround(value * 3600 * scale);  // in 1/scale seconds
  const long long perMinute = static_cast<long long>(60 * scale);
  const long long perUnit = 60 * perMinute;
  units = static_cast<long>(total / perUnit);
  minutes = static_cast<long>(total % perUnit / perMinute);
  seconds = static_cast<double>(total % perMinute) / scale;
}

std::string secondsText(double seconds, int decimals) {
  std::string s = fixed(seconds, decimals);
  return seconds < 10 ? "0" + s : s;
}

std::string shortDecimal(double v) {
  std::string s = fixed(v, 4);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string plusEncoded(std::string s) {
  std::string out;
  for (char c : s) out += c == '+' ? std::string("%2B") : std::string(1, c);
  return out;
}

std::string replaceAll(std::string_view text, std::string_view key, const std::string& value) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t i; (i = text.find(key, pos)) != std::string_view::npos; pos = i + key.size()) {
    out.append(text.substr(pos, i - pos));
    out += value;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

const std::vector<SurveyService>& builtinSurveys() {
  static const std::vector<SurveyService> services = {
      {"poss1_red", "STScI DSS1 red (POSS-I E, SERC-J south)", stsci("poss1_red"), 60, {}},
      {"poss1_blue", "STScI DSS1 blue (POSS-I O)", stsci("poss1_blue"), 60, {}},
      {"poss2ukstu_red", "STScI DSS2 red (POSS-II F, SERC-ER)", stsci("poss2ukstu_red"), 60, {}},
      {"poss2ukstu_blue", "STScI DSS2 blue (POSS-II J, SERC-J)", stsci("poss2ukstu_blue"), 60, {}},
      {"poss2ukstu_ir", "STScI DSS2 infrared (POSS-II N, SERC-I)", stsci("poss2ukstu_ir"), 60, {}},
      {"quickv", "STScI Quick V (GSC 1 plates)", stsci("quickv"), 60, {}},
      {"eso-dss1", "ESO DSS1", eso("DSS1"), 60, {}},
      {"eso-dss2-red", "ESO DSS2 red", eso("DSS2-red"), 60, {}},
      {"eso-dss2-blue", "ESO DSS2 blue", eso("DSS2-blue"), 60, {}},
      {"eso-dss2-infrared", "ESO DSS2 infrared", eso("DSS2-infrared"), 60, {}},
      cdsHips("cds-dss2-red", "CDS DSS2 red (HiPS)", "DSS/DSS2Merged"),
      cdsHips("cds-dss2-blue", "CDS DSS2 blue (HiPS)", "DSS/DSS2-blue-XJ-S"),
      cdsHips("cds-dss2-infrared", "CDS DSS2 infrared (HiPS)", "DSS/DSS2-NIR"),
      cdsHips("cds-dss-colour", "CDS DSS colour as grey (HiPS)", "DSS/DSSColor"),
      cdsHips("cds-2mass-j", "CDS 2MASS J (HiPS)", "2MASS/J"),
      cdsHips("cds-2mass-h", "CDS 2MASS H (HiPS)", "2MASS/H"),
      cdsHips("cds-2mass-k", "CDS 2MASS K (HiPS)", "2MASS/K"),
      cdsHips("cds-panstarrs-g", "CDS PanSTARRS DR1 g (HiPS)", "Pan-STARRS/DR1/g"),
      cdsHips("cds-panstarrs-r", "CDS PanSTARRS DR1 r (HiPS)", "Pan-STARRS/DR1/r"),
      cdsHips("cds-panstarrs-i", "CDS PanSTARRS DR1 i (HiPS)", "Pan-STARRS/DR1/i"),
      cdsHips("cds-panstarrs-z", "CDS PanSTARRS DR1 z (HiPS)", "Pan-STARRS/DR1/z"),
      cdsHips("cds-panstarrs-y", "CDS PanSTARRS DR1 y (HiPS)", "Pan-STARRS/DR1/y"),
      hips2fits("hips2fits-dss2-red", "CDS hips2fits DSS2 red", "CDS%2FP%2FDSS2%2Fred"),
  };
  return services;
}

const std::vector<SurveyService>& builtinConeServices() {
  static const std::vector<SurveyService> services = [] {
    const auto vizier = [](const char* name, const char* title, const char* table) {
      SurveyService s{
          name,
          title,
          std::string("https://vizier.cds.unistra.fr/viz-bin/conesearch/") + table + "?",
          60,
          {}};
      s.cone = true;
      return s;
    };
    return std::vector<SurveyService>{
        vizier("gaia-dr3", "Gaia DR3 (VizieR I/355)", "I/355/gaiadr3"),
        vizier("ucac4", "UCAC4 (VizieR I/322A)", "I/322A/out"),
        vizier("tycho2", "Tycho-2 (VizieR I/259)", "I/259/tyc2"),
    };
  }();
  return services;
}

SurveyConfig parseSurveyConfig(std::string_view text, std::string& error) {
  SurveyConfig config;
  config.services = builtinSurveys();
  config.cones = builtinConeServices();
  config.sesame = {std::string(kSesameSection), "CDS Sesame", kSesameTemplate, 60, {}};
  const SurveyConfig defaults = config;
  error.clear();

  SurveyService current;
  bool inSection = false;
  int sectionLine = 0;
  auto fail = [&](int line, const std::string& what) {
    error = "surveys.conf line " + std::to_string(line) + ": " + what;
    return defaults;
  };
  // Ends the open section; false with error set when it is incomplete.
  auto close = [&]() {
    if (!inSection) return true;
    inSection = false;
    if (current.name == kSesameSection) {
      config.sesame.urlTemplate =
          current.urlTemplate.empty() ? config.sesame.urlTemplate : current.urlTemplate;
      config.sesame.timeoutSeconds = current.timeoutSeconds;
      config.sesame.mirrors = current.mirrors;
      return true;
    }
    const auto named = [&](const SurveyService& s) { return s.name == current.name; };
    // A section of a built-in cone search's name without an address of its
    // own changes that one.
    const bool cone =
        current.cone || (!current.hips && current.urlTemplate.empty() &&
                         std::any_of(config.cones.begin(), config.cones.end(), named));
    std::vector<SurveyService>& list = cone ? config.cones : config.services;
    auto it = std::find_if(list.begin(), list.end(), named);
    if (it != list.end()) {
      if (current.title.empty()) current.title = it->title;
      if (current.urlTemplate.empty()) {
        current.urlTemplate = it->urlTemplate;
        current.mirrors.insert(current.mirrors.begin(), it->mirrors.begin(), it->mirrors.end());
        current.hips = it->hips;
        current.cone = it->cone;
      }
      current.imageAnswer = it->imageAnswer && !current.hips && !current.cone;
    }
    if (current.title.empty() || current.urlTemplate.empty()) {
      fail(sectionLine,
           "section [" + current.name + "] needs both title and " + (cone ? "cone" : "url"));
      return false;
    }
    if (it != list.end())
      *it = current;
    else
      list.push_back(current);
    return true;
  };

  int lineNo = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = vv::trimmed(text.substr(pos, end - pos), vv::kLineBlanks);
    pos = end + 1;
    ++lineNo;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      if (!close()) return defaults;
      if (line.back() != ']') return fail(lineNo, "a section line ends with ']'");
      const std::string_view name = vv::trimmed(line.substr(1, line.size() - 2), vv::kLineBlanks);
      if (!validName(name))
        return fail(lineNo, "a survey name is 1 to 63 letters, digits, '_', '-' or '.'");
      current = SurveyService{std::string(name), "", "", 60, {}};
      inSection = true;
      sectionLine = lineNo;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail(lineNo, "expected 'key = value' or '[name]'");
    if (!inSection) return fail(lineNo, "a setting before the first [name] section");
    const std::string_view key = vv::trimmed(line.substr(0, eq), vv::kLineBlanks);
    const std::string_view value = vv::trimmed(line.substr(eq + 1), vv::kLineBlanks);
    if (key == "title") {
      if (value.empty()) return fail(lineNo, "the title is empty");
      current.title = value;
    } else if (key == "cone") {
      if (!validUrl(value))
        return fail(lineNo, "the cone starts with https:// or http:// and has no blanks");
      if (!current.urlTemplate.empty() && !current.cone)
        return fail(lineNo, "a section has one of url, hips or cone");
      current.cone = true;
      if (current.urlTemplate.empty())
        current.urlTemplate = value;
      else
        current.mirrors.emplace_back(value);
    } else if (key == "hips") {
      if (current.cone) return fail(lineNo, "a section has one of url, hips or cone");
      if (!validUrl(value) &&
          !(value.starts_with("/") && value.find('\n') == std::string_view::npos))
        return fail(lineNo, "hips is an https:// or http:// base URL or a folder's absolute path");
      if (!current.urlTemplate.empty() && !current.hips)
        return fail(lineNo, "a section has either url or hips");
      current.hips = true;
      if (current.urlTemplate.empty())
        current.urlTemplate = value;
      else
        current.mirrors.emplace_back(value);
    } else if (key == "url" || key == "mirror") {
      if (key == "url" && current.hips) return fail(lineNo, "a section has either url or hips");
      if (key == "url" && current.cone)
        return fail(lineNo, "a section has one of url, hips or cone");
      if (key == "mirror" && current.hips && value.starts_with("/")) {
        current.mirrors.emplace_back(value);
        continue;
      }
      if (!validUrl(value))
        return fail(lineNo, "the " + std::string(key) +
                                " starts with https:// or http:// and has no blanks");
      // Every address after the first is a mirror, whichever key gives it.
      if (key == "mirror" || !current.urlTemplate.empty())
        current.mirrors.emplace_back(value);
      else
        current.urlTemplate = value;
    } else if (key == "timeout") {
      int seconds = 0;
      const auto r = std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (r.ec != std::errc() || r.ptr != value.data() + value.size() || seconds < 1 ||
          seconds > 3600)
        return fail(lineNo, "the timeout is a whole number of seconds from 1 to 3600");
      current.timeoutSeconds = seconds;
    } else {
      return fail(lineNo, "unknown key '" + std::string(key) + "' (title, url, timeout)");
    }
  }
  if (!close()) return defaults;
  return config;
}

SurveyConfig loadSurveyConfig(std::string& error) {
  error.clear();
  const std::string folder = userFolder(UserFolderKind::config);
  std::string text;
  const std::string path = folder + "/surveys.conf";
  if (folder.empty()) return parseSurveyConfig("", error);
  vv::FileRefusal refusal;
  if (!readFile(path, text, &refusal)) {
    // Missing is no error; a folder, a FIFO or an unreadable file is named.
    SurveyConfig defaults = parseSurveyConfig("", error);
    if (refusal.notRegular || (refusal.error != 0 && refusal.error != ENOENT))
      error = refusal.text(path) + "; the built-in surveys are used";
    return defaults;
  }
  SurveyConfig config = parseSurveyConfig(text, error);
  if (!error.empty()) error = path + error.substr(std::string_view("surveys.conf").size());
  return config;
}

std::vector<std::string> addressesOf(const SurveyService& service) {
  std::vector<std::string> all{service.urlTemplate};
  all.insert(all.end(), service.mirrors.begin(), service.mirrors.end());
  return all;
}

const SurveyService* findSurvey(const SurveyConfig& config, std::string_view name) {
  for (const SurveyService& s : config.services)
    if (s.name == name) return &s;
  return nullptr;
}

const SurveyService* findConeService(const SurveyConfig& config, std::string_view name) {
  for (const SurveyService& s : config.cones)
    if (s.name == name) return &s;
  return nullptr;
}

std::string coneSearchUrl(std::string_view base, double raDeg, double decDeg, double radiusDeg) {
  raDeg = std::fmod(raDeg, 360.0);
  if (raDeg < 0) raDeg += 360;
  std::string ra = fixed(raDeg, 7);
  if (ra == "360.0000000") ra = "0.0000000";
  std::string url(base);
  if (url.find('?') == std::string::npos)
    url += '?';
  else if (url.back() != '?' && url.back() != '&')
    url += '&';
  std::string dec = fixed(decDeg, 7);
  if (dec == "-0.0000000") dec = "0.0000000";
  return url + "RA=" + ra + "&DEC=" + dec + "&SR=" + fixed(radiusDeg, 7);
}

std::string surveyUrl(std::string_view urlTemplate, double ra, double dec, double widthArcmin,
                      double heightArcmin, int subsample) {
  double raDeg = std::fmod(ra * kRadToDeg, 360.0);
  if (raDeg < 0) raDeg += 360;
  std::string raDegText = fixed(raDeg, 7);
  if (raDegText == "360.0000000") raDegText = "0.0000000";
  const double decDeg = dec * kRadToDeg;

  long h = 0, m = 0;
  double s = 0;
  sexagesimal(raDeg / 15, 2, h, m, s);
  h %= 24;
  const std::string raHms = twoDigits(h) + ":" + twoDigits(m) + ":" + secondsText(s, 2);
  long d = 0, dm = 0;
  double ds = 0;
  sexagesimal(std::fabs(decDeg), 1, d, dm, ds);
  const std::string decDms = std::string(std::signbit(decDeg) && (d || dm || ds) ? "-" : "+") +
                             twoDigits(d) + ":" + twoDigits(dm) + ":" + secondsText(ds, 1);
  std::string decDegText = fixed(decDeg, 7);
  if (decDegText == "-0.0000000") decDegText = "0.0000000";

  std::string url(urlTemplate);
  url = replaceAll(url, "{ra_deg}", raDegText);
  url = replaceAll(url, "{dec_deg}", decDegText);
  url = replaceAll(url, "{ra_hms}", raHms);
  url = replaceAll(url, "{dec_dms}", plusEncoded(decDms));
  url = replaceAll(url, "{width_arcmin}", shortDecimal(widthArcmin));
  url = replaceAll(url, "{height_arcmin}", shortDecimal(heightArcmin));
  std::string fov = fixed(widthArcmin / 60, 7);
  while (fov.back() == '0') fov.pop_back();
  if (fov.back() == '.') fov.pop_back();
  url = replaceAll(url, "{fov_deg}", fov);
  const auto pixels = [&](double arcmin) {
    return std::to_string(std::max(1LL, std::llround(arcmin * 60 / std::max(1, subsample))));
  };
  url = replaceAll(url, "{width_px}", pixels(widthArcmin));
  url = replaceAll(url, "{height_px}", pixels(heightArcmin));
  return url;
}

std::string sesameUrl(std::string_view urlTemplate, std::string_view name) {
  static const char* hex = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : name) {
    if (isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return replaceAll(urlTemplate, "{name}", encoded);
}

}  // namespace getdss
