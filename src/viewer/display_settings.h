// The display scale kept in veskavue.conf ($XDG_CONFIG_HOME/veskavue/, else
// ~/.config/veskavue/), in its own INI section:
//
//   [display]  scale      = default|minmax|zscale|p99.5|p99.9   (default)
//              stretch    = linear|log|sqrt|asinh               (linear)
//              invert     = true|false                          (false)
//              nan_colour = RRGGBB                              (000000)
//
// The file is read and written through viewer/config_file.h: other sections
// survive a save byte for byte. A value that does not read keeps the default and is named
// in warnings. No Qt.
#pragma once

#include <string>
#include <vector>

#include "fits/result.h"
#include "fits/display_scale.h"

namespace vv {

// configFilePath() (viewer/config_file.h).
std::string displaySettingsPath();

// The [display] section of text (the file's bytes).
DisplayScale displayScaleFromText(const std::string& text,
                                  std::vector<std::string>* warnings = nullptr);

// text with the [display] section's body replaced by the keys of scale (in
// place of the section, or as a new one at the end); every other line as it
// was.
std::string displayScaleToText(const std::string& text, const DisplayScale& scale);

// The file at path; a missing or unreadable file gives the default.
DisplayScale readDisplayScale(const std::string& path,
                              std::vector<std::string>* warnings = nullptr);

// Replaces the file at path (making its folder) with scale merged into its
// current text, atomically. On failure the result carries the reason; the file is
// then unchanged.
Result writeDisplayScale(const std::string& path, const DisplayScale& scale);

}  // namespace vv
