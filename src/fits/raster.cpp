#include "fits/raster.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

namespace vv {

namespace {

// What the kernel says can still be given to a process without swapping
// (MemAvailable), or the physical memory when that is not known. Linux
// overcommits: an allocation far beyond this succeeds and the process is
// killed later when it touches the pages, so the check must come first.
std::size_t availableMemory() {
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    std::size_t kib = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, "MemAvailable:", 13) != 0) continue;
      for (const char* p = line + 13; *p; ++p)
        if (*p >= '0' && *p <= '9') {
          kib = kib * 10 + static_cast<std::size_t>(*p - '0');
          found = true;
        }
      break;
    }
    std::fclose(f);
    if (found) return kib * 1024;
  }
  const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && size > 0) return static_cast<std::size_t>(pages) * static_cast<std::size_t>(size);
  return std::numeric_limits<std::size_t>::max();
}

// Large rasters come straight from mmap: zeroed pages without a memset, and
// huge pages where the kernel offers them, which cuts the page faults of a
// 200 MB picture from 50000 to 100.
constexpr std::size_t kMapThreshold = std::size_t{1} << 21;

// The one large block kept after its raster went (see RasterRelease).
struct SpareBlock {
  std::mutex lock;
  std::uint8_t* data = nullptr;
  std::size_t bytes = 0;
};
// Never destroyed, so rasters that outlive static destruction can still go.
SpareBlock& spareBlock() {
  static SpareBlock* block = new SpareBlock;
  return *block;
}

// A kept block of bytes..2 x bytes, or nullptr; a kept block that does not fit
// is given back to the system.
std::uint8_t* takeSpare(std::size_t bytes, std::size_t& mapped) {
  SpareBlock& spare = spareBlock();
  std::lock_guard<std::mutex> hold(spare.lock);
  std::uint8_t* p = spare.data;
  if (p == nullptr) return nullptr;
  spare.data = nullptr;
  if (spare.bytes >= bytes && spare.bytes / 2 <= bytes) {
    mapped = spare.bytes;
    return p;
  }
  ::munmap(p, spare.bytes);
  return nullptr;
}

}  // namespace

std::size_t Raster::strideFor(int width) {
  if (width <= 0) return 0;
  return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

bool Raster::fitsInMemory(int width, int height) {
  if (width <= 0 || height <= 0) return true;
  // At most 2^31 rows of at most 3 x 2^31 + 3 bytes: no overflow in 64 bits.
  const std::size_t bytes = strideFor(width) * static_cast<std::size_t>(height);
  return bytes <= availableMemory();
}

Raster::Raster(int width, int height) : Raster(width, height, true) {}

Raster Raster::forOverwrite(int width, int height) { return Raster(width, height, false); }

Raster::Raster(int width, int height, bool zeroed) {
  if (width <= 0 || height <= 0) return;
  if (!fitsInMemory(width, height)) throw std::bad_alloc();
  const std::size_t stride = strideFor(width);
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  std::size_t held = bytes;
  std::uint8_t* p = nullptr;
  if (bytes >= kMapThreshold) {
    p = takeSpare(bytes, held);
    if (p != nullptr) {
      if (zeroed) {
        std::memset(p, 0, bytes);
      } else {
        const std::size_t used = static_cast<std::size_t>(width) * 3;
        for (int y = 0; y < height; ++y) std::memset(p + stride * y + used, 0, stride - used);
      }
    } else {
      void* m = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (m == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
      ::madvise(m, bytes, MADV_HUGEPAGE);
#endif
      p = static_cast<std::uint8_t*>(m);
    }
  } else {
    p = zeroed ? new std::uint8_t[bytes]() : new std::uint8_t[bytes];
    if (!zeroed) {
      const std::size_t used = static_cast<std::size_t>(width) * 3;
      for (int y = 0; y < height; ++y) std::memset(p + stride * y + used, 0, stride - used);
    }
  }
  data_ = std::unique_ptr<std::uint8_t[], RasterRelease>(p, RasterRelease{held});
  width_ = width;
  height_ = height;
  stride_ = stride;
}

void RasterRelease::operator()(std::uint8_t* p) const {
  if (bytes < kMapThreshold) {
    delete[] p;
    return;
  }
  SpareBlock& spare = spareBlock();
  std::lock_guard<std::mutex> hold(spare.lock);
  if (spare.data != nullptr) ::munmap(spare.data, spare.bytes);
  spare.data = p;
  spare.bytes = bytes;
}

void Raster::fill(std::uint8_t grey) {
  const std::size_t used = static_cast<std::size_t>(width_ > 0 ? width_ : 0) * 3;
  for (int y = 0; y < height_; ++y) std::memset(row(y), grey, used);
}

void Raster::setPixel(int x, int y, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 3;
  p[0] = blue;
  p[1] = green;
  p[2] = red;
}

void RasterCanvas::setPenColour(unsigned char red, unsigned char green, unsigned char blue) {
  red_ = red;
  green_ = green;
  blue_ = blue;
}

void RasterCanvas::moveTo(int x, int y) {
  x_ = x;
  y_ = y;
}

void RasterCanvas::lineTo(int x, int y) {
  if (raster_ != nullptr && !raster_->empty())
    forEachLinePixel(x_, y_, x, y,
                     [this](int px, int py) { raster_->setPixel(px, py, blue_, green_, red_); });
  x_ = x;
  y_ = y;
}

}  // namespace vv
