// What align and compare share: the images read with their solutions, and
// the cards of an image written on another's grid.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli_options.h"
#include "fits/physical_image.h"
#include "fits/resample.h"

namespace vv::cli {

// --interpolation nearest|bilinear|flux into how, with its help line.
Option interpolationOption(Interpolation& how, const char* help);

// The image at path into image; nullopt when read, else the exit status
// after the message (2 for an unreadable file or one without a plate
// solution, 1 for one that opens but cannot be loaded).
std::optional<int> readAligned(const char* command, const std::string& path,
                               std::optional<PhysicalImage>& image);

// The cards of values written on grid's pixels: grid's world coordinate and
// plate cards, values' DATE-OBS, and a HISTORY card of the words given.
std::vector<std::string> alignedCards(const PhysicalImage& grid, const PhysicalImage& values,
                                      const std::string& history);

}  // namespace vv::cli
