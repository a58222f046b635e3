// The 8-bit conversion of random FITS files, small ones and large declared
// ones (whole, with too little data, or with rows no file could hold): no
// crash, no sanitizer report, either a complete target (header blocks plus
// whole data blocks) or none at all, and never more grey levels than the
// source holds samples.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "fits/convert8.h"
#include "fits/headless_display.h"
#include "fuzz_input_fits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vv::fuzz::Shape;
  const unsigned pick = size > 12 ? data[12] % 32 : 0;  // three in 32 are large
  const Shape shape = pick == 29   ? Shape::full
                      : pick == 30 ? Shape::shortData
                      : pick == 31 ? Shape::huge
                                   : Shape::small;
  const std::string source = vv::fuzz::writeFuzzFits(data, size, shape);
  if (source.empty()) return 0;
  const std::string target = source + "8";
  vv::FitsState state;
  vv::SimpleControls controls;
  controls.use_datamin = size > 9 && (data[9] & 1);
  controls.background_position = size > 10 ? data[10] % 201 - 100 : 0;
  controls.brightness_position = size > 11 ? data[11] % 201 - 100 : 0;
  const bool adjust = size > 9 && (data[9] & 2);
  const vv::ConversionOutcome out = vv::convertTo8BitFits(source, target, adjust, state, controls);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists != (out.kind == vv::ConversionOutcome::Kind::converted)) std::abort();
  if (exists && st.st_size % 2880 != 0) std::abort();
  struct stat src {};
  if (exists && state.header.naxis1 > 0 && state.header.naxis2 > 0 &&
      ::stat(source.c_str(), &src) == 0 &&
      static_cast<std::uint64_t>(state.header.naxis1) *
              static_cast<std::uint64_t>(state.header.naxis2) >
          static_cast<std::uint64_t>(src.st_size))
    std::abort();
  if (out.kind == vv::ConversionOutcome::Kind::refused && state.header.bitpix != 8) std::abort();
  ::unlink(target.c_str());
  ::unlink(source.c_str());
  return 0;
}
