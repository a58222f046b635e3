// veskavue-cli histogram: the counters of the histogram pass and the positions
// the auto-range takes from them.
#include <cstdio>

#include "app/cli_commands.h"
#include "app/cli_view_options.h"
#include "fits/headless_display.h"
#include "fits/render.h"

namespace vv::cli {

int histogram(int argc, char** argv) {
  ViewOptions o;
  if (const auto end = parseViewOptions("histogram", argc, argv, AcceptedOptions{}, true, o))
    return *end;
  if (o.files.size() != 1) {
    std::fputs("veskavue-cli histogram: give one IN\n", stderr);
    return 2;
  }
  if (const auto status = refuseUnreadable("histogram", o.files[0])) return *status;
  FitsState state;
  HeadlessDisplay display;
  AutoRangeFitsImage(o.files[0], state, display, o.controls);
  if (display.beeps() > 0) {
    std::fprintf(stderr, "veskavue-cli histogram: %s: %s\n", o.files[0].c_str(),
                 display.paintedTexts().back().c_str());
    return 1;
  }
  for (int bin = 0; bin < 256; ++bin)
    if (state.histogram[bin] != 0)
      std::printf("%d %d\n", bin, static_cast<int>(state.histogram[bin]));
  std::printf("background %d\nbrightness %d\n", o.controls.background(), o.controls.brightness());
  return 0;
}

}  // namespace vv::cli
