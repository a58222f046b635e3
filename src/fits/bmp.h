// Writing a raster as a 24-bit bottom-up BMP file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fits/atomic_file.h"
#include "fits/raster.h"
#include "fits/result.h"

namespace vv {

// Writes raster to path as BITMAPINFOHEADER, 24 bits per pixel, BI_RGB,
// bottom-up, rows padded to 4 bytes, 3780 pixels per metre (96 dpi), through a
// temporary file beside it and a rename. On failure the result holds the
// system's error number and reason, or EINVAL and "the picture is empty", or
// EFBIG when it is beyond the 4 GiB of a BMP file; the file at path is then as
// it was. A large raster is made 24-bit and written by blocks of rows on
// several threads (rowThreadsFor), each at its place in the file.
Result writeBmp(const Raster& raster, const std::string& path);

// The same file written while its picture is being made: the header goes out
// at once and the rows are put at their places as they are done, from any
// number of threads at once, so the writing overlaps the making of the rows.
// Nothing reaches path before commit(), which refuses a file of which a row
// was never put.
class BmpWriter {
 public:
  // For a picture of width x height pixels.
  BmpWriter(const std::string& path, int width, int height);
  BmpWriter(const BmpWriter&) = delete;
  BmpWriter& operator=(const BmpWriter&) = delete;

  // Puts the picture rows top..top+count-1 of raster (of the writer's size)
  // in their place, made 24-bit in scratch (grown as needed; one for each
  // thread that calls at once). A row may be put again (after a change).
  void putRows(const Raster& raster, int top, int count, std::vector<std::uint8_t>& scratch);
  // Bytes of a BMP row of the picture: 3 x width rounded up to 4.
  std::size_t rowBytes() const { return rowBytes_; }
  // Fsyncs the file and renames it over path. Fails as writeBmp does, and
  // with EIO once a write failed or while a row was never put.
  Result commit();

 private:
  int width_ = 0, height_ = 0;
  std::size_t rowBytes_ = 0;
  std::optional<Result> refused_;   // the size cannot be written
  std::optional<AtomicFile> file_;  // once the size can be written
  off_t pixelsAt_ = -1;
  std::atomic<int> error_{0};
  std::unique_ptr<std::atomic<bool>[]> rowPut_;  // by picture row
  std::atomic<std::int64_t> rowsPut_{0};         // rows put at least once
};

}  // namespace vv
