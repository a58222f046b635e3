// Header scan on arbitrary bytes: every input must end the scan (a result or
// nullopt) without reading outside a buffer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/headless_display.h"

namespace {

// One in-memory file for the whole run, reached by path like any other file.
int memoryFile() {
  static const int fd = [] {
    const int f = memfd_create("fuzz_header_scan", 0);
    if (f < 0) std::abort();
    return f;
  }();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memoryFile();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    std::abort();
  auto reader = vv::FitsReader::open("/proc/self/fd/" + std::to_string(fd));
  if (!reader) return 0;  // refused at open: not an image file
  vv::FitsState state;
  vv::SimpleControls controls;
  controls.use_datamin = size % 2 == 0;
  const auto result = vv::ScanFitsHeader(*reader, state, controls);
  if (result && (result->dataStart % 2880 != 0 || result->dataStart == 0)) std::abort();
  return 0;
}
