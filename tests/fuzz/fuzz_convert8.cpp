// The 8-bit conversion of small random FITS files: no crash, no sanitizer
// report, and either a complete target (header blocks plus whole data blocks)
// or none at all.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "fits/convert8.h"
#include "fits/headless_display.h"
#include "fuzz_input_fits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source = vv::fuzz::writeFuzzFits(data, size);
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
  if (out.kind == vv::ConversionOutcome::Kind::refused && state.header.bitpix != 8) std::abort();
  ::unlink(target.c_str());
  ::unlink(source.c_str());
  return 0;
}
