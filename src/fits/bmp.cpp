#include "fits/bmp.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

#include "fits/parallel_rows.h"

namespace vv {

namespace {

constexpr std::uint32_t kHeaderBytes = 14 + 40;

void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

}  // namespace

BmpWriter::BmpWriter(const std::string& path, int width, int height)
    : width_(width), height_(height) {
  if (width <= 0 || height <= 0) {
    refused_ = Result::failed(EINVAL, "the picture is empty");
    return;
  }
  // Rows of 3 x width bytes padded to a multiple of 4.
  rowBytes_ = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
  const std::uint64_t pixelBytes = std::uint64_t{rowBytes_} * static_cast<std::uint64_t>(height);
  if (pixelBytes + kHeaderBytes > std::numeric_limits<std::uint32_t>::max()) {
    refused_ = Result::failed(EFBIG, "the picture is too large for a BMP file");
    return;
  }
  std::uint8_t header[kHeaderBytes] = {};
  header[0] = 'B';
  header[1] = 'M';
  put32(header + 2, static_cast<std::uint32_t>(kHeaderBytes + pixelBytes));
  put32(header + 10, kHeaderBytes);
  put32(header + 14, 40);
  put32(header + 18, static_cast<std::uint32_t>(width));
  put32(header + 22, static_cast<std::uint32_t>(height));  // positive: bottom-up
  put16(header + 26, 1);
  put16(header + 28, 24);
  put32(header + 30, 0);  // BI_RGB
  put32(header + 34, static_cast<std::uint32_t>(pixelBytes));
  put32(header + 38, 3780);
  put32(header + 42, 3780);
  rowPut_ = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(height));
  file_.emplace(path);
  file_->write(header, sizeof header);
  pixelsAt_ = file_->reserve(pixelBytes);
}

void BmpWriter::putRows(const Raster& raster, int top, int count,
                        std::vector<std::uint8_t>& scratch) {
  if (pixelsAt_ < 0 || count <= 0 || error_.load(std::memory_order_relaxed) != 0) return;
  if (raster.width() != width_ || raster.height() != height_ || top < 0 || top > height_ - count) {
    int none = 0;
    error_.compare_exchange_strong(none, EINVAL);
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(count) * rowBytes_;
  if (scratch.size() < bytes) {
    try {
      scratch.assign(bytes, 0);  // the padding stays 0: bgrRow writes 3 x width bytes
    } catch (const std::bad_alloc&) {
      int none = 0;
      error_.compare_exchange_strong(none, ENOMEM);
      return;
    }
  }
  // The file holds the rows bottom-up: picture row top + count - 1 first.
  for (int r = 0; r < count; ++r)
    raster.bgrRow(top + count - 1 - r, scratch.data() + static_cast<std::size_t>(r) * rowBytes_);
  const std::uint64_t at = static_cast<std::uint64_t>(pixelsAt_) +
                           static_cast<std::uint64_t>(height_ - top - count) * rowBytes_;
  if (const int err = writeAt(file_->descriptor(), scratch.data(), bytes, at); err != 0) {
    int none = 0;
    error_.compare_exchange_strong(none, err);
    return;
  }
  for (int r = top; r < top + count; ++r) {
    if (!rowPut_[static_cast<std::size_t>(r)].exchange(true, std::memory_order_relaxed))
      rowsPut_.fetch_add(1, std::memory_order_relaxed);
  }
}

Result BmpWriter::commit() {
  if (refused_) return *refused_;
  if (const int err = error_.load(); err != 0) file_->fail(err);
  if (file_->ok() && rowsPut_.load() < height_) file_->fail(EIO);
  if (!file_->commit()) return Result::failed(file_->errorCode(), file_->error());
  return Result::done();
}

Result writeBmp(const Raster& raster, const std::string& path) {
  BmpWriter out(path, raster.width(), raster.height());
  if (raster.empty()) return out.commit();
  const int perBlock = static_cast<int>(std::max<std::size_t>(1, kRowBlockBytes / out.rowBytes()));
  const unsigned threads =
      rowThreadsFor(std::uint64_t{out.rowBytes()} * static_cast<std::uint32_t>(raster.height()));
  std::vector<std::vector<std::uint8_t>> scratch(threads);
  runRowBlocks(raster.height(), perBlock, threads, [&](unsigned thread, int first, int count) {
    out.putRows(raster, first, count, scratch[thread]);
  });
  return out.commit();
}

}  // namespace vv
