#include "fits/box_average.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fits/parallel_rows.h"

namespace vv {

BoxSpan boxSpanOf(int i, int target, int source) {
  const auto at = [&](long long k) { return static_cast<int>(k * source / target); };
  BoxSpan span{at(i), at(i + 1LL)};
  if (span.end <= span.first) span.end = span.first + 1;
  return span;
}

namespace {

// Target rows first .. first + count - 1 of target from source: the column
// sums of each target row's box of source rows, then the boxes of columns.
template <typename Sum>
void shrinkRows(const Raster& source, Raster& target, const std::vector<BoxSpan>& columns,
                int first, int count) {
  const int channels = source.bytesPerPixel();
  const int width = target.width(), height = target.height();
  std::vector<Sum> sums(static_cast<std::size_t>(source.width()) * channels);
  for (int y = first; y < first + count; ++y) {
    const BoxSpan rows = boxSpanOf(y, height, source.height());
    const std::uint8_t* src = source.row(rows.first);
    for (std::size_t k = 0; k < sums.size(); ++k) sums[k] = src[k];
    for (int r = rows.first + 1; r < rows.end; ++r) {
      src = source.row(r);
      for (std::size_t k = 0; k < sums.size(); ++k) sums[k] = static_cast<Sum>(sums[k] + src[k]);
    }
    const auto boxRows = static_cast<std::uint32_t>(rows.end - rows.first);
    std::uint8_t* dst = target.row(y);
    for (int x = 0; x < width; ++x) {
      const BoxSpan span = columns[static_cast<std::size_t>(x)];
      const std::uint32_t n = boxRows * static_cast<std::uint32_t>(span.end - span.first);
      for (int c = 0; c < channels; ++c) {
        std::uint32_t sum = 0;
        for (int k = span.first; k < span.end; ++k)
          sum += sums[static_cast<std::size_t>(k) * channels + c];
        dst[x * channels + c] = static_cast<std::uint8_t>((sum + n / 2) / n);
      }
    }
  }
}

}  // namespace

Raster boxAveraged(const Raster& source, int width, int height) {
  if (source.empty() || width < 1 || height < 1) return {};
  width = std::min(width, source.width());
  height = std::min(height, source.height());
  const PixelKind kind = source.colour() ? PixelKind::colour : PixelKind::grey;
  Raster target = Raster::forOverwrite(width, height, kind);
  // The source byte columns each target byte column adds up, made once.
  std::vector<BoxSpan> columns(static_cast<std::size_t>(width));
  for (int i = 0; i < width; ++i)
    columns[static_cast<std::size_t>(i)] = boxSpanOf(i, width, source.width());
  const unsigned threads = rowThreadsFor(source.byteSize());
  // About 1 MB of source rows a block, so the threads share even small shrinks.
  const int sourceRowsPerTarget = std::max(1, source.height() / height);
  const int rowsPerBlock = static_cast<int>(std::max<std::size_t>(
      1, (std::size_t{1} << 20) / (source.stride() * sourceRowsPerTarget + 1)));
  // Column sums in 16 bits while a box's rows cannot overflow them (half the
  // memory traffic of 32), else in 32.
  const int tallest = boxSpanOf(0, height, source.height()).end + 1;
  runRowBlocks(height, rowsPerBlock, threads, [&](unsigned, int first, int count) {
    if (tallest * 255 <= 65535)
      shrinkRows<std::uint16_t>(source, target, columns, first, count);
    else
      shrinkRows<std::uint32_t>(source, target, columns, first, count);
  });
  return target;
}

}  // namespace vv
