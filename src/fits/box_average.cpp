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

Raster boxAveraged(const Raster& source, int width, int height) {
  if (source.empty() || width < 1 || height < 1) return {};
  width = std::min(width, source.width());
  height = std::min(height, source.height());
  const PixelKind kind = source.colour() ? PixelKind::colour : PixelKind::grey;
  Raster target = Raster::forOverwrite(width, height, kind);
  const int channels = source.bytesPerPixel();
  // The source byte columns each target byte column adds up, made once.
  std::vector<BoxSpan> columns(static_cast<std::size_t>(width));
  for (int i = 0; i < width; ++i)
    columns[static_cast<std::size_t>(i)] = boxSpanOf(i, width, source.width());
  const unsigned threads = rowThreadsFor(source.byteSize());
  // About 1 MB of source rows a block, so the threads share even small shrinks.
  const int sourceRowsPerTarget = std::max(1, source.height() / height);
  const int rowsPerBlock = static_cast<int>(std::max<std::size_t>(
      1, (std::size_t{1} << 20) / (source.stride() * sourceRowsPerTarget + 1)));
  runRowBlocks(height, rowsPerBlock, threads, [&](unsigned, int first, int count) {
    // Column sums of one target row's box of source rows, per byte column.
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(source.width()) * channels);
    for (int y = first; y < first + count; ++y) {
      const BoxSpan rows = boxSpanOf(y, height, source.height());
      std::fill(sums.begin(), sums.end(), 0u);
      for (int r = rows.first; r < rows.end; ++r) {
        const std::uint8_t* src = source.row(r);
        for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += src[k];
      }
      const auto boxRows = static_cast<std::uint32_t>(rows.end - rows.first);
      std::uint8_t* dst = target.row(y);
      for (int x = 0; x < width; ++x) {
        const BoxSpan span = columns[static_cast<std::size_t>(x)];
        const std::uint32_t n = boxRows * static_cast<std::uint32_t>(span.end - span.first);
        for (int c = 0; c < channels; ++c) {
          std::uint64_t sum = 0;
          for (int s = span.first; s < span.end; ++s)
            sum += sums[static_cast<std::size_t>(s) * channels + c];
          dst[x * channels + c] = static_cast<std::uint8_t>((sum + n / 2) / n);
        }
      }
    }
  });
  return target;
}

}  // namespace vv
