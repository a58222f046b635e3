// What the viewer does with its arguments before any window system is
// touched: the help and version texts, and the refusal of a start that needs
// a display where there is none.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vv {

// The environment that decides whether a display can be had.
struct DisplayEnvironment {
  const char* display = nullptr;         // DISPLAY
  const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY
  const char* qpaPlatform = nullptr;     // QT_QPA_PLATFORM
};

// DisplayEnvironment from the process's environment.
DisplayEnvironment currentDisplayEnvironment();

// An end of the program before the application starts: the exit status and
// what goes to standard output and standard error.
struct EarlyEnd {
  int status = 0;
  std::string out, err;
};

// arguments: those after the program name.
// - "--help" or "-h" alone: the usage text on standard output, status 0;
// - "--version" alone: "veskavue VERSION" on standard output, status 0;
// - fewer than three arguments (the window opens) without a display: neither
//   DISPLAY nor WAYLAND_DISPLAY set and QT_QPA_PLATFORM unset or naming a
//   platform that needs one (xcb, wayland): a message on standard error,
//   status 2.
// Anything else starts the application: nullopt. A batch (three or more
// arguments) runs without a display.
// The figure options (overlay_arguments.h) are taken out first; one without
// its file name ends with status 2.
std::optional<EarlyEnd> earlyEndFor(std::vector<std::string> arguments,
                                    const DisplayEnvironment& environment);

}  // namespace vv
