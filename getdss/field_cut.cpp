#include "field_cut.h"

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string_view>

#include "cut_file.h"
#include "fits_text.h"
#include "fits/same_file.h"

namespace getdss {
namespace {

constexpr double kRadToDeg = 180 / std::numbers::pi;
constexpr double kRadToArcsec = 206264.80624709636;
constexpr int kSubsamples[] = {1, 2, 4, 5, 10, 20, 25, 50, 100, 250};
constexpr long kMaxSide = 200000;                 // plate pixels along one side of a cut
constexpr long long kWholeCutSamples = 32 << 20;  // read at once up to this many samples

bool sourceTakes(int source, const PlateEntry& p) {
  if (source == 1) return p.north;
  if (source == 2) return !p.north;
  return true;
}

// Keywords that the cut writes itself or that describe the plate file's
// structure or compression rather than the plate.
bool isOwnOrStructural(std::string_view key) {
  static constexpr std::string_view exact[] = {
      "SIMPLE",  "XTENSION", "BITPIX",   "EXTEND",   "PCOUNT",   "GCOUNT",   "TFIELDS",  "THEAP",
      "EXTNAME", "EXTVER",   "BZERO",    "BSCALE",   "BLANK",    "CHECKSUM", "DATASUM",  "END",
      "CNPIX1",  "CNPIX2",   "DATAMIN",  "DATAMAX",  "EQUINOX",  "RADESYS",  "RADECSYS", "LONPOLE",
      "LATPOLE", "COMMENT",  "",         "ZIMAGE",   "ZBITPIX",  "ZCMPTYPE", "ZQUANTIZ", "ZDITHER0",
      "ZSIMPLE", "ZEXTEND",  "ZBLOCKED", "ZTENSION", "ZPCOUNT",  "ZGCOUNT",  "ZHECKSUM", "ZDATASUM",
      "ZBLANK",  "ZSCALE",   "ZZERO",    "XPIXELSZ", "YPIXELSZ", "PPO3",     "PPO6"};
  for (std::string_view e : exact)
    if (key == e) return true;
  static constexpr std::string_view prefixes[] = {
      "NAXIS",  "TTYPE", "TFORM", "TUNIT", "TDIM",   "TSCAL", "TZERO", "TNULL",
      "ZNAXIS", "ZTILE", "ZNAME", "ZVAL",  "SUBSAM", "CTYPE", "CRPIX", "CRVAL",
      "CDELT",  "CROTA", "CD1_",  "CD2_",  "PC1_",   "PC2_",  "CUNIT"};
  for (std::string_view p : prefixes)
    if (key.starts_with(p)) return true;
  return false;
}

void reportMissingPlate(const ImageRequest& r, const std::string& name, std::string& messages) {
  if (!r.promptForCd || !r.cdPromptStart || !r.cdPromptEnd) return;
  if (r.programName) messages += std::string(r.programName) + ": ";
  messages += std::string(r.cdPromptStart) + " " + name + " " + r.cdPromptEnd + "\n";
}

class Fits {
 public:
  Fits() = default;
  ~Fits() { close(); }
  Fits(const Fits&) = delete;
  Fits& operator=(const Fits&) = delete;
  fitsfile*& ref() { return f_; }
  fitsfile* get() const { return f_; }
  int close() {
    int s = 0;
    if (f_) fits_close_file(f_, &s);
    f_ = nullptr;
    return s;
  }

 private:
  fitsfile* f_ = nullptr;
};

bool moveToImage(fitsfile* f, long naxes[2], int* equivType) {
  if (!moveToPlateImage(f, naxes)) return false;
  int status = 0;
  fits_get_img_equivtype(f, equivType, &status);
  return status == 0;
}

struct LinearWcs {
  double crpix1, crpix2, crval1, crval2, cdelt1, cdelt2, crota2;  // [pixel], [deg]
};

// The plate solution of a cut-out binned by s, in the cut-out's own pixels,
// as readers that know no SUBSAMP (WCSLIB, WCSTools) take it: image pixel px
// (1-based) stands at plate position cnpix1 + s (px - 0.5) [plate pixels].
// With pixel sizes s times the plate's and the corner cnpix1 / s (rounded
// down, as the header holds an integer), the offsets PPO3/PPO6 take up the
// rest, so that u = (PPO3 - X XPIXELSZ) / 1000 and v = (Y YPIXELSZ - PPO6) /
// 1000 [mm] are those of the plate for every pixel, and SUBSAMP becomes 1.
PlateModel solutionInImagePixels(const PlateModel& cut, int s) {
  PlateModel m = cut;
  const auto down = [s](int v) { return v >= 0 ? v / s : -((-v + s - 1) / s); };
  m.cnpix1 = down(cut.cnpix1);
  m.cnpix2 = down(cut.cnpix2);
  m.xPixelSize = cut.xPixelSize * s;
  m.yPixelSize = cut.yPixelSize * s;
  m.ppo3 = cut.ppo3 + (static_cast<double>(m.cnpix1) * s - cut.cnpix1) * cut.xPixelSize;
  m.ppo6 = cut.ppo6 + (static_cast<double>(m.cnpix2) * s - cut.cnpix2) * cut.yPixelSize;
  return m;
}

LinearWcs linearWcs(const PlateModel& cutModel, const Placement& p) {
  LinearWcs w{};
  w.crpix1 = (p.n1 + 1) / 2.0;
  w.crpix2 = (p.n2 + 1) / 2.0;
  const double s = p.subsample;
  const double x = s * (w.crpix1 - 0.5) + 0.5, y = s * (w.crpix2 - 0.5) + 0.5;
  const Sky centre = vv::dssPixelToSky(cutModel, x, y);
  const Jacobian j = localDerivatives(cutModel, x, y, centre);
  const double cd11 = j.dxi_dx * s * kRadToDeg, cd12 = j.dxi_dy * s * kRadToDeg;
  const double cd21 = j.deta_dx * s * kRadToDeg, cd22 = j.deta_dy * s * kRadToDeg;
  // CD = [[cos r c1, -sin r c2], [sin r c1, cos r c2]]; the two columns give r
  // nearly alike (the plate's skew is tiny), so take their mean.
  const double det = cd11 * cd22 - cd12 * cd21;
  w.cdelt1 = std::hypot(cd11, cd21) * (det < 0 ? -1 : 1);
  w.cdelt2 = std::hypot(cd12, cd22);
  const double r1 = std::atan2(cd21 / w.cdelt1, cd11 / w.cdelt1);
  const double r2 = std::atan2(-cd12 / w.cdelt2, cd22 / w.cdelt2);
  w.crota2 = (r2 + 0.5 * std::remainder(r1 - r2, 2 * std::numbers::pi)) * kRadToDeg;
  w.crval1 = centre.ra * kRadToDeg;
  w.crval2 = centre.dec * kRadToDeg;
  return w;
}

bool writeCard(CutFile& f, const std::string& card) { return f.card(card); }

bool copyPlateCards(fitsfile* in, CutFile& out) {
  int status = 0, nkeys = 0, more = 0;
  if (fits_get_hdrspace(in, &nkeys, &more, &status) != 0) return false;
  for (int i = 1; i <= nkeys; ++i) {
    char card[FLEN_CARD] = {};
    if (fits_read_record(in, i, card, &status) != 0) return false;
    std::string_view key(card, std::min<std::size_t>(8, std::char_traits<char>::length(card)));
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    if (isOwnOrStructural(key)) continue;
    if (!writeCard(out, card)) return false;
  }
  return true;
}

// Reads the cut's plate pixels band by band, bins them and writes the image
// rows, 16-bit signed or (through BZERO 32768) unsigned. Returns GETDSS_OK,
// GETDSS_PLATE_UNREADABLE or GETDSS_RESULT_NOT_WRITABLE.
int cutAndBin(fitsfile* in, long naxes[2], const Placement& p, CutFile& out, long* dataMin,
              long* dataMax) {
  const long s = p.subsample;
  const long cutW = p.n1 * s;
  // Bands of whole output rows; the whole cut at once where it fits, so that
  // every compressed tile is decoded once.
  long bandRows = p.n2;
  if (static_cast<long long>(cutW) * p.n2 * s > kWholeCutSamples) {
    long tile[2] = {1, 1};
    int status = 0;
    if (fits_is_compressed_image(in, &status)) fits_get_tile_dim(in, 2, tile, &status);
    bandRows = std::max<long>(1, (std::max<long>(tile[1], 64) + s - 1) / s);
  }
  // Columns of the cut that lie on the plate.
  const long cx0 = std::max<long>(p.x0, 1), cx1 = std::min<long>(p.x0 + cutW - 1, naxes[0]);
  std::vector<int> plate;
  std::vector<std::int64_t> acc(static_cast<std::size_t>(p.n1));
  // The samples' 16 bits, signed or unsigned as the result stores them.
  std::vector<std::uint16_t> row(static_cast<std::size_t>(p.n1));
  const double area = static_cast<double>(s) * static_cast<double>(s);
  *dataMin = std::numeric_limits<long>::max();
  *dataMax = std::numeric_limits<long>::min();
  for (long band = 0; band < p.n2; band += bandRows) {
    const long rows = std::min(bandRows, p.n2 - band);
    const long py0 = p.y0 + band * s, py1 = py0 + rows * s - 1;  // plate rows of the band
    const long ry0 = std::max<long>(py0, 1), ry1 = std::min<long>(py1, naxes[1]);
    const bool any = cx0 <= cx1 && ry0 <= ry1;
    const long readW = any ? cx1 - cx0 + 1 : 0;
    if (any) {
      plate.resize(static_cast<std::size_t>(readW * (ry1 - ry0 + 1)));  // read in full below
      long fpixel[2] = {cx0, ry0}, lpixel[2] = {cx1, ry1}, inc[2] = {1, 1};
      int status = 0, anynul = 0, nul = 0;
      if (fits_read_subset(in, TINT, fpixel, lpixel, inc, &nul, plate.data(), &anynul, &status) !=
          0)
        return GETDSS_PLATE_UNREADABLE;
    }
    // Cut columns [c0, c1) lie on the plate; cut column c is plate column p.x0 + c.
    const long c0 = cx0 - p.x0, c1 = cx1 - p.x0 + 1;
    for (long r = 0; r < rows; ++r) {
      std::fill(acc.begin(), acc.end(), 0);
      for (long k = 0; k < s; ++k) {
        const long py = py0 + r * s + k;
        if (!any || py < ry0 || py > ry1) continue;
        const int* line = plate.data() + (py - ry0) * readW;
        // Image pixel i sums cut columns [i s, (i + 1) s): no division per sample.
        long c = c0;
        for (long i = c0 / s; c < c1; ++i) {
          const long stop = std::min(c1, (i + 1) * s);
          std::int64_t sum = 0;
          for (; c < stop; ++c) sum += line[c - c0];
          acc[static_cast<std::size_t>(i)] += sum;
        }
      }
      for (long i = 0; i < p.n1; ++i) {
        const std::int64_t a = acc[static_cast<std::size_t>(i)];
        const long v = s == 1 ? static_cast<long>(a)
                              : static_cast<long>(std::nearbyint(static_cast<double>(a) / area));
        row[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(v);
        *dataMin = std::min(*dataMin, v);
        *dataMax = std::max(*dataMax, v);
      }
      if (!out.row(row.data())) return GETDSS_RESULT_NOT_WRITABLE;
    }
  }
  return GETDSS_OK;
}

}  // namespace

int validateRequest(const ImageRequest* r, bool needsResult) {
  if (!r || !r->dataDir || !r->supplementDir) return GETDSS_BAD_REQUEST;
  if (!std::isfinite(r->ra) || !std::isfinite(r->dec) || std::fabs(r->dec) > std::numbers::pi / 2)
    return GETDSS_BAD_REQUEST;
  if (r->source < 0 || r->source > 4) return GETDSS_BAD_REQUEST;
  if (!needsResult) return GETDSS_OK;
  if (!r->resultFile || !r->resultFile[0]) return GETDSS_BAD_REQUEST;
  for (double side : {r->width, r->height})
    if (!(side > 0 && side <= static_cast<double>(GETDSS_MAX_FIELD_ARCMIN)))
      return GETDSS_BAD_REQUEST;
  if (std::find(std::begin(kSubsamples), std::end(kSubsamples), r->subsample) ==
      std::end(kSubsamples))
    return GETDSS_BAD_REQUEST;
  return GETDSS_OK;
}

bool placeField(const PlateEntry& plate, const ImageRequest& r, Placement& p) {
  const Sky target{r.ra, r.dec};
  const PlateModel& m = plate.model;
  p = Placement{};
  p.plate = &plate;
  p.subsample = r.subsample;
  p.distance = angularDistance({m.plateCentreRa, m.plateCentreDec}, target);
  if (p.distance > 20 / kRadToDeg) return false;
  const auto t = skyToPixel(m, target);
  if (!t) return false;
  p.target = *t;
  const Jacobian j = localDerivatives(m, t->x, t->y, target);
  const double sx = std::hypot(j.dxi_dx, j.deta_dx) * kRadToArcsec;  // [arcsec/pixel]
  const double sy = std::hypot(j.dxi_dy, j.deta_dy) * kRadToArcsec;
  if (!(sx > 0 && sy > 0)) return false;
  const double s = r.subsample;
  const double n1 = std::max(1.0, std::nearbyint(r.width * 60 / sx / s));
  const double n2 = std::max(1.0, std::nearbyint(r.height * 60 / sy / s));
  if (!(n1 * s <= kMaxSide && n2 * s <= kMaxSide)) return false;
  p.n1 = static_cast<long>(n1);
  p.n2 = static_cast<long>(n2);
  const double x0 = std::nearbyint(t->x - (n1 * s - 1) / 2);
  const double y0 = std::nearbyint(t->y - (n2 * s - 1) / 2);
  if (!(std::fabs(x0) < 1e9 && std::fabs(y0) < 1e9)) return false;
  p.x0 = static_cast<long>(x0);
  p.y0 = static_cast<long>(y0);
  const long x1 = p.x0 + p.n1 * r.subsample - 1, y1 = p.y0 + p.n2 * r.subsample - 1;
  p.whole = p.x0 >= 1 && p.y0 >= 1 && x1 <= plate.naxis1 && y1 <= plate.naxis2;
  p.overlaps = x1 >= 1 && y1 >= 1 && p.x0 <= plate.naxis1 && p.y0 <= plate.naxis2;
  p.holdsTarget =
      t->x >= 0.5 && t->y >= 0.5 && t->x < plate.naxis1 + 0.5 && t->y < plate.naxis2 + 0.5;
  return true;
}

int listPlates(const ImageRequest& r, std::vector<PlateEntry>& index, std::vector<PlateHit>& hits) {
  const int status = loadPlateIndex(r.dataDir, r.supplementDir, index);
  if (status != GETDSS_OK) return status;
  ImageRequest probe = r;
  probe.width = probe.height = 1;
  probe.subsample = 1;
  hits.clear();
  for (const PlateEntry& e : index) {
    Placement p;
    if (sourceTakes(r.source, e) && placeField(e, probe, p) && p.holdsTarget)
      hits.push_back({&e, p.target, p.distance});
  }
  std::sort(hits.begin(), hits.end(), [](const PlateHit& a, const PlateHit& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.plate->name < b.plate->name;
  });
  return GETDSS_OK;
}

int extractField(const ImageRequest& r, const char* plateName, std::string& messages) {
  std::vector<PlateEntry> index;
  int status = loadPlateIndex(r.dataDir, r.supplementDir, index);
  if (status != GETDSS_OK) return status;
  // The best placement: whole field, then target on the plate, then any overlap;
  // nearest plate centre first within each.
  Placement best;
  bool found = false;
  auto rank = [](const Placement& p) { return p.whole ? 0 : p.holdsTarget ? 1 : 2; };
  for (const PlateEntry& e : index) {
    if (plateName ? e.name != plateName : !sourceTakes(r.source, e)) continue;
    Placement p;
    if (!placeField(e, r, p) || !p.overlaps) continue;
    if (!found || rank(p) < rank(best) || (rank(p) == rank(best) && p.distance < best.distance)) {
      best = p;
      found = true;
    }
  }
  if (!found) return GETDSS_NO_PLATE;
  const PlateEntry& plate = *best.plate;

  const std::string path = (std::filesystem::path(r.dataDir) / plate.name).string();
  bool opened = false;
  status = cutPlateFile(path, best, r.resultFile, &opened);
  if (!opened) reportMissingPlate(r, plate.name, messages);
  return status;
}

int cutPlateFile(const std::string& path, const Placement& best, const char* resultFile,
                 bool* opened) {
  const PlateEntry& plate = *best.plate;
  *opened = false;
  // The cut must not replace the plate it is cut from.
  if (vv::sameFile(path, resultFile)) return GETDSS_RESULT_NOT_WRITABLE;
  Fits in;
  int fstatus = 0;
  if (fits_open_diskfile(&in.ref(), path.c_str(), READONLY, &fstatus) != 0) {
    in.ref() = nullptr;
    return GETDSS_PLATE_UNREADABLE;
  }
  *opened = true;
  long naxes[2] = {0, 0};
  int equivType = 0;
  if (!moveToImage(in.get(), naxes, &equivType) || naxes[0] != plate.naxis1 ||
      naxes[1] != plate.naxis2 ||
      (equivType != BYTE_IMG && equivType != SHORT_IMG && equivType != USHORT_IMG))
    return GETDSS_PLATE_UNREADABLE;

  CutFile out(resultFile, best.n1, best.n2, equivType == SHORT_IMG);
  if (!out.ok() || !copyPlateCards(in.get(), out)) return GETDSS_RESULT_NOT_WRITABLE;

  PlateModel cutModel = plate.model;
  cutModel.cnpix1 = plate.model.cnpix1 + static_cast<int>(best.x0) - 1;
  cutModel.cnpix2 = plate.model.cnpix2 + static_cast<int>(best.y0) - 1;
  const LinearWcs w = linearWcs(cutModel, best);
  const PlateModel written = solutionInImagePixels(cutModel, best.subsample);
  const std::string cards[] = {
      integerCard("CNPIX1", written.cnpix1, "X corner (pixels)"),
      integerCard("CNPIX2", written.cnpix2, "Y corner"),
      integerCard("SUBSAMP", 1, "Plate solution in image pixels"),
      numberCard("XPIXELSZ", written.xPixelSize, "X pixel size (microns)"),
      numberCard("YPIXELSZ", written.yPixelSize, "Y pixel size (microns)"),
      numberCard("PPO3", written.ppo3, "Orientation coefficient"),
      numberCard("PPO6", written.ppo6, "Orientation coefficient"),
      integerCard("DATAMIN", 0, "Lowest sample value"),
      integerCard("DATAMAX", 0, "Highest sample value"),
      textCard("CTYPE1", "RA---TAN", "Gnomonic projection"),
      textCard("CTYPE2", "DEC--TAN", "Gnomonic projection"),
      numberCard("EQUINOX", 2000, "Reference frame equinox"),
      numberCard("CRPIX1", w.crpix1, "Reference pixel"),
      numberCard("CRPIX2", w.crpix2, "Reference pixel"),
      numberCard("CRVAL1", w.crval1, "RA at the reference pixel [deg]"),
      numberCard("CRVAL2", w.crval2, "Dec at the reference pixel [deg]"),
      numberCard("CDELT1", w.cdelt1, "[deg/pixel]"),
      numberCard("CDELT2", w.cdelt2, "[deg/pixel]"),
      numberCard("CROTA2", w.crota2, "Rotation [deg]"),
  };
  for (const std::string& c : cards)
    if (!writeCard(out, c)) return GETDSS_RESULT_NOT_WRITABLE;
  if (best.subsample > 1) {
    std::string c = "COMMENT   Binned " + std::to_string(best.subsample) + " x " +
                    std::to_string(best.subsample) +
                    " plate pixels; CNPIX, XPIXELSZ, YPIXELSZ, PPO3, PPO6 in image pixels.";
    c.resize(80, ' ');
    if (!writeCard(out, c)) return GETDSS_RESULT_NOT_WRITABLE;
  }
  if (!best.whole) {
    std::string c =
        "COMMENT   Part of the field lies beyond the plate's edge; it is filled with 0.";
    c.resize(80, ' ');
    if (!writeCard(out, c)) return GETDSS_RESULT_NOT_WRITABLE;
  }

  long dataMin = 0, dataMax = 0;
  const int status = cutAndBin(in.get(), naxes, best, out, &dataMin, &dataMax);
  if (status != GETDSS_OK) return status;
  const std::string minCard = integerCard("DATAMIN", dataMin, "Lowest sample value");
  const std::string maxCard = integerCard("DATAMAX", dataMax, "Highest sample value");
  if (!out.modifyCard("DATAMIN", minCard) || !out.modifyCard("DATAMAX", maxCard) || !out.commit())
    return GETDSS_RESULT_NOT_WRITABLE;
  return GETDSS_OK;
}

int cutAnswerFile(const ImageRequest& r, const char* path) {
  PlateEntry plate;
  if (!readPlateHeader(path, plate)) return GETDSS_NO_PLATE_SOLUTION;
  plate.name = "answer";
  const long s = r.subsample;
  Placement p;
  p.plate = &plate;
  p.subsample = r.subsample;
  p.n1 = std::max<long>(1, plate.naxis1 / s);
  p.n2 = std::max<long>(1, plate.naxis2 / s);
  p.x0 = 1 + (plate.naxis1 - p.n1 * s) / 2;
  p.y0 = 1 + (plate.naxis2 - p.n2 * s) / 2;
  p.whole = p.n1 * s <= plate.naxis1 && p.n2 * s <= plate.naxis2;
  p.holdsTarget = p.overlaps = true;
  bool opened = false;
  const int status = cutPlateFile(path, p, r.resultFile, &opened);
  return status == GETDSS_PLATE_UNREADABLE ? static_cast<int>(GETDSS_NO_PLATE_SOLUTION) : status;
}

}  // namespace getdss
