// Sky positions as people type them into a search box, J2000.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vv {

struct SkyPositionDegrees {
  double ra = 0;   // [deg] 0 <= ra < 360
  double dec = 0;  // [deg] -90..90
};

// Reads right ascension and declination from one text:
//   "00 42 44.3 +41 16 09"       hours, minutes, seconds; degrees, minutes, seconds
//   "00h42m44.3s +41°16′09″"      the same with unit marks (h m s, ° ' ″ ' " d)
//   "0:42.7 +41:16"              hours and minutes, degrees and minutes, ':' between
//   "10.6847 +41.2687"           two plain numbers: both in degrees
// The declination starts at its sign, or after half the numbers when it has
// none ("12 30 49 12 23 28"). Only the last number of each part may have a
// fraction; minutes and seconds are below 60, hours below 24, |dec| <= 90.
// A ',' between the two parts is taken as a blank, and U+2212 as '-'.
// nullopt for anything else (a name, for instance). Locale-free.
std::optional<SkyPositionDegrees> parseSkyPositionText(std::string_view text);

// The texts Edit1 and Edit2 show for a position found by name or typed:
// raToSecondsText and decToSecondsText with ':' (a hundredth of a second of
// time, a tenth of an arc second), which parseAngle reads back.
struct TargetTexts {
  std::string ra, dec;
};
TargetTexts targetTextsFor(const SkyPositionDegrees& position);

// The position as one text that parseSkyPositionText reads back: hours,
// minutes and seconds to 0.1 s, the signed degrees, minutes and seconds to
// 1", blanks between ("00 42 44.3 +41 16 09"); a rounding up carries (to
// "00 00 00.0" at 24 h).
std::string positionText(const SkyPositionDegrees& position);

}  // namespace vv
