// Colour maps: the colour each grey level of a picture is shown in.
//
// grey is the picture as rendered (level g shows as red = green = blue = g);
// the others are published definitions sampled at 256 levels, level g at the
// fraction x = g / 255, each component c in 0..1 stored as round(255 c):
// - heat, cool, rainbow: the piecewise-linear tables of the SAOimage colour
//   maps of those names (points (x, c) joined by straight lines);
// - viridis: the 256-entry table published with matplotlib (entry g at g);
// - cubehelix: Green (2011, Bull. Astr. Soc. India 39, 289) with the standard
//   parameters start 0.5, rotations -1.5, hue 1.0, gamma 1.0, each component
//   limited to 0..1.
// - diverging: ColorBrewer's RdBu of 11 classes (Brewer, colorbrewer2.org),
//   turned round so that low values are blue and high ones red, its 11
//   colours at x = 0, 0.1, ..., 1 joined by straight lines (as matplotlib's
//   RdBu_r is made); white (247, 247, 247) at x = 0.5.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "fits/display_scale.h"

namespace vv {

inline constexpr ColourMap kColourMaps[] = {ColourMap::grey,    ColourMap::heat,
                                            ColourMap::cool,    ColourMap::rainbow,
                                            ColourMap::viridis, ColourMap::cubehelix};

// The command-line and settings names: "grey", "heat", "cool", "rainbow",
// "viridis", "cubehelix"; the parser takes exactly these.
const char* colourMapName(ColourMap map);
std::optional<ColourMap> colourMapFromName(std::string_view name);

// The colour of each grey level 0..255 (computed once per map, shared by any
// number of threads).
using ColourTable = std::array<Rgb, 256>;
const ColourTable& colourTableOf(ColourMap map);

// count grey levels to count pixels (blue, green, red) through table: 3 x
// count bytes to bgr, nothing past them.
void greyToColourPixels(const std::uint8_t* grey, int count, const ColourTable& table,
                        std::uint8_t* bgr);

}  // namespace vv
