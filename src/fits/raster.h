// The 24-bit picture: rows top-down, three bytes a pixel (blue, green, red),
// each row padded to a multiple of 4 bytes, so it is the pixel array of a
// bottom-up BMP read backwards and a QImage::Format_RGB888 / BGR888 buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "sky/north_arrow.h"

namespace vv {

// Frees raster pixels the way they were allocated (mmap or new[]). The last
// large block freed is kept for the next raster of about its size: a picture
// rendered again (at every scroll event) then reuses the memory instead of
// having the kernel fault in and clear 200 MB of fresh pages.
struct RasterRelease {
  std::size_t bytes = 0;
  void operator()(std::uint8_t* p) const;
};

class Raster {
 public:
  Raster() = default;
  // A black raster (all bytes 0, padding included). A width or height below 1
  // gives an empty raster. Throws std::bad_alloc when the pixels cannot be
  // held: more bytes than the memory this machine has available, or a failed
  // allocation.
  Raster(int width, int height);
  // A moved-from raster is empty.
  Raster(Raster&& other) noexcept { *this = std::move(other); }
  Raster& operator=(Raster&& other) noexcept {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    stride_ = std::exchange(other.stride_, 0);
    data_ = std::move(other.data_);
    return *this;
  }

  // A raster whose pixel bytes are unspecified (row padding 0), for a caller
  // that writes every pixel. Throws as the constructor does.
  static Raster forOverwrite(int width, int height);

  // Whether a raster of this size would pass the memory check above (the
  // allocation itself may still fail).
  static bool fitsInMemory(int width, int height);
  // Bytes of a row: 3 x width, rounded up to a multiple of 4.
  static std::size_t strideFor(int width);

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t stride() const { return stride_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  std::uint8_t* row(int y) { return data_.get() + stride_ * static_cast<std::size_t>(y); }
  const std::uint8_t* row(int y) const { return data_.get() + stride_ * static_cast<std::size_t>(y); }
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t byteSize() const { return stride_ * static_cast<std::size_t>(height_ > 0 ? height_ : 0); }

  // Every pixel byte becomes grey; the row padding stays 0.
  void fill(std::uint8_t grey);
  // Pixels outside the raster are ignored.
  void setPixel(int x, int y, std::uint8_t blue, std::uint8_t green, std::uint8_t red);

 private:
  Raster(int width, int height, bool zeroed);
  int width_ = 0, height_ = 0;
  std::size_t stride_ = 0;
  std::unique_ptr<std::uint8_t[], RasterRelease> data_;
};

// LineCanvas onto a raster, GDI LineTo style (end pixel not painted), clipped
// to the raster.
class RasterCanvas : public LineCanvas {
 public:
  explicit RasterCanvas(Raster* raster) : raster_(raster) {}
  void setRaster(Raster* raster) { raster_ = raster; }
  void setPenColour(unsigned char red, unsigned char green, unsigned char blue) override;
  void moveTo(int x, int y) override;
  void lineTo(int x, int y) override;

 private:
  Raster* raster_;
  unsigned char red_ = 0, green_ = 0, blue_ = 0;
  int x_ = 0, y_ = 0;
};

}  // namespace vv
