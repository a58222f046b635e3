// veskavue-cli render: a FITS file to the picture the viewer shows, as BMP or
// PNG, with the positions and display range used.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_format.h"
#include "app/cli_view_options.h"
#include "fits/file_name.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/headless_display.h"
#include "fits/png.h"
#include "fits/same_file.h"
#include "fits/render.h"

namespace vv::cli {
namespace {

bool endsWith(const std::string& s, const char* tail) {
  const std::string t = tail;
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Whether in ends before the samples its header declares (scanned afresh,
// so the load's state is left as the load made it).
bool shortOfItsHeader(const std::string& in) {
  const auto reader = FitsReader::open(in);
  if (!reader) return false;
  FitsState scratch;
  const SimpleControls controls;
  const std::optional<ScanResult> scan = ScanFitsHeader(*reader, scratch, controls);
  return scan && fileShorterThanHeader(*reader, scan->dataStart, scratch.header);
}

// One file as the BMP batch does it: a fresh window, the histogram pass when
// auto is ticked, the render pass, the picture saved whatever the load said.
// Returns 0, or 1 when the load failed or the picture could not be written.
int renderOne(const std::string& in, const std::string& out, bool autoRange, FitsState& state,
              SimpleControls& controls, bool named) {
  if (sameFile(in, out)) {
    std::fprintf(stderr, "veskavue-cli render: cannot write %s: %s\n", out.c_str(),
                 kTargetIsSource);
    return 1;
  }
  HeadlessDisplay display;
  const bool png = endsWith(out, ".png");
  if (!png) display.streamBmpTo(out);  // written while the rows are made
  if (autoRange) AutoRangeFitsImage(in, state, display, controls);
  LoadFitsImage(in, state, display, controls);
  // A file that changed while it was read gives no picture: out stays as it was.
  const std::vector<std::string>& texts = display.paintedTexts();
  const bool changed = std::find(texts.begin(), texts.end(), kShorterThanHeader) != texts.end();
  const Result written = changed ? Result::done()
                         : png   ? writePng(display.picture(), out)
                                 : display.saveBmp();
  const bool loaded = display.beeps() == 0;
  if (loaded) {
    if (named) std::printf("file %s\n", in.c_str());
    std::printf("background %d\nbrightness %d\nlow %d\nhigh %d\n", controls.background(),
                controls.brightness(), static_cast<int>(state.displayRange.low),
                static_cast<int>(state.displayRange.high));
    if (!controls.display_scale.greyIsStandard())
      std::printf("limits %s %s\n", numberText(state.scaledLow).c_str(),
                  numberText(state.scaledHigh).c_str());
  }
  int status = 0;
  if (loaded && shortOfItsHeader(in))
    std::fprintf(stderr,
                 "veskavue-cli render: %s: the file is shorter than its header says; the rows "
                 "past its end repeat the last row read\n",
                 in.c_str());
  if (!loaded) {
    // The picture written shows the load's message, as the viewer's BMP batch
    // saves it; the message names why the file could not be read.
    const std::string painted =
        display.paintedTexts().empty() ? "not loaded" : display.paintedTexts().back();
    status = inputFailure("render", in, painted);
  }
  if (!written) {
    std::fprintf(stderr, "veskavue-cli render: cannot write %s: %s\n", out.c_str(),
                 written.message.c_str());
    status = 1;
  }
  return status;
}

}  // namespace

int render(int argc, char** argv) {
  ViewOptions o;
  AcceptedOptions accepted;
  accepted.autoRange = accepted.noAuto = accepted.positions = accepted.northArrow = true;
  accepted.outDir = accepted.displayScale = true;
  if (const auto end = parseViewOptions("render", argc, argv, accepted, true, o)) return *end;
  FitsState state;
  if (o.outDir.empty()) {
    if (o.files.size() != 2) {
      std::fputs("veskavue-cli render: give IN OUT, or --out-dir DIR IN...\n", stderr);
      return 2;
    }
    return renderOne(o.files[0], o.files[1], o.autoRange, state, o.controls, false);
  }
  if (o.files.empty()) {
    std::fputs("veskavue-cli render: --out-dir DIR needs at least one IN\n", stderr);
    return 2;
  }
  int status = 0;
  Progress progress(o.files.size());
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    progress.show(i, o.files[i]);
    const std::string out = o.outDir + "/" + bmpNameOf(fileNamePart(o.files[i]));
    if (renderOne(o.files[i], out, o.autoRange, state, o.controls, true) != 0) status = 1;
  }
  return status;
}

}  // namespace vv::cli
