// A sky position typed as one text: right ascension and declination together,
// in the forms people copy from catalogues and planetarium programs.
#pragma once

#include <optional>
#include <string_view>

#include "sky/plate_solution.h"

namespace vv {

// Reads a position [rad] from one of:
//   "00 42 44.3 +41 16 09"        hours minutes seconds, degrees minutes seconds
//   "00h42m44.3s +41°16′09″"      with unit letters or signs (h m s, d ° ' ′ " ″)
//   "00:42:44.3 +41:16:09", "0:42.7 +41:16"   colons, as the R.A. and DEC. boxes take
//   "00 42.7 +41 16"              hours and minutes, degrees and minutes
//   "10.6847 +41.2687"            two plain numbers and no marks: both in degrees
// Fields are separated by blanks, a comma or the unit signs. Right ascension
// written in parts (or with "h") is in hours; a lone plain number is degrees.
// The declination's sign is that of its first field ("-00 30" is south; "−"
// U+2212 counts as "-"); when both halves have the same number of fields the
// sign may be left out. Minutes and seconds must lie in [0, 60), the right
// ascension in [0, 24 h], the declination in [-90, 90] degrees. Locale-free.
// nullopt for any other text (an object name, say).
std::optional<SkyPosition> parseSkyPosition(std::string_view text);

}  // namespace vv
