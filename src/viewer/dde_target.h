// The texts of the two DDE conversations, without the bus: the planetarium's
// "target" that the viewer follows, the "target" that clients poke to the
// viewer, and the clicked position sent back to both sides.
//
// Item texts are UTF-8. Only their first line counts: the text up to the
// first LF, a CR right before that LF dropped (the whole text when it has no
// LF).
#pragma once

#include <optional>
#include <string>

#include "sky/plate_solution.h"

namespace vv {

// The first line of an item text, as the rule above says.
std::string ddeFirstLine(const std::string& text);

// The planetarium's target, right ascension and declination in radians
// ("0.663225,1.557997"), as the R.A. and DEC. boxes show them ("h: m.m",
// "+d: m"). Each number is read whole by tryParseNumber. Without a comma or
// with a bad right ascension nothing is set; a bad declination leaves the
// new right ascension standing. The image request runs only when both are set.
struct FollowedTarget {
  std::optional<std::string> raText;   // -> Edit1
  std::optional<std::string> decText;  // -> Edit2
  bool runsRequest() const { return raText && decText; }
};
FollowedTarget followedTargetTexts(const std::string& itemText);

// A poked target, "RA,DEC" in hours and degrees as typed into the boxes: the
// first line split at its first comma, untouched. Without a comma the whole
// line is the declination and the right ascension is empty (the request's
// parse then names the empty text). The request runs always.
struct PokedTarget {
  std::string raText;   // -> Edit1
  std::string decText;  // -> Edit2
};
PokedTarget pokedTargetTexts(const std::string& itemText);

// A left-clicked position for the two partners: radians to the planetarium's
// "telescope" ("0.500000,-0.100000", the declination nine wide), hours and
// degrees to the viewer's own "mouse_pos" ("1.909859,-5.729578"), both with
// six decimals.
struct ClickedPositionTexts {
  std::string telescope;
  std::string mousePos;
};
ClickedPositionTexts clickedPositionTexts(const SkyPosition& position);

}  // namespace vv
