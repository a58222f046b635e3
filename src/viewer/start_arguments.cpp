#include "viewer/start_arguments.h"

#include "viewer/command_line.h"
#include "viewer/overlay_arguments.h"

#include <cstdlib>
#include <string_view>

namespace vv {

namespace {

bool unset(const char* value) { return value == nullptr || *value == '\0'; }

// A platform that cannot open a window without a display server.
bool needsDisplayServer(const char* platform) {
  if (unset(platform)) return true;
  const std::string_view p = platform;
  return p.starts_with("xcb") || p.starts_with("wayland");
}

constexpr const char* kUsage =
    "usage: veskavue [FILE | RA DEC | RA DEC FILENAME [WIDTH HEIGHT [SUBSAMPLE]] | /FILE1 "
    "/FILE2 ...]\n"
    "\n"
    "  (nothing)        open the main window\n"
    "  FILE             open the main window and show the FITS file FILE\n"
    "  /FILE1 /FILE2 ...\n"
    "                   open the main window and every file named by an\n"
    "                   absolute path, the first one shown last (as a\n"
    "                   desktop's \"Open with\" gives them)\n"
    "  RA DEC           open the main window with RA and Dec filled in\n"
    "  RA DEC FILENAME [WIDTH HEIGHT [SUBSAMPLE]]\n"
    "                   batch: extract the field into FILENAME and end (a last\n"
    "                   \"8\" in FILENAME also writes the 8-bit copy); needs no display\n"
    "  --regions FILE   draw the DS9 region file FILE over the picture\n"
    "  --catalog FILE   draw the catalogue table FILE (VOTable, CSV or TSV) over\n"
    "                   the picture; both go beside any of the above\n"
    "  --help           show this text\n"
    "  --version        show the version\n";

}  // namespace

DisplayEnvironment currentDisplayEnvironment() {
  return DisplayEnvironment{std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                            std::getenv("QT_QPA_PLATFORM")};
}

std::optional<EarlyEnd> earlyEndFor(std::vector<std::string> arguments,
                                    const DisplayEnvironment& environment) {
  if (const OverlayFiles files = takeOverlayFiles(arguments); !files.error.empty())
    return EarlyEnd{2, "", "veskavue: " + files.error + "\n"};
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h"))
    return EarlyEnd{0, kUsage, ""};
  if (arguments.size() == 1 && arguments[0] == "--version")
    return EarlyEnd{0, std::string("veskavue ") + VESKAVUE_VERSION + "\n", ""};
  const bool window = arguments.size() < 3 || !filesToOpen(arguments).empty();
  if (window && unset(environment.display) && unset(environment.waylandDisplay) &&
      needsDisplayServer(environment.qpaPlatform))
    return EarlyEnd{2, "",
                    "veskavue: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): the "
                    "window needs one; a batch (RA DEC FILENAME ...) runs without it\n"};
  return std::nullopt;
}

}  // namespace vv
