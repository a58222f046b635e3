// Small readers of the text fields of region files and catalogue tables:
// blanks trimmed and ASCII lower case (base/ascii_text.h), sexagesimal
// angles. No Qt; numbers read without the locale (sky/angle_text.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/ascii_text.h"

namespace vv {

// "12:30:00.5", "12 30 00.5", "12h30m00s", "+41d16m09s": up to three numbers
// parted by ":", blanks or the letters h, d, m, s, as units and their 60ths and
// 3600ths, a sign in front for all; nullopt for anything else.
std::optional<double> sexagesimalValue(std::string_view text);

}  // namespace vv
