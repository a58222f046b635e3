#include "app/cli_view_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/cli_commands.h"
#include "fits/colour_map.h"

namespace vv::cli {

namespace {

bool parsePosition(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end && value >= -100 && value <= 100;
}

Option positionOption(const char* name, const char* help, int& target) {
  return {name, "N", help, [name, &target](const std::string& v) {
            return parsePosition(v, target)
                       ? std::string()
                       : std::string(name) + " takes a whole number from -100 to 100, not '" + v +
                             "'";
          }};
}

}  // namespace

std::vector<Option> viewOptionsOf(const AcceptedOptions& accepted, ViewOptions& o) {
  SimpleControls& c = o.controls;
  std::vector<Option> options = {
      flagOption("--datamin", "use DATAMIN/DATAMAX for the display range (the default)",
                 c.use_datamin, true),
      flagOption("--no-datamin", "ignore DATAMIN/DATAMAX", c.use_datamin, false),
  };
  if (accepted.autoRange)
    options.push_back(flagOption("--auto", "set the positions from the histogram", o.autoRange));
  if (accepted.noAuto)
    options.push_back(flagOption("--no-auto", "keep the positions given", o.autoRange, false));
  if (accepted.northArrow) {
    options.push_back(flagOption("--north-arrow", "draw the north arrow", c.north_arrow, true));
    options.push_back(flagOption("--no-north-arrow", "draw no north arrow", c.north_arrow, false));
  }
  if (accepted.adjust)
    options.push_back(flagOption("--adjust", "adjust the range as the render pass does", o.adjust));
  if (accepted.positions) {
    options.push_back(
        positionOption("--background", "background position, -100 to 100", c.background_position));
    options.push_back(
        positionOption("--brightness", "brightness position, -100 to 100", c.brightness_position));
  }
  if (accepted.displayScale) {
    DisplayScale& scale = c.display_scale;
    options.push_back({"--scale", "LIMITS", "default, minmax, zscale, p99.5 or p99.9",
                       [&scale](const std::string& v) {
                         const auto limits = scaleLimitsFromName(v);
                         if (!limits || *limits == ScaleLimits::typed)
                           return "--scale takes default, minmax, zscale, p99.5 or p99.9, not '" +
                                  v + "'";
                         scale.limits = *limits;
                         return std::string();
                       }});
    options.push_back({"--limits", "LOW,HIGH", "black and white at these physical values",
                       [&scale](const std::string& v) {
                         const auto typed = valueLimitsFromText(v);
                         if (!typed)
                           return "--limits takes two different numbers LOW,HIGH, not '" + v + "'";
                         scale.limits = ScaleLimits::typed;
                         scale.typedLimits = *typed;
                         return std::string();
                       }});
    options.push_back(
        {"--stretch", "STRETCH", "linear, log, sqrt or asinh", [&scale](const std::string& v) {
           const auto stretch = scaleStretchFromName(v);
           if (!stretch) return "--stretch takes linear, log, sqrt or asinh, not '" + v + "'";
           scale.stretch = *stretch;
           return std::string();
         }});
    options.push_back({"--colormap", "NAME", "grey, heat, cool, rainbow, viridis or cubehelix",
                       [&scale](const std::string& v) {
                         const auto map = colourMapFromName(v);
                         if (!map)
                           return "--colormap takes grey, heat, cool, rainbow, viridis or "
                                  "cubehelix, not '" +
                                  v + "'";
                         scale.colourMap = *map;
                         return std::string();
                       }});
    options.push_back(flagOption("--invert", "black stars on white", scale.invert));
    options.push_back(
        {"--nan-colour", "RRGGBB", "the colour of NaN samples", [&scale](const std::string& v) {
           const auto colour = rgbFromHex(v);
           if (!colour) return "--nan-colour takes six hexadecimal digits RRGGBB, not '" + v + "'";
           scale.nanColour = *colour;
           return std::string();
         }});
  }
  if (accepted.outDir)
    options.push_back({"--out-dir", "DIR", "write OUT files named after each IN into DIR",
                       [&o](const std::string& v) {
                         o.outDir = v;
                         return std::string();
                       }});
  return options;
}

std::optional<int> parseViewOptions(const char* command, int argc, char** argv,
                                    const AcceptedOptions& accepted, bool autoDefault,
                                    ViewOptions& o) {
  o.autoRange = autoDefault;
  return parseCommandLine(command, argc, argv, viewOptionsOf(accepted, o), OperandPlace::anywhere,
                          o.files);
}

std::string unreadableReason(const std::string& path) {
  // O_NONBLOCK: a FIFO must not wait for a writer here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  return folder ? std::strerror(EISDIR) : std::string();
}

std::string cannotOpenText(const std::string& path, const std::string& reason) {
  return "cannot open '" + path + "': " + reason;
}

std::optional<int> refuseUnreadable(const char* command, const std::string& path,
                                    const std::string& what) {
  const std::string reason = unreadableReason(path);
  if (reason.empty()) return std::nullopt;
  return usageError(command, (what.empty() ? "" : what + ": ") + cannotOpenText(path, reason));
}

int loadFailure(const char* command, const std::string& path, const std::string& failure) {
  if (const auto status = refuseUnreadable(command, path)) return *status;
  std::fprintf(stderr, "veskavue-cli %s: cannot load '%s': %s\n", command, path.c_str(),
               failure.c_str());
  return 1;
}

int inputFailure(const char* command, const std::string& path, const std::string& message) {
  if (const std::string reason = unreadableReason(path); !reason.empty())
    std::fprintf(stderr, "veskavue-cli %s: %s (%s)\n", command,
                 cannotOpenText(path, reason).c_str(), message.c_str());
  else
    std::fprintf(stderr, "veskavue-cli %s: %s: %s\n", command, path.c_str(), message.c_str());
  return 1;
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
