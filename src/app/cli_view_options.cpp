#include "app/cli_view_options.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/cli_commands.h"

namespace vv::cli {

namespace {

bool fail(const char* command, const std::string& reason) {
  usageError(command, reason);
  return false;
}

bool parsePosition(const char* text, int& value) {
  const char* end = text + std::strlen(text);
  const auto [p, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && p == end && value >= -100 && value <= 100;
}

}  // namespace

bool parseViewOptions(const char* command, int argc, char** argv, const AcceptedOptions& accepted,
                      bool autoDefault, ViewOptions& o) {
  o.autoRange = autoDefault;
  bool optionsEnd = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      o.files.push_back(a);
    } else if (a == "--") {
      optionsEnd = true;
    } else if (a == "--datamin") {
      o.controls.use_datamin = true;
    } else if (a == "--no-datamin") {
      o.controls.use_datamin = false;
    } else if (accepted.autoRange && a == "--auto") {
      o.autoRange = true;
    } else if (accepted.noAuto && a == "--no-auto") {
      o.autoRange = false;
    } else if (accepted.northArrow && (a == "--north-arrow" || a == "--no-north-arrow")) {
      o.controls.north_arrow = a == "--north-arrow";
    } else if (accepted.adjust && a == "--adjust") {
      o.adjust = true;
    } else if (accepted.positions && (a == "--background" || a == "--brightness")) {
      if (i + 1 >= argc) return fail(command, a + " needs a value");
      int& target =
          a == "--background" ? o.controls.background_position : o.controls.brightness_position;
      if (!parsePosition(argv[++i], target))
        return fail(command, a + " takes a whole number from -100 to 100, not '" + argv[i] + "'");
    } else if (accepted.displayScale &&
               (a == "--scale" || a == "--stretch" || a == "--nan-colour")) {
      if (i + 1 >= argc) return fail(command, a + " needs a value");
      const std::string value = argv[++i];
      DisplayScale& scale = o.controls.display_scale;
      if (a == "--scale") {
        const auto limits = scaleLimitsFromName(value);
        if (!limits)
          return fail(command,
                      "--scale takes default, minmax, zscale, p99.5 or p99.9, not '" + value + "'");
        scale.limits = *limits;
      } else if (a == "--stretch") {
        const auto stretch = scaleStretchFromName(value);
        if (!stretch)
          return fail(command, "--stretch takes linear, log, sqrt or asinh, not '" + value + "'");
        scale.stretch = *stretch;
      } else {
        const auto colour = rgbFromHex(value);
        if (!colour)
          return fail(command,
                      "--nan-colour takes six hexadecimal digits RRGGBB, not '" + value + "'");
        scale.nanColour = *colour;
      }
    } else if (accepted.displayScale && a == "--invert") {
      o.controls.display_scale.invert = true;
    } else if (accepted.outDir && a == "--out-dir") {
      if (i + 1 >= argc) return fail(command, "--out-dir needs a folder");
      o.outDir = argv[++i];
    } else {
      return fail(command, "unknown option '" + a + "'");
    }
  }
  return true;
}

Progress::Progress(std::size_t total) : total_(total), terminal_(::isatty(2) == 1) {}

Progress::~Progress() {
  if (shown_) std::fputs("\n", stderr);
}

void Progress::show(std::size_t index, const std::string& name) {
  if (!terminal_) return;
  std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", index + 1, total_, name.c_str());
  std::fflush(stderr);
  shown_ = true;
}

}  // namespace vv::cli
