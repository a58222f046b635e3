// The render and histogram passes over small random FITS files: no crash, no
// sanitizer report, a picture of the header's size or a refusal.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "fits/headless_display.h"
#include "fits/render.h"
#include "fuzz_input_fits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = vv::fuzz::writeFuzzFits(data, size);
  if (path.empty()) return 0;
  vv::FitsState state;
  vv::HeadlessDisplay display;
  vv::SimpleControls controls;
  controls.use_datamin = size > 9 && (data[9] & 1);
  vv::AutoRangeFitsImage(path, state, display, controls);
  vv::LoadFitsImage(path, state, display, controls);
  const vv::Raster& p = display.picture();
  if (display.beeps() == 0 && state.header.naxis1 > 0 && state.header.naxis2 > 0 &&
      (p.width() != state.header.naxis1 || p.height() != state.header.naxis2))
    std::abort();
  if (state.displayRange.high <= state.displayRange.low && display.beeps() == 0) std::abort();
  ::unlink(path.c_str());
  return 0;
}
