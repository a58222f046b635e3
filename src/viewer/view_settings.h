// The image window's tools as veskavue.conf keeps them, in their own INI
// section (read and written through viewer/config_file.h; every other line of
// the file survives a save byte for byte):
//
//   [view]  keep_zoom  = true|false   (false: every new picture starts at 1:1)
//           status_bar = true|false   (false: the image window's readout bar hidden)
//
// A value that does not read keeps the default and is named in warnings.
// No Qt.
#pragma once

#include <string>
#include <vector>

#include "fits/result.h"

namespace vv {

struct ViewSettings {
  bool keepZoom = false;   // a new picture keeps the zoom of the one before
  bool statusBar = false;  // the readout bar under the picture
  bool operator==(const ViewSettings&) const = default;
};

// The [view] section of text (the file's bytes).
ViewSettings viewSettingsFromText(const std::string& text,
                                  std::vector<std::string>* warnings = nullptr);

// The file at path; a missing or unreadable file gives the defaults.
ViewSettings readViewSettings(const std::string& path,
                              std::vector<std::string>* warnings = nullptr);

// The keys of settings set in the [view] section of the file at path, its
// other keys and lines kept, atomically; on failure the result carries the
// reason and the file is unchanged.
Result writeViewSettings(const std::string& path, const ViewSettings& settings);

}  // namespace vv
