// Writing an image of 32-bit floating-point values (BITPIX -32) as a FITS
// file, through AtomicFile, with world coordinate cards taken from another
// header.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "fits/result.h"

namespace vv {

// The cards of a header (80 columns a card, up to END) that describe its
// pixel grid on the sky: the world coordinate keywords of every description
// (CTYPE, CRPIX, CRVAL, CDELT, CROTA, CUNIT, CDi_j, PCi_j, PVi_m, PSi_m,
// LONPOLE, LATPOLE, RADESYS, RADECSYS, EQUINOX, EPOCH, WCSAXES, the SIP
// A_, B_, AP_, BP_ terms) and the DSS plate solution's (AMDX, AMDY, PLTRA*,
// PLTDEC*, PPO, XPIXELSZ, YPIXELSZ, CNPIX, PLTSCALE, SUBSAMP), in their order.
std::vector<std::string> gridCardsOf(const std::string& cards);

// A card "KEYWORD = value" with the value right-aligned to column 30 (a
// number) or quoted from column 11 (text), and no comment.
std::string numberCard(const char* keyword, double value);
std::string textCard(const char* keyword, const std::string& value);

// Writes SIMPLE, BITPIX = -32, NAXIS = 2, NAXIS1, NAXIS2, the given cards
// (80 columns each), END, then the width x height values row after row,
// big-endian, padded to the FITS block. A failure's message is the system's
// reason; a failed write leaves the target as it was.
Result writeFloatFits(const std::string& path, int width, int height, std::span<const float> values,
                      const std::vector<std::string>& cards);

}  // namespace vv
