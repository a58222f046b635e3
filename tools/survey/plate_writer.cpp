#include "plate_writer.h"

#include <fitsio.h>

#include <algorithm>
#include <cstdio>
#include <numbers>

#include "fits_text.h"
#include "xe198_solution.h"

namespace survey {

getdss::PlateModel plateModel(const PlateHeader& h) {
  getdss::PlateModel m;
  m.amdx = kXe198Amdx;
  m.amdy = kXe198Amdy;
  m.ppo3 = kXe198Ppo3;
  m.ppo6 = kXe198Ppo6;
  m.xPixelSize = m.yPixelSize = kXe198PixelSize;
  m.cnpix1 = h.cnpix1;
  m.cnpix2 = h.cnpix2;
  constexpr double pi = std::numbers::pi;
  m.plateCentreRa = h.raH * pi / 12;
  m.plateCentreRa += h.raM * pi / 720;
  m.plateCentreRa += h.raS * pi / 43200;
  m.plateCentreDec = h.decD * pi / 180;
  m.plateCentreDec += h.decM * pi / 10800;
  m.plateCentreDec = (m.plateCentreDec + h.decS * pi / 648000) * (h.south ? -1.0 : 1.0);
  return m;
}

bool writePlate(const std::string& path, const PlateHeader& h, long naxis1, long naxis2,
                const std::vector<std::uint16_t>& samples, Compression compression,
                std::string& error) {
  return writePlate(
      path, h, naxis1, naxis2,
      [&](long y, std::uint16_t* row) {
        std::copy_n(samples.data() + (y - 1) * naxis1, naxis1, row);
      },
      compression, error);
}

bool writePlate(const std::string& path, const PlateHeader& h, long naxis1, long naxis2,
                const RowMaker& makeRow, Compression compression, std::string& error) {
  using namespace getdss;
  const std::string tmp = path + ".part";
  std::remove(tmp.c_str());
  fitsfile* f = nullptr;
  int status = 0;
  fits_create_diskfile(&f, tmp.c_str(), &status);
  if (compression != Compression::None) {
    long tile[2] = {256, 256};
    fits_set_compression_type(f, compression == Compression::Rice ? RICE_1 : HCOMPRESS_1, &status);
    fits_set_tile_dim(f, 2, tile, &status);
  }
  long size[2] = {naxis1, naxis2};
  fits_create_img(f, USHORT_IMG, 2, size, &status);
  std::vector<std::string> cards = {
      textCard("PLTLABEL", h.label, "Observatory plate label"),
      textCard("PLATEID", h.plateId, "GSSS Plate ID"),
      textCard("REGION", h.region, "GSSS Region Name"),
      textCard("DATE-OBS", h.dateObs, "UT date of Observation"),
      textCard("UT", "05:36:00.00", "UT time of observation"),
      integerCard("PLTRAH", h.raH, "Plate center RA"),
      integerCard("PLTRAM", h.raM, ""),
      numberCard("PLTRAS", h.raS, ""),
      textCard("PLTDECSN", h.south ? "-" : "+", "Plate center Dec"),
      integerCard("PLTDECD", h.decD, ""),
      integerCard("PLTDECM", h.decM, ""),
      numberCard("PLTDECS", h.decS, ""),
      numberCard("EQUINOX", 2000, "Julian Reference frame equinox"),
      numberCard("EXPOSURE", 45, "Exposure time minutes"),
      integerCard("BANDPASS", 8, "GSSS Bandpass code"),
      numberCard("PLTSCALE", kXe198PlateScale, "Plate Scale arcsec per mm"),
      textCard("TELESCOP", "Palomar 48-inch Schmidt", "Telescope where plate taken"),
      textCard("ORIGIN", "VESKAVUE demo survey", "Synthetic stars, real plate solution"),
      integerCard("CNPIX1", h.cnpix1, "X corner  (pixels)"),
      integerCard("CNPIX2", h.cnpix2, "Y corner"),
      numberCard("XPIXELSZ", kXe198PixelSize, "X pixel size microns"),
      numberCard("YPIXELSZ", kXe198PixelSize, "Y pixel size microns"),
  };
  const double ppo[6] = {0, 0, kXe198Ppo3, 0, 0, kXe198Ppo6};
  for (int i = 0; i < 6; ++i)
    cards.push_back(
        numberCard("PPO" + std::to_string(i + 1), ppo[i], i ? "" : "Orientation Coefficients"));
  for (int i = 0; i < 20; ++i)
    cards.push_back(numberCard("AMDX" + std::to_string(i + 1), kXe198Amdx[i],
                               i ? "" : "Plate solution x coefficients"));
  for (int i = 0; i < 20; ++i)
    cards.push_back(numberCard("AMDY" + std::to_string(i + 1), kXe198Amdy[i],
                               i ? "" : "Plate solution y coefficients"));
  for (const std::string& c : cards) fits_write_record(f, c.c_str(), &status);
  // Strips of one tile row, so that each tile is compressed once.
  constexpr long kStrip = 256;
  std::vector<std::uint16_t> strip(static_cast<std::size_t>(naxis1 * kStrip));
  for (long y = 1; y <= naxis2 && status == 0; y += kStrip) {
    const long rows = std::min(kStrip, naxis2 - y + 1);
    for (long r = 0; r < rows; ++r) makeRow(y + r, strip.data() + r * naxis1);
    fits_write_img(f, TUSHORT, static_cast<LONGLONG>((y - 1) * naxis1 + 1),
                   static_cast<LONGLONG>(rows * naxis1), strip.data(), &status);
  }
  int closeStatus = 0;
  fits_close_file(f, &closeStatus);
  if (status == 0) status = closeStatus;
  if (status != 0) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    error = tmp + ": " + text;
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + tmp;
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace survey
