// The FITS header scan: card by card into FitsHeaderSummary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fits/header_summary.h"

namespace vv {

class FitsReader;
class ViewerControls;

using FitsCard = char[80];

// Maximum length of a header: 10000 blocks of 36 cards (28.8 MB). Real
// headers hold a few hundred cards; a file with no END within this length
// (a stream of zeros, a damaged file) is taken as one without END.
inline constexpr std::uint64_t kMaxHeaderCards = 36 * 10000;

// The end of a card's value field (0-based column index): the "/" that
// starts the comment (a "/" inside a quoted text does not), or 80.
std::size_t cardValueEnd(const char* card);

// A card's string value as the FITS standard reads it: after blanks from
// column 11, the text between its quotes, two quotes in a row standing for
// one, trailing blanks dropped ("'O''Brien  '" gives "O'Brien"); "" when the
// value is not a quoted string. The header scan's own texts keep
// ReadCardText.
std::string cardStringValue(const char* card);

// The number of a card: columns 11 up to the comment's "/" (or column 80)
// with every blank dropped, read as a decimal real (optional sign, digits,
// optional "." and digits, optional E/e exponent). A text that does not fit
// that form gives the whole number of the digits before the first misfit,
// decimal point disregarded, no sign ("12.5x" -> 125, "'-'" -> 0, "1.5D+02"
// -> 15). So a fixed-format value (right-aligned to column 30, comment after)
// and a free-format one of any length ("-5.356200000000000E+03", "1.5 / Epoch"
// -> 1.5) read alike. Correctly rounded; overflow gives an infinity, underflow
// zero. Locale-free.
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

// The image axes of a header, card by card: NAXIS and the lowest n of an
// NAXISn card whose length is below 1. empty(): the header has axes (NAXIS
// above 0) and one of NAXIS1 ... NAXISm (m = NAXIS) has no pixel, so the data
// hold no image.
struct AxisLengths {
  void note(const char* card);
  bool empty() const { return naxis > 0 && shortest >= 1 && shortest <= naxis; }
  int naxis = -1;
  int shortest = 0;
};

// The scan. Resets, in this order: crota1/crota2 and bzero (the load's own),
// crval1/crval2, subsample (to 1), the CD matrix, the eight text fields, and
// the two "own solution" flags; every other field keeps the previous file's
// value when this header does not name it (the header box shows them).
//
// Then the cards up to END. Every card goes through every row of the table
// below, in row order; a card that meets several rows is handled by each, a
// later row seeing what an earlier one set. Tests compare exact bytes at
// fixed 1-based columns, so a test meets every keyword that begins with the
// compared letters. "number" is ReadCardNumber, "integer" its value rounded
// by roundToInt32, "text" ReadCardText.
//
//   #  test                          action
//   1  1-6 BITPIX                    bitpix := integer; displayRange := (0, 255)
//                                    for 8, else (0, 65535)
//   2  1-5 NAXIS, 6 is 1 or 2        naxis1 / naxis2 := integer
//   3  1-5 DATAM, use_datamin ticked 6-7 IN: displayRange.low := integer;
//                                    6-7 AX: displayRange.high := integer
//   4  1-5 BZERO                     bzero := integer
//   5  1-6 CROTA2                    crota2 := number [deg]
//   6  1-6 CROTA1                    crota1 := number [deg]
//   7  1-5 CRPIX, 6 is 1 or 2        crpix1 / crpix2 := number [pixel]
//   8  1-5 CDELT, 6 is 1 or 2        cdelt1 / cdelt2 := number [deg/pixel]
//   9  1-5 CRVAL, 6 is 1 or 2        crval1 / crval2 := number x pi/180 [rad]
//  10  1-2 CD, 3-5 1_1 1_2 2_1 2_2   that CD element := number [deg/pixel]
//  11  1-4 AMDX                      amdx[n] := number; n is column 5, or
//                                    columns 5-6 when 6 is not blank; n
//                                    outside 1..20 is ignored
//  12  1-4 AMDY                      amdy[n] := number, n as in row 11
//  13  1-3 PPO, 4 is 3 or 6          ppo3 / ppo6 := number [micron]
//  14  1-6 CNPIX1                    cnpix1 := integer [pixel]
//  15  1-6 CNPIX2                    cnpix2 := integer [pixel]
//  16  1-6 XPIXEL                    xPixelSize := number [micron]
//  17  1-6 YPIXEL                    yPixelSize := number [micron]
//  18  1-5 PLTRA, by column 6        H: plateCentreRa := number x pi/12;
//                                    M: += number x pi/720; S: += number x pi/43200
//  19  1-5 PLTDE, in this order      8 N: plateDecSign := -1 when column 12 is
//                                    "-", else +1. 7 D: plateCentreDec := number
//                                    x pi/180; 7 M: += number x pi/10800; 7 S:
//                                    := (plateCentreDec + number x pi/648000) x
//                                    plateDecSign. PLTDECSN meets both N and S.
//  20  1-6 SUBSAM                    subsample := integer
//  21  1-7 EQUINOX                   equinox := number
//  22  1-7 EXPOSUR                   exposure := number
//  23  1-7 BANDPAS                   bandpass := number
//  24  1-7 DATE-OB                   dateObs := text
//  25  1-2 UT                        ut := text (every keyword beginning UT)
//  26  1-7 PLTLABE                   plateLabel := text
//  27  1-7 PLATEID                   plateId := text
//  28  1-7 TELESCO                   telescope := text
//  29  1-6 ORIGIN                    origin := text
//  30  1-7 INSTRUM                   instrument := text
//  31  1-7 TIME-OB                   timeObs := text
//
// Rows 5-10 take the primary description's cards only: columns 7-8 (CD
// elements: 6-8) must be blank, so CRPIX1A, CD1_1B (alternate descriptions)
// and CRPIX10 (axis ten) are not CRPIX1 or CD1_1. Row 2 likewise takes
// NAXIS1 and NAXIS2 only: NAXIS10, NAXIS21 or NAXIS1A set nothing.
//
// A card whose columns 1-3 read END (ENDTIME too) ends the header.
// Completion: a header with CD cards of its own keeps them (northAngle from
// them); one with a non-zero CDELT2 of its own and no CD cards gets the matrix
// from CDELT1/2 and CROTA1/2 (CROTA1 := CROTA2 when it is 0; northAngle
// -CROTA2); any other keeps the zero matrix, although cdelt1/cdelt2 are kept
// from the file before. ownPlateSolution is set when the header has AMDX and
// AMDY cards of its own, ownLinearSolution when its own cards gave a non-zero
// CD matrix.
// Data start: the next multiple of 2880 bytes after the END card.
//
// A card read that gets only part of 80 bytes leaves the rest of the card as
// the card before had it (blanks before the first card).
// Returns nullopt when the file ends before an END card (the scan stops at the
// first card read that gets no byte at all) or no END comes within
// kMaxHeaderCards cards; what it set until then stays set.
std::optional<ScanResult> ScanFitsHeader(FitsReader& reader, FitsState& state,
                                         const ViewerControls& controls);

// Whether the file read by reader holds fewer bytes than the first naxis1 x
// naxis2 samples of |bitpix| / 8 bytes each need, counted from dataStart
// (what rendering and conversion read). False for an image without extent or
// an unknown bitpix.
bool fileShorterThanHeader(const FitsReader& reader, std::uint64_t dataStart,
                           const FitsHeaderSummary& header);

}  // namespace vv
