// Writing a synthetic plate file with the DSS plate keywords: a whole scan or
// a part of one, plain or tile-compressed. Shared by the demo survey
// generator, the library's tests and its benchmark.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plate_model.h"

namespace survey {

struct PlateHeader {
  std::string plateId = "DEMO", label = "D0000", region = "XD000", dateObs = "1955-10-12";
  // Plate centre as the PLTRA*/PLTDEC* keywords give it.
  int raH = 0, raM = 0;
  double raS = 0;
  bool south = false;
  int decD = 0, decM = 0;
  double decS = 0;
  int cnpix1 = 0, cnpix2 = 0;  // corner of this part on the whole scan
};

// The model that the written keywords describe (the XE198 polynomial, the
// given centre and corner), computed as a reader of the file computes it.
getdss::PlateModel plateModel(const PlateHeader& h);

enum class Compression { None, Rice, Hcompress };

// Writes samples (naxis1 x naxis2, row 1 first) as an unsigned 16-bit plate
// (BZERO 32768) to path, through a temporary file renamed at the end.
// Returns false with a message in error when it cannot.
bool writePlate(const std::string& path, const PlateHeader& h, long naxis1, long naxis2,
                const std::vector<std::uint16_t>& samples, Compression compression,
                std::string& error);

// The same, with the samples made row by row (y from 1), for plates too big to
// hold in memory at once.
using RowMaker = std::function<void(long y, std::uint16_t* row)>;
bool writePlate(const std::string& path, const PlateHeader& h, long naxis1, long naxis2,
                const RowMaker& makeRow, Compression compression, std::string& error);

}  // namespace survey
