// The texts of the Help menu's information boxes and of the header box.
//
// Texts are plain bytes (ASCII for the information boxes; header values as the
// scan took them from the file). Line breaks inside them are the pair line
// feed, carriage return ("\n\r"); the message box of the dialog provider
// shows each pair as one line break.
#pragma once

#include <string>
#include <string_view>

#include "fits/header_summary.h"

namespace vv {

struct InfoBoxText {
  std::string caption;
  std::string text;
};

// "&About VESKAVUE": names this program and its version, and that the
// extraction library (libgetdss.so) is part of it.
InfoBoxText aboutVeskavueText();
// "About DSS": the surveys and their CD-ROM editions.
InfoBoxText aboutDssText();
// "About DDE control": the two DDE conversations and their items.
InfoBoxText aboutDdeText();
// "About plate solution": the linear and the polynomial solution.
InfoBoxText aboutPlateSolutionText();

inline constexpr const char* kFitsHeaderCaption = "FITS HEADER";

// The header box: eleven lines "Origin: " ... "Exposure-time: ", each a label
// and a value of header, joined by "\n\r", with no break after the last. Texts
// are taken untrimmed; bandpass, equinox and exposure as headerNumberText()
// with decimalSeparator.
std::string fitsHeaderText(const FitsHeaderSummary& header, std::string_view decimalSeparator);

// A real number in the general form of up to 15 significant digits, rounded
// to nearest (ties to even on the exact binary value), trailing zeros and a
// trailing separator dropped: 2000, 2.5, 0, -0.25. A magnitude below 0.00001
// (and not 0), or more than 15 digits before the separator after rounding,
// gives mantissa, "E" and exponent, the exponent without leading zeros and
// signed only when negative: 1.5E-6, 1.23456789012346E15. Negative zero is
// "0"; NaN is "NAN", infinities "INF" and "-INF". The separator is passed in
// (the user's regional one at the moment of use); nothing here reads the
// locale.
std::string headerNumberText(double value, std::string_view decimalSeparator);

}  // namespace vv
