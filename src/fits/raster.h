// The picture: rows top-down, each padded to a multiple of 4 bytes. A grey
// raster holds one grey level (0 black .. 255 white) a pixel (a
// QImage::Format_Grayscale8 buffer): the rendered levels, the white north
// arrow and black text on white are all grey, so the 24-bit form, blue = green
// = red, is made only where one is handed out (bgrRow). A colour raster holds
// three bytes a pixel, blue, green, red (QImage::Format_BGR888), for the one
// picture that needs colour: NaN shown in a colour of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "sky/north_arrow.h"

namespace vv {

// Frees raster pixels the way they were allocated (mmap or new[]). The last
// large block freed is kept while it would do for a raster of the size made
// last: a picture rendered again (at every scroll event) then reuses the
// memory instead of having the kernel fault in and clear 100 MB of fresh
// pages. A block that would not do, because a smaller or larger picture came
// since, goes back to the system at once, and so does a kept one once a
// raster is made that it does not fit.
enum class PixelKind { grey, colour };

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
  Raster(int width, int height, PixelKind kind = PixelKind::grey);
  // A moved-from raster is empty.
  Raster(Raster&& other) noexcept { *this = std::move(other); }
  Raster& operator=(Raster&& other) noexcept {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    stride_ = std::exchange(other.stride_, 0);
    kind_ = std::exchange(other.kind_, PixelKind::grey);
    data_ = std::move(other.data_);
    return *this;
  }

  // A raster whose pixel bytes are unspecified (row padding 0), for a caller
  // that writes every pixel. Throws as the constructor does.
  static Raster forOverwrite(int width, int height, PixelKind kind = PixelKind::grey);

  // Whether a raster of this size would pass the memory check above (the
  // allocation itself may still fail).
  static bool fitsInMemory(int width, int height, PixelKind kind = PixelKind::grey);
  // Bytes of a row: width x bytes a pixel, rounded up to a multiple of 4.
  static std::size_t strideFor(int width, PixelKind kind = PixelKind::grey);

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t stride() const { return stride_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  bool colour() const { return kind_ == PixelKind::colour; }
  int bytesPerPixel() const { return colour() ? 3 : 1; }
  std::uint8_t* row(int y) { return data_.get() + stride_ * static_cast<std::size_t>(y); }
  const std::uint8_t* row(int y) const {
    return data_.get() + stride_ * static_cast<std::size_t>(y);
  }
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t byteSize() const {
    return stride_ * static_cast<std::size_t>(height_ > 0 ? height_ : 0);
  }

  // Every pixel becomes grey; the row padding stays 0.
  void fill(std::uint8_t grey);
  // Pixels outside the raster are ignored. A grey raster takes a colour as its
  // grey level, (299 red + 587 green + 114 blue) / 1000 rounded: a grey
  // colour exactly.
  void setPixel(int x, int y, std::uint8_t grey);
  void setPixel(int x, int y, std::uint8_t blue, std::uint8_t green, std::uint8_t red);
  // The red component of pixel (x, y), which is inside the raster (a grey
  // raster's grey level).
  std::uint8_t redAt(int x, int y) const {
    return colour() ? row(y)[3 * static_cast<std::size_t>(x) + 2] : row(y)[x];
  }
  // Row y in the 24-bit form: 3 x width bytes (blue, green, red) written to
  // bgr; nothing after them is touched.
  void bgrRow(int y, std::uint8_t* bgr) const;

 private:
  Raster(int width, int height, PixelKind kind, bool zeroed);
  int width_ = 0, height_ = 0;
  std::size_t stride_ = 0;
  PixelKind kind_ = PixelKind::grey;
  std::unique_ptr<std::uint8_t[], RasterRelease> data_;
};

// LineCanvas onto a raster, GDI LineTo style (end pixel not painted), clipped
// to the raster, in the pen's colour as setPixel takes it.
class RasterCanvas : public LineCanvas {
 public:
  explicit RasterCanvas(Raster* raster) : raster_(raster) {}
  void setRaster(Raster* raster) { raster_ = raster; }
  void setPenColour(unsigned char red, unsigned char green, unsigned char blue) override;
  void moveTo(int x, int y) override;
  void lineTo(int x, int y) override;

 private:
  Raster* raster_;
  std::uint8_t red_ = 0, green_ = 0, blue_ = 0;
  int x_ = 0, y_ = 0;
};

}  // namespace vv
