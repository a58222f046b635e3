// veskavue-cli to8bit: FITS files to compact 8-bit FITS files.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/cli_commands.h"
#include "app/cli_view_options.h"
#include "fits/convert8.h"
#include "fits/file_name.h"
#include "fits/fits_reader.h"
#include "fits/headless_display.h"
#include "fits/render.h"

namespace vv::cli {
namespace {

// Returns 0 when converted, 1 when refused, not written or not loadable, 2 when the source
// cannot be read.
int convertOne(const std::string& in, const std::string& out, const ViewOptions& o,
               FitsState& state, SimpleControls& controls) {
  // A source that cannot be read is refused before its target is made.
  if (const auto status = refuseUnreadable("to8bit", in)) return *status;
  if (o.autoRange) {
    HeadlessDisplay display;
    AutoRangeFitsImage(in, state, display, controls);
  }
  const ConversionOutcome r = convertTo8BitFits(in, out, o.adjust, state, controls);
  using Kind = ConversionOutcome::Kind;
  switch (r.kind) {
    case Kind::converted:
      return 0;
    case Kind::sourceUnreadable:
      // Opened, but not loadable: the work failed (1), in its words of old.
      usageError("to8bit", cannotOpenText(in, kErrorLoadingFitsFile));
      return 1;
    case Kind::targetUncreatable:
      std::fprintf(stderr, "veskavue-cli to8bit: cannot create %s: %s\n", out.c_str(),
                   r.text.c_str());
      return 1;
    case Kind::refused:
    case Kind::writeFailed:
      break;
  }
  std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str());
  return 1;
}

}  // namespace

int to8bit(int argc, char** argv) {
  ViewOptions o;
  AcceptedOptions accepted;
  accepted.autoRange = accepted.positions = accepted.adjust = true;
  if (const auto end = parseViewOptions("to8bit", argc, argv, accepted, false, o)) return *end;
  if (o.files.empty()) {
    std::fputs("veskavue-cli to8bit: give IN OUT, or IN... (targets IN8)\n", stderr);
    return 2;
  }
  FitsState state;
  if (o.files.size() == 2) return convertOne(o.files[0], o.files[1], o, state, o.controls);
  int status = 0;
  Progress progress(o.files.size());
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    progress.show(i, o.files[i]);
    status =
        std::max(status, convertOne(o.files[i], eightBitNameOf(o.files[i]), o, state, o.controls));
  }
  return status;
}

}  // namespace vv::cli
