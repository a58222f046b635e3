// The options of the viewer's command line that put figures over the picture:
// --regions FILE (a DS9 region file) and --catalog FILE (a catalogue table),
// each also as --regions=FILE / --catalog=FILE, anywhere among the other
// arguments. They are taken out before the others pick the start mode, so
// "veskavue --catalog stars.vot m31.fits" starts as "veskavue m31.fits".
#pragma once

#include <string>
#include <vector>

namespace vv {

struct OverlayFiles {
  std::string regions, catalogue;  // empty: not given
  // An option without its file name ("--catalog" last), as a message; the
  // options after it are left in arguments.
  std::string error;
};

// Removes the options from arguments (the program name excluded) and returns
// their files; the last one given of each kind counts.
OverlayFiles takeOverlayFiles(std::vector<std::string>& arguments);

}  // namespace vv
