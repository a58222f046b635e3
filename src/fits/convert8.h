// Rewriting a 16-bit or floating-point FITS file as a compact 8-bit one.
#pragma once

#include <string>

#include "fits/header_summary.h"

namespace vv {

class ViewerControls;

struct ConversionOutcome {
  enum class Kind {
    converted,           // target written
    sourceUnreadable,    // nothing written, no message
    targetUncreatable,   // nothing written, no message
    refused,             // warning: caption = source as passed, text below
    writeFailed,         // warning: target and the system's reason
  };
  Kind kind = Kind::converted;
  std::string caption;  // the warning box's caption, when there is one
  std::string text;     // the warning box's text, when there is one
  bool warns() const { return kind == Kind::refused || kind == Kind::writeFailed; }
};

inline constexpr const char* kTooLargeForConversion = "Too large FITS file !";
inline constexpr const char* kAlreadyEightBit = "Already an 8 bit FITS file !";

// Converts source into target (written beside it under a temporary name and
// renamed over it when complete). With adjust, the background and brightness
// positions of controls are applied to the conversion's own range. Writes
// bitpix, naxis1, naxis2 of state.header and nothing else of state.
ConversionOutcome convertTo8BitFits(const std::string& source, const std::string& target,
                                    bool adjust, FitsState& state,
                                    const ViewerControls& controls);

}  // namespace vv
