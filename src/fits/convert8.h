// Rewriting a 16-bit or floating-point FITS file as a compact 8-bit one.
#pragma once

#include <string>

#include "fits/fits_reader.h"  // kShorterThanHeader
#include "fits/header_summary.h"
#include "fits/same_file.h"  // kTargetIsSource

namespace vv {

class ViewerControls;

struct ConversionOutcome {
  enum class Kind {
    converted,          // target written
    sourceUnreadable,   // nothing written, no message
    targetUncreatable,  // nothing written, no message (text: the system's reason)
    refused,            // warning: caption = source as passed, text below
    writeFailed,        // warning: target and the system's reason
  };
  Kind kind = Kind::converted;
  std::string caption;  // the warning box's caption, when there is one
  std::string text;     // the warning box's text, when there is one
  bool warns() const { return kind == Kind::refused || kind == Kind::writeFailed; }
};

inline constexpr const char* kTooLargeForConversion = "Too large FITS file !";
inline constexpr const char* kAlreadyEightBit = "Already an 8 bit FITS file !";
// Refusals of files the conversion cannot describe in 8 bits.
inline constexpr const char* kNoEndCard = "No END card in the FITS header !";
inline constexpr const char* kNoBitpixCard = "No BITPIX card in the FITS header !";
inline constexpr const char* kUnsupportedBitpix = "Unsupported BITPIX in the FITS header !";
inline constexpr const char* kNoImageSize = "No NAXIS1 or NAXIS2 card in the FITS header !";

// Converts source into target: the header card by card, then the first
// naxis1 x naxis2 samples, one byte each, in the source's row order, through
// (sample - low + bzero) x 256 / (high - low) as the rendering scales (NaN
// gives 0; high equal to low computes with low + 1). The range is (0, 255) for
// BITPIX 8, else (0, 65535), or DATAMIN/DATAMAX while use_datamin is ticked;
// with adjust, AdjustDisplayRange with the background and brightness positions
// of controls. Card values are read as the header scan reads them (columns 11
// up to the comment's "/").
// Cards rewritten: BITPIX 8, DATAMIN 0, DATAMAX 255, BZERO 0, BSCALE 1.0,
// SWMOD's columns 11-50 blanked, NAXIS above 2 becomes 2; CHECKSUM, DATASUM,
// BLANK and NAXIS3 and further axes become blank cards, and of a source with
// more than two axes so do the world coordinate cards of axes past the
// second (CTYPE3, CRPIX3, PC1_3, ...). A new value stands
// right-aligned in column 30 with the card's comment after it; every other
// card is copied as it stands, so the header keeps its length.
// The target is written under a temporary name beside it and renamed over it
// only when complete: a refusal or a failed write leaves an existing target
// as it was.
// Refused (with bitpix of state.header left at 8): rows wider than 40000
// bytes, BITPIX 8, a header without END (within kMaxHeaderCards) or BITPIX,
// another BITPIX, a missing NAXIS1 or NAXIS2, a source shorter than its
// header and first naxis1 x naxis2 samples; a target that is the source itself
// (also through another path) is refused before anything is read, as is a
// source that is not a regular file or holds no image (FitsReader::open's
// reasons; a missing or unreadable source gives sourceUnreadable). NAXIS1 or
// NAXIS2 below 1 give a header without data. Writes bitpix, naxis1, naxis2 of
// state.header and nothing else of state.
ConversionOutcome convertTo8BitFits(const std::string& source, const std::string& target,
                                    bool adjust, FitsState& state, const ViewerControls& controls);

}  // namespace vv
