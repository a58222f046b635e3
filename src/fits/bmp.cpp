#include "fits/bmp.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

#include "fits/atomic_file.h"

namespace vv {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

}  // namespace

Result writeBmp(const Raster& raster, const std::string& path) {
  if (raster.empty()) return Result::failed(EINVAL, "the picture is empty");
  constexpr std::uint32_t kHeaderBytes = 14 + 40;
  // Rows of 3 x width bytes padded to a multiple of 4.
  const std::size_t rowBytes = (3 * static_cast<std::size_t>(raster.width()) + 3) & ~std::size_t{3};
  const std::uint64_t pixelBytes =
      std::uint64_t{rowBytes} * static_cast<std::uint64_t>(raster.height());
  if (pixelBytes + kHeaderBytes > std::numeric_limits<std::uint32_t>::max())
    return Result::failed(EFBIG, "the picture is too large for a BMP file");

  std::uint8_t header[kHeaderBytes] = {};
  header[0] = 'B';
  header[1] = 'M';
  put32(header + 2, static_cast<std::uint32_t>(kHeaderBytes + pixelBytes));
  put32(header + 10, kHeaderBytes);
  put32(header + 14, 40);
  put32(header + 18, static_cast<std::uint32_t>(raster.width()));
  put32(header + 22, static_cast<std::uint32_t>(raster.height()));  // positive: bottom-up
  put16(header + 26, 1);
  put16(header + 28, 24);
  put32(header + 30, 0);  // BI_RGB
  put32(header + 34, static_cast<std::uint32_t>(pixelBytes));
  put32(header + 38, 3780);
  put32(header + 42, 3780);

  AtomicFile file(path);
  file.write(header, sizeof header);
  // The BMP rows go from the raster's last row up, made a block of rows at
  // a time.
  const int rowsAtOnce = static_cast<int>(std::max<std::size_t>(1, kBlockBytes / rowBytes));
  std::vector<std::uint8_t> block(static_cast<std::size_t>(rowsAtOnce) * rowBytes, 0);
  for (int y = raster.height() - 1; y >= 0 && file.ok();) {
    const int rows = std::min(rowsAtOnce, y + 1);
    for (int r = 0; r < rows; ++r)
      raster.bgrRow(y - r, block.data() + static_cast<std::size_t>(r) * rowBytes);
    file.write(block.data(), static_cast<std::size_t>(rows) * rowBytes);
    y -= rows;
  }
  if (!file.commit()) return Result::failed(file.errorCode(), file.error());
  return Result::done();
}

}  // namespace vv
