#include "sky/world_solution.h"

#include <erfa.h>
#include <wcslib/dis.h>
#include <wcslib/sph.h>
#include <wcslib/wcs.h>
#include <wcslib/wcserr.h>
#include <wcslib/wcsfix.h>
#include <wcslib/wcsunits.h>
#include <wcslib/wcsutil.h>
#include <wcslib/wcshdr.h>
#include <wcslib/wcsmath.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "base/ascii_text.h"
namespace vv {
namespace {

constexpr double kDegree = std::numbers::pi / 180;

// The supergalactic frame in galactic coordinates, as WCSLIB's Euler angles
// for sphx2s/sphs2x: the galactic longitude of the supergalactic pole, its
// colatitude, the supergalactic longitude of the galactic pole, and the
// colatitude's cosine and sine (de Vaucouleurs' definition: pole at
// l = 47.37, b = 6.32 degrees; zero longitude at l = 137.37, b = 0).
struct SupergalacticEuler {
  double angles[5];
  SupergalacticEuler() {
    angles[0] = 47.37;
    angles[1] = 90 - 6.32;
    angles[2] = 90;
    angles[3] = std::cos(angles[1] * kDegree);
    angles[4] = std::sin(angles[1] * kDegree);
  }
};
const SupergalacticEuler kSupergalactic;

// FK5 positions between the mean equator and equinox of the Julian epoch
// `equinox` and those of J2000 (IAU 1976 precession), in place [rad].
void precessFk5(double equinox, bool fromJ2000, double& ra, double& dec) {
  double date1 = 0, date2 = 0, p[3][3], v[3], w[3];
  eraEpj2jd(equinox, &date1, &date2);
  eraPmat76(date1, date2, p);  // J2000 to the date
  eraS2c(ra, dec, v);
  if (fromJ2000)
    eraRxp(p, v, w);
  else
    eraTrxp(p, v, w);
  eraC2s(w, &ra, &dec);
}

// Supergalactic to galactic coordinates (toGalactic) or back [rad].
SkyPosition rotateSupergalactic(const SkyPosition& from, bool toGalactic) {
  const double lng = from.ra / kDegree, lat = from.dec / kDegree;
  double outLng = 0, outLat = 0;
  if (toGalactic)
    sphx2s(kSupergalactic.angles, 1, 1, 1, 1, &lng, &lat, &outLng, &outLat);
  else
    sphs2x(kSupergalactic.angles, 1, 1, 1, 1, &lng, &lat, &outLng, &outLat);
  return {outLng * kDegree, outLat * kDegree};
}

std::string trimmed(const char* text) { return std::string(trimmedBack(text, " ")); }

// WCSLIB's message for a failed call on `wcs`, or its status text.
std::string wcslibError(const wcsprm* wcs, int status) {
  if (wcs && wcs->err && wcs->err->msg && *wcs->err->msg)
    return std::string("WCSLIB: ") + wcs->err->msg;
  if (status > 0 && status < 14) return std::string("WCSLIB: ") + wcs_errmsg[status];
  return "WCSLIB error " + std::to_string(status);
}

// The quoted value of the first card named `key` (primary: no alternate
// letter), trailing blanks dropped; empty when there is none.
std::string headerText(std::string_view cards, const std::string& key) {
  for (std::size_t at = 0; at + 80 <= cards.size(); at += 80) {
    const std::string_view card = cards.substr(at, 80);
    if (card.substr(0, key.size()) != key) continue;
    if (card.substr(key.size(), 8 - key.size()).find_first_not_of(' ') != std::string_view::npos)
      continue;
    const std::size_t open = card.find('\'', 10);
    const std::size_t close = open == std::string_view::npos ? open : card.find('\'', open + 1);
    if (close == std::string_view::npos) return {};
    return trimmed(std::string(card.substr(open + 1, close - open - 1)).c_str());
  }
  return {};
}

// Drops the messages a failing transformation left in wcs and the layers
// under it: WCSLIB allocates each anew, so failures at many pixels (a picture
// partly off the sky) would otherwise pile them up.
void clearErrors(wcsprm* wcs) {
  wcserr_clear(&wcs->err);
  wcserr_clear(&wcs->lin.err);
  wcserr_clear(&wcs->cel.err);
  wcserr_clear(&wcs->cel.prj.err);
  wcserr_clear(&wcs->spc.err);
  for (disprm* d : {wcs->lin.dispre, wcs->lin.disseq})
    if (d) wcserr_clear(&d->err);
}

// Whether WCSLIB reads a unit text, its common non-standard forms ("DEG",
// "HZ") translated first as unitfix does; the messages it makes are freed
// here, as wcsset and unitfix lose them for a unit they cannot read.
bool unitReads(const char* text) {
  char unit[72];
  std::snprintf(unit, sizeof unit, "%s", text);
  wcserr* err = nullptr;
  wcsutrne(0, unit, &err);
  wcserr_clear(&err);
  int func = 0;
  double scale = 0, powers[WCSUNITS_NTYPE];
  const int status = wcsulexe(unit, &func, &scale, powers, &err);
  wcserr_clear(&err);
  return status == 0;
}

// Why the axes' units refuse the header: a unit WCSLIB cannot read, or a
// celestial axis not in degrees; empty when they do not.
std::string unitRefusal(const wcsprm* wcs) {
  for (int i = 0; i < wcs->naxis; ++i) {
    std::string unit(wcs->cunit[i]);
    while (!unit.empty() && unit.back() == ' ') unit.pop_back();
    if (unit.empty()) continue;
    if (!unitReads(unit.c_str()))
      return "the unit '" + unit + "' of axis " + std::to_string(i + 1) + " is not understood";
    std::string type(wcs->ctype[i]);
    type = type.substr(0, type.find('-'));
    const bool celestial =
        type == "RA" || type == "DEC" ||
        (type.size() == 4 && (type.substr(1) == "LON" || type.substr(1) == "LAT"));
    const std::string lower = lowerAscii(unit);
    if (celestial && lower != "deg" && lower != "degree" && lower != "degrees")
      return "a celestial axis is in '" + unit + "', not in degrees";
  }
  return {};
}

// Whether an axis has a projection code that celfix translates (NCP, GLS).
bool hasOldCelestialCode(const wcsprm* wcs) {
  for (int i = 0; i < wcs->naxis; ++i) {
    const std::string_view type(wcs->ctype[i]);
    if (type.size() >= 8 && (type.substr(5, 3) == "NCP" || type.substr(5, 3) == "GLS")) return true;
  }
  return false;
}

void freeWcs(wcsprm* wcs) {
  if (!wcs) return;
  clearErrors(wcs);  // wcsfree leaves those of the layers under it
  wcsfree(wcs);
  std::free(wcs);
}

// The WCSLIB status texts name the failing routine's cause; they are on
// from the first reading on.
void enableErrorMessages() {
  static std::once_flag once;
  std::call_once(once, [] { wcserr_enable(1); });
}

// Whether a keyword (the card's first 8 columns) belongs to the DSS plate
// solution, which the plate polynomial of sky/plate_solution.h reads.
bool isPlateSolutionKeyword(std::string_view keyword) {
  for (std::string_view prefix :
       {"AMDX", "AMDY", "PPO", "XPIXELSZ", "YPIXELSZ", "CNPIX", "PLTRA", "PLTDEC", "PLTSCALE"})
    if (keyword.substr(0, prefix.size()) == prefix) return true;
  return false;
}

// Whether a card's value (the text before its comment) is a logical, an
// integer, a real or a complex number as FITS writes them: WCSLIB's header
// parser dereferences a null pointer on some other texts (a distortion
// coefficient "14.5s)").
bool isFixedValue(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text == "T" || text == "F") return true;
  if (text.front() == '(' && text.back() == ')') {
    const std::size_t comma = text.find(',');
    return comma != std::string_view::npos && isFixedValue(text.substr(1, comma - 1)) &&
           isFixedValue(text.substr(comma + 1, text.size() - comma - 2));
  }
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'D' || text[i] == 'e' || text[i] == 'd')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// The cards as WCSLIB may be given them: bytes outside printable ASCII as
// blanks, and these cards blanked whole:
// - a string value whose closing quote is not on the card: it is no FITS,
//   and WCSLIB's header parser overruns its buffers on some of them;
// - the DSS plate solution's cards: that solution is the plate polynomial's
//   own, and WCSLIB's translation of them into a distortion dereferences a
//   null text on some headers (a numeric CTYPE).
std::string cardsForWcslib(std::string_view cards) {
  std::string header(cards.substr(0, cards.size() / 80 * 80));
  for (char& c : header)
    if (c < 0x20 || c > 0x7e) c = ' ';
  for (std::size_t at = 0; at < header.size(); at += 80) {
    const std::string_view card(header.data() + at, 80);
    bool wellFormed = true;
    if (card.substr(8, 2) == "= ") {
      const std::size_t value = card.find_first_not_of(' ', 10);
      if (value != std::string_view::npos && card[value] != '\'') {
        wellFormed = isFixedValue(card.substr(value, card.find('/', value) - value));
      } else if (value != std::string_view::npos) {
        // Two quotes in a row stand for one inside the string.
        std::size_t i = value + 1;
        bool closed = false;
        while (i < card.size()) {
          if (card[i] == '\'') {
            if (i + 1 < card.size() && card[i + 1] == '\'') {
              i += 2;
              continue;
            }
            closed = true;
            break;
          }
          ++i;
        }
        wellFormed = closed;
      }
    }
    if (!wellFormed || isPlateSolutionKeyword(card.substr(0, 8))) header.replace(at, 80, 80, ' ');
  }
  return header;
}

}  // namespace

WorldSolution::~WorldSolution() {
  for (std::size_t i = 1; i < kCopies; ++i) freeWcs(copies_[i].wcs);
  freeWcs(wcs_);
}

// One of the solution's structs, held for the caller alone: the first free
// one, a copy made for a free slot without one, or else the first, waited
// for. The holder of the first waits for no other, so none waits in a
// circle.
class WorldSolution::Held {
 public:
  explicit Held(const WorldSolution& s) {
    for (std::size_t i = 0; i < kCopies; ++i) {
      Copy& c = s.copies_[i];
      if (!c.lock.try_lock()) continue;
      if (i == 0)
        c.wcs = s.wcs_;
      else if (!c.wcs)
        c.wcs = s.copyOfFirst();
      if (c.wcs) {
        held_ = &c;
        return;
      }
      c.lock.unlock();
    }
    held_ = &s.copies_[0];
    held_->lock.lock();
    held_->wcs = s.wcs_;
  }
  ~Held() { held_->lock.unlock(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  wcsprm* wcs() const { return held_->wcs; }

 private:
  Copy* held_ = nullptr;
};

wcsprm* WorldSolution::copyOfFirst() const {
  auto* copy = static_cast<wcsprm*>(std::calloc(1, sizeof(wcsprm)));
  if (!copy) return nullptr;
  copy->flag = -1;
  int status = 0;
  {
    std::lock_guard<std::mutex> hold(copies_[0].lock);
    status = wcssub(1, wcs_, nullptr, nullptr, copy);
  }
  if (status == 0) status = wcsset(copy);
  if (status != 0) {
    freeWcs(copy);
    return nullptr;
  }
  return copy;
}

WorldSolution::Reading WorldSolution::read(std::string_view cards) {
  enableErrorMessages();
  Reading reading;
  std::string header = cardsForWcslib(cards);
  int nreject = 0, nwcs = 0;
  wcsprm* all = nullptr;
  const int parsed = wcspih(header.data(), static_cast<int>(header.size() / 80), WCSHDR_all, 0,
                            &nreject, &nwcs, &all);
  if (parsed != 0) {
    reading.refusal = "WCSLIB cannot read the header: " + wcslibError(nullptr, parsed);
    return reading;
  }
  const wcsprm* primary = nullptr;
  for (int i = 0; i < nwcs; ++i)
    if (all[i].alt[0] == ' ' || all[i].alt[0] == '\0') primary = &all[i];
  std::unique_ptr<WorldSolution> s(new WorldSolution);
  int status = 0;
  if (primary) {
    s->wcs_ = static_cast<wcsprm*>(std::calloc(1, sizeof(wcsprm)));
    s->wcs_->flag = -1;
    status = wcssub(1, primary, nullptr, nullptr, s->wcs_);
  }
  // wcsvfree, like wcsfree, leaves the messages the parser put in each.
  for (int i = 0; i < nwcs; ++i) clearErrors(&all[i]);
  wcsvfree(&nwcs, &all);
  if (!primary) {
    reading.refusal = "no celestial axes";
    return reading;
  }
  wcsprm* wcs = s->wcs_;
  if (status == 0) {
    if (std::string refusal = unitRefusal(wcs); !refusal.empty()) {
      reading.refusal = std::move(refusal);
      return reading;
    }
    // NCP as SIN (GLS as SFL), old date, observatory and unit forms, one
    // routine at a time with its messages dropped after it. celfix runs
    // wcsset itself and leaves the messages of a header that cannot be set
    // where nothing frees them, so it runs only for the codes it translates.
    for (const auto& fix : {+[](wcsprm* w) { cdfix(w); }, +[](wcsprm* w) { datfix(w); },
                            +[](wcsprm* w) { obsfix(0, w); }, +[](wcsprm* w) { unitfix(0, w); },
                            +[](wcsprm* w) { spcfix(w); }}) {
      fix(wcs);
      clearErrors(wcs);
    }
    if (hasOldCelestialCode(wcs)) {
      celfix(wcs);
      clearErrors(wcs);
    }
    status = wcsset(wcs);
  }
  if (status != 0) {
    reading.refusal = wcslibError(wcs, status);
    return reading;
  }
  if (wcs->lng < 0 || wcs->lat < 0 || wcs->lng > 1 || wcs->lat > 1) {
    reading.refusal = "no celestial axes";
    return reading;
  }
  s->lng_ = wcs->lng;
  s->lat_ = wcs->lat;
  const std::string lngtyp = trimmed(wcs->lngtyp), lattyp = trimmed(wcs->lattyp);
  const std::string radesys = trimmed(wcs->radesys);
  const bool equinoxGiven = !undefined(wcs->equinox);
  if (lngtyp == "RA" && lattyp == "DEC") {
    if (radesys == "ICRS" || (radesys.empty() && !equinoxGiven)) {
      s->frame_ = SkyFrame::icrs;
    } else if (radesys == "FK5" || (radesys.empty() && wcs->equinox >= 1984)) {
      s->frame_ = SkyFrame::fk5;
      s->equinox_ = equinoxGiven ? wcs->equinox : 2000;
    } else if (radesys == "FK4" || radesys.empty()) {
      s->frame_ = SkyFrame::fk4;
      s->equinox_ = equinoxGiven ? wcs->equinox : 1950;
      if (s->equinox_ != 1950) {
        reading.refusal = "FK4 coordinates of an equinox other than B1950 are not supported";
        return reading;
      }
      if (!undefined(wcs->mjdobs)) s->besselianEpoch_ = eraEpb(2400000.5, wcs->mjdobs);
    } else {
      reading.refusal = "the frame " + radesys + " is not supported";
      return reading;
    }
  } else if (lngtyp == "GLON" && lattyp == "GLAT") {
    s->frame_ = SkyFrame::galactic;
  } else if (lngtyp == "ELON" && lattyp == "ELAT") {
    s->frame_ = SkyFrame::ecliptic;
    s->equinox_ = equinoxGiven ? wcs->equinox : 2000;
  } else if (lngtyp == "SLON" && lattyp == "SLAT") {
    s->frame_ = SkyFrame::supergalactic;
  } else {
    // Solar and planetary longitude and latitude are no sky positions.
    reading.refusal = "no celestial axes";
    return reading;
  }
  switch (s->frame_) {
    case SkyFrame::icrs:
      break;
    case SkyFrame::fk5:
      if (s->equinox_ != 2000) {
        char name[32];
        std::snprintf(name, sizeof name, "FK5 J%g", s->equinox_);
        s->frameName_ = name;
      }
      break;
    case SkyFrame::fk4:
      s->frameName_ = "FK4 B1950";
      break;
    case SkyFrame::galactic:
      s->frameName_ = "galactic";
      break;
    case SkyFrame::ecliptic:
      s->frameName_ = "ecliptic";
      break;
    case SkyFrame::supergalactic:
      s->frameName_ = "supergalactic";
      break;
  }
  const bool equatorial =
      s->frame_ == SkyFrame::icrs || s->frame_ == SkyFrame::fk5 || s->frame_ == SkyFrame::fk4;
  s->longitudeLabel_ = equatorial         ? "RA"
                       : lngtyp == "GLON" ? "l"
                       : lngtyp == "ELON" ? "lambda"
                                          : "SGL";
  s->latitudeLabel_ = equatorial         ? "Dec"
                      : lngtyp == "GLON" ? "b"
                      : lngtyp == "ELON" ? "beta"
                                         : "SGB";

  // The projection code as the header gives it (WCSLIB reads NCP as SIN).
  std::string ctype = headerText(header, "CTYPE" + std::to_string(wcs->lng + 1));
  if (ctype.empty()) ctype = wcs->ctype[wcs->lng];
  s->projection_ = ctype.size() >= 8 && ctype[4] == '-' ? trimmed(ctype.substr(5, 3).c_str())
                                                        : std::string(wcs->cel.prj.code);
  if (ctype.size() > 8 && ctype[8] == '-') s->projection_ += trimmed(ctype.c_str() + 8);

  // The reference world values of the other axes, at the first plane.
  const int n = wcs->naxis;
  std::vector<double> pixel(static_cast<std::size_t>(n), 1.0), img(pixel), world(pixel);
  pixel[0] = wcs->crpix[0];
  if (n > 1) pixel[1] = wcs->crpix[1];
  double phi = 0, theta = 0;
  int stat = 0;
  if (wcsp2s(wcs, 1, n, pixel.data(), img.data(), &phi, &theta, world.data(), &stat) != 0) {
    clearErrors(wcs);
    world.assign(wcs->crval, wcs->crval + n);
  }
  s->referenceWorld_ = world;
  reading.solution = std::move(s);
  return reading;
}

std::optional<SkyPosition> WorldSolution::ownFrameAt(wcsprm* wcs, double px, double py) const {
  const int n = wcs->naxis;
  double pixel[2 + 97], img[99], world[99];
  if (n > 99) return std::nullopt;
  for (int i = 0; i < n; ++i) pixel[i] = 1.0;
  pixel[0] = px;
  if (n > 1) pixel[1] = py;
  double phi = 0, theta = 0;
  int stat = 0;
  if (wcsp2s(wcs, 1, n, pixel, img, &phi, &theta, world, &stat) != 0 || stat != 0) {
    clearErrors(wcs);
    return std::nullopt;
  }
  const double lng = world[lng_], lat = world[lat_];
  if (!std::isfinite(lng) || !std::isfinite(lat)) return std::nullopt;
  return SkyPosition{eraAnp(lng * kDegree), lat * kDegree};
}

std::optional<SkyPosition> WorldSolution::pixelToOwnFrame(double px, double py) const {
  const Held held(*this);
  return ownFrameAt(held.wcs(), px, py);
}

std::optional<SkyPosition> WorldSolution::pixelToSky(double px, double py) const {
  std::optional<SkyPosition> own;
  {
    const Held held(*this);
    own = ownFrameAt(held.wcs(), px, py);
  }
  if (!own) return std::nullopt;
  return toJ2000(*own);
}

SkyPosition WorldSolution::toJ2000(const SkyPosition& own) const {
  double ra = own.ra, dec = own.dec;
  double date1 = 0, date2 = 0;
  switch (frame_) {
    case SkyFrame::icrs:
      break;
    case SkyFrame::fk5:
      if (equinox_ != 2000) precessFk5(equinox_, false, ra, dec);
      break;
    case SkyFrame::fk4:
      eraFk45z(own.ra, own.dec, besselianEpoch_, &ra, &dec);
      break;
    case SkyFrame::galactic:
      eraG2icrs(own.ra, own.dec, &ra, &dec);
      break;
    case SkyFrame::ecliptic:
      eraEpj2jd(equinox_, &date1, &date2);
      eraEceq06(date1, date2, own.ra, own.dec, &ra, &dec);
      break;
    case SkyFrame::supergalactic: {
      const SkyPosition g = rotateSupergalactic(own, true);
      eraG2icrs(g.ra, g.dec, &ra, &dec);
      break;
    }
  }
  return {eraAnp(ra), dec};
}

SkyPosition skyFromJ2000(const SkyPosition& sky, SkyFrame frame, double equinox,
                         double besselianEpoch) {
  double lng = sky.ra, lat = sky.dec;
  double date1 = 0, date2 = 0;
  switch (frame) {
    case SkyFrame::icrs:
      break;
    case SkyFrame::fk5:
      if (equinox != 2000) precessFk5(equinox, true, lng, lat);
      break;
    case SkyFrame::fk4: {
      double dr = 0, dd = 0;
      eraFk54z(sky.ra, sky.dec, besselianEpoch, &lng, &lat, &dr, &dd);
      break;
    }
    case SkyFrame::galactic:
      eraIcrs2g(sky.ra, sky.dec, &lng, &lat);
      break;
    case SkyFrame::ecliptic:
      eraEpj2jd(equinox, &date1, &date2);
      eraEqec06(date1, date2, sky.ra, sky.dec, &lng, &lat);
      break;
    case SkyFrame::supergalactic: {
      double l = 0, b = 0;
      eraIcrs2g(sky.ra, sky.dec, &l, &b);
      const SkyPosition sg = rotateSupergalactic({l, b}, false);
      lng = sg.ra;
      lat = sg.dec;
      break;
    }
  }
  return {eraAnp(lng), lat};
}

SkyPosition WorldSolution::fromJ2000(const SkyPosition& sky) const {
  return skyFromJ2000(sky, frame_, equinox_, besselianEpoch_);
}

std::optional<PixelPosition> WorldSolution::skyToPixel(const SkyPosition& sky) const {
  if (!std::isfinite(sky.ra) || !std::isfinite(sky.dec)) return std::nullopt;
  const SkyPosition own = fromJ2000(sky);
  const Held held(*this);
  wcsprm* wcs = held.wcs();
  const int n = wcs->naxis;
  if (n > 99) return std::nullopt;
  double world[99], phi = 0, theta = 0, img[99], pixel[99];
  for (int i = 0; i < n; ++i) world[i] = referenceWorld_[static_cast<std::size_t>(i)];
  world[lng_] = own.ra / kDegree;
  world[lat_] = own.dec / kDegree;
  int stat = 0;
  if (wcss2p(wcs, 1, n, world, &phi, &theta, img, pixel, &stat) != 0 || stat != 0) {
    clearErrors(wcs);
    return std::nullopt;
  }
  if (!std::isfinite(pixel[0]) || !std::isfinite(pixel[1])) return std::nullopt;
  return PixelPosition{pixel[0], pixel[1]};
}

}  // namespace vv
