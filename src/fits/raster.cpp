#include "fits/raster.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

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
  if (pages > 0 && size > 0)
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(size);
  return std::numeric_limits<std::size_t>::max();
}

// Large rasters come straight from mmap: zeroed pages without a memset, and
// huge pages where the kernel offers them, which cuts the page faults of a
// 100 MB picture from 25000 to 50.
constexpr std::size_t kMapThreshold = std::size_t{1} << 21;

// The one large block kept after its raster went (see RasterRelease), and the
// size of the raster made last.
struct SpareBlock {
  std::mutex lock;
  std::uint8_t* data = nullptr;
  std::size_t bytes = 0;
  std::size_t lastMade = 0;
};

// Whether a block of `held` bytes does for a raster of `bytes` bytes.
bool blockDoes(std::size_t held, std::size_t bytes) { return held >= bytes && held / 2 <= bytes; }

// Hands the block back to the system, and what the C library's heap holds
// free with it.
void giveBack(std::uint8_t* p, std::size_t bytes) {
  ::munmap(p, bytes);
  ::malloc_trim(0);
}
// Never destroyed, so rasters that outlive static destruction can still go.
SpareBlock& spareBlock() {
  static SpareBlock* block = new SpareBlock;
  return *block;
}

// Notes a raster of `bytes` bytes being made. Returns the kept block when it
// does for it (mapped becomes its size), else nullptr; a kept block that does
// not do is given back to the system.
std::uint8_t* takeSpare(std::size_t bytes, std::size_t& mapped) {
  SpareBlock& spare = spareBlock();
  std::lock_guard<std::mutex> hold(spare.lock);
  spare.lastMade = bytes;
  std::uint8_t* p = std::exchange(spare.data, nullptr);
  if (p == nullptr) return nullptr;
  if (bytes >= kMapThreshold && blockDoes(spare.bytes, bytes)) {
    mapped = spare.bytes;
    return p;
  }
  giveBack(p, spare.bytes);
  return nullptr;
}

}  // namespace

std::size_t Raster::strideFor(int width, PixelKind kind) {
  if (width <= 0) return 0;
  const std::size_t perPixel = kind == PixelKind::colour ? 3 : 1;
  return (static_cast<std::size_t>(width) * perPixel + 3) & ~std::size_t{3};
}

bool Raster::fitsInMemory(int width, int height, PixelKind kind) {
  if (width <= 0 || height <= 0) return true;
  // At most 2^31 rows of at most 3 x 2^31 + 3 bytes: no overflow in 64 bits.
  const std::size_t bytes = strideFor(width, kind) * static_cast<std::size_t>(height);
  return bytes <= availableMemory();
}

Raster::Raster(int width, int height, PixelKind kind) : Raster(width, height, kind, true) {}

Raster Raster::forOverwrite(int width, int height, PixelKind kind) {
  return Raster(width, height, kind, false);
}

Raster::Raster(int width, int height, PixelKind kind, bool zeroed) {
  if (width <= 0 || height <= 0) return;
  if (!fitsInMemory(width, height, kind)) throw std::bad_alloc();
  const std::size_t stride = strideFor(width, kind);
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  std::size_t held = bytes;
  const std::size_t used = static_cast<std::size_t>(width) * (kind == PixelKind::colour ? 3 : 1);
  std::uint8_t* p = takeSpare(bytes, held);
  if (bytes >= kMapThreshold) {
    if (p != nullptr) {
      if (zeroed) {
        std::memset(p, 0, bytes);
      } else if (stride > used) {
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
    if (!zeroed && stride > used)
      for (int y = 0; y < height; ++y) std::memset(p + stride * y + used, 0, stride - used);
  }
  data_ = std::unique_ptr<std::uint8_t[], RasterRelease>(p, RasterRelease{held});
  width_ = width;
  height_ = height;
  stride_ = stride;
  kind_ = kind;
}

void RasterRelease::operator()(std::uint8_t* p) const {
  if (bytes < kMapThreshold) {
    delete[] p;
    return;
  }
  SpareBlock& spare = spareBlock();
  std::lock_guard<std::mutex> hold(spare.lock);
  if (!blockDoes(bytes, spare.lastMade)) {
    giveBack(p, bytes);
    return;
  }
  if (spare.data != nullptr) giveBack(spare.data, spare.bytes);
  spare.data = p;
  spare.bytes = bytes;
}

void Raster::fill(std::uint8_t grey) {
  const std::size_t used = static_cast<std::size_t>(width_ > 0 ? width_ : 0) * bytesPerPixel();
  for (int y = 0; y < height_; ++y) std::memset(row(y), grey, used);
}

void Raster::setPixel(int x, int y, std::uint8_t grey) { setPixel(x, y, grey, grey, grey); }

void Raster::setPixel(int x, int y, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  if (colour()) {
    std::uint8_t* p = row(y) + 3 * static_cast<std::size_t>(x);
    p[0] = blue;
    p[1] = green;
    p[2] = red;
  } else {
    row(y)[x] = static_cast<std::uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
  }
}

void Raster::bgrRow(int y, std::uint8_t* bgr) const {
  const std::uint8_t* grey = row(y);
  if (colour()) {
    std::memcpy(bgr, grey, 3 * static_cast<std::size_t>(width_));
    return;
  }
  // Four-byte stores that overlap by one; the last pixel alone, so nothing is
  // written past it.
  int x = 0;
  for (; x + 1 < width_; ++x) {
    const std::uint32_t word = std::uint32_t{grey[x]} * 0x010101u;
    std::memcpy(bgr + 3 * x, &word, 4);
  }
  if (x < width_) bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = grey[x];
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
