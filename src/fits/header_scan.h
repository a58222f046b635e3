// The FITS header scan: card by card into FitsHeaderSummary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fits/header_summary.h"

namespace vv {

class FitsReader;
class ViewerControls;

using FitsCard = char[80];

// Columns 11-31 without blanks and "/" as a decimal real; a text that does not
// fit the number form gives the whole number of the digits before the first
// misfit, decimal point disregarded, no sign ("12.5x" -> 125, "'-'" -> 0).
// Locale-free.
double ReadCardNumber(const char* card);

// Column 12, then 13, 14, ... up to the next "'" or column 79. 1 to 68
// characters, untrimmed.
std::string ReadCardText(const char* card);

// The rounding of card values to integer fields: halves to even, saturated to
// the signed 32-bit range (NaN gives 0).
std::int32_t roundToInt32(double value);

struct ScanResult {
  std::int32_t bzero = 0;
  std::uint64_t dataStart = 0;  // byte offset of the first pixel byte
};

// Resets the per-scan fields, reads the cards up to END (31 independent tests
// per card, in table order), completes the linear solution and skips to the
// next multiple of 2880 bytes. use_datamin is asked at each DATAM card.
// Completion: a header with CD cards of its own keeps them (northAngle from
// them); one with a non-zero CDELT2 of its own and no CD cards gets the matrix
// from CDELT1/2 and CROTA1/2 (CROTA1 := CROTA2 when it is 0; northAngle
// -CROTA2); any other keeps the zero matrix, although cdelt1/cdelt2 are kept
// from the file before.
// A card read that gets only part of 80 bytes leaves the rest of the card as
// the card before had it (blanks before the first card).
// Returns nullopt when the file ends before an END card (the scan stops at the
// first card read that gets no byte at all); what it set until then stays set.
std::optional<ScanResult> ScanFitsHeader(FitsReader& reader, FitsState& state,
                                         const ViewerControls& controls);

}  // namespace vv
