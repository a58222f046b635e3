#include "fits/render.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "fits/display_scale.h"
#include "fits/file_name.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/image_display.h"
#include "fits/raster.h"
#include "fits/sample_scaling.h"
#include "sky/north_arrow.h"

namespace vv {

namespace {

enum class Pass { render, histogram };

constexpr std::size_t kRowBufferSize = 40000;

std::int32_t saturate32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Counts in eight interleaved tables, so runs of one level (the sky) do not
// wait on the same counter.
constexpr int kTables = 8;
void countGrey(const std::uint8_t* grey, int count, std::uint64_t (*counts)[256]) {
  int j = 0;
  for (; j + kTables <= count; j += kTables)
    for (int k = 0; k < kTables; ++k) ++counts[k][grey[j + k]];
  for (; j < count; ++j) ++counts[0][grey[j]];
}

// Counts 16-bit samples by raw value (RowScaler's), four from one load; the
// order of the four does not matter to a count.
void countRaw16(const std::uint8_t* p, int count, std::uint64_t* counts) {
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const std::uint64_t w = loadBigEndian<8>(p + 2 * j);
    ++counts[w >> 48];
    ++counts[(w >> 32) & 0xFFFF];
    ++counts[(w >> 16) & 0xFFFF];
    ++counts[w & 0xFFFF];
  }
  for (; j < count; ++j) ++counts[(p[2 * j] << 8) | p[2 * j + 1]];
}

// The row mapper of a display scale other than the standard one, for the
// render pass: the standard limits are the adjusted display range over
// stored + bzero (as the standard rule reads them); any other limits come from
// the file's physical values, with the bars on top. The limits shown are kept
// in state.
ScaledRows scaledRowsFor(const DisplayScale& chosen, const FitsReader& reader,
                         const ScanResult& scan, FitsState& state, const ViewerControls& controls) {
  const FitsHeaderSummary& header = state.header;
  const SampleFormat format = sampleFormatFor(header.bitpix);
  PhysicalScaling scaling{1.0, static_cast<double>(scan.bzero)};
  ValueLimits limits{static_cast<double>(state.displayRange.low),
                     static_cast<double>(state.displayRange.high)};
  if (chosen.limits != ScaleLimits::standard) {
    scaling = readPhysicalScaling(reader.descriptor(), scan.dataStart);
    const ImageLayout image{reader.descriptor(), scan.dataStart, format, header.naxis1,
                            header.naxis2, scaling};
    limits = adjustValueLimits(computeValueLimits(chosen.limits, image), controls.background(),
                               controls.brightness());
  }
  state.scaledLow = limits.low;
  state.scaledHigh = limits.high;
  return ScaledRows(format, scaling, limits, chosen.stretch, chosen.invert, chosen.nanColour);
}

// Steps 1 to 11 of a load; the two passes differ only where marked.
void loadFitsFile(const std::string& path, Pass pass, FitsState& state, ImageDisplay& display,
                  ViewerControls& controls) {
  display.setCaption(fileNamePart(path));
  std::unique_ptr<FitsReader> reader = OpenFitsFile(path, display);
  if (!reader) return;
  if (pass == Pass::histogram) state.histogram.fill(0);
  const std::optional<ScanResult> scan = ScanFitsHeader(*reader, state, controls);
  if (!scan) {
    reportLoadFailure(display, kErrorLoadingFitsFile);
    return;
  }
  FitsHeaderSummary& header = state.header;
  const SampleFormat format = sampleFormatFor(header.bitpix);
  const int width = std::max(header.naxis1, 0), height = std::max(header.naxis2, 0);

  // The picture is made before the window is resized, so a picture that
  // cannot be held takes the road of a row that is too wide. The histogram
  // pass draws nothing but refuses the same files.
  bool tooLarge = header.naxis1 > widestRow(format) || !Raster::fitsInMemory(width, height);
  Raster raster;
  if (!tooLarge && pass == Pass::render) {
    try {
      raster = Raster::forOverwrite(width, height);  // every pixel is written below
    } catch (const std::bad_alloc&) {
      tooLarge = true;
    }
  }

  if (tooLarge) {
    reportLoadFailure(display, kTooLargeFitsFile);
    header.bitpix = 8;
  } else {
    display.setClientSize(width, height);
    display.setPictureSize(width, height);
    if (pass == Pass::render)
      state.displayRange = AdjustDisplayRange(state.displayRange, controls.background(),
                                              controls.brightness());
    const RowScaler scaler(format, SampleScaling(state.displayRange.low, state.displayRange.high,
                                                 scan->bzero));
    const DisplayScale chosen = controls.displayScale();
    std::optional<ScaledRows> scaled;
    if (pass == Pass::render && !chosen.isStandard())
      scaled.emplace(scaledRowsFor(chosen, *reader, *scan, state, controls));
    const std::size_t rowBytes = static_cast<std::size_t>(bytesPerSample(format)) * width;
    // A short read leaves the rest of the buffer as the previous row left it.
    std::vector<std::uint8_t> rowBuffer(kRowBufferSize, 0);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width));
    std::uint64_t counts[kTables][256] = {};
    // 8- and 16-bit samples are counted by raw value and folded through the
    // table at the end: one increment per sample and no lookup.
    std::vector<std::uint64_t> rawCounts(pass == Pass::histogram ? scaler.rawValues() : 0);
    if (width > 0) {
      for (int i = 0; i < height; ++i) {
        if (rowBytes > 0) reader->read(rowBuffer.data(), rowBytes);
        if (scaled) {
          scaled->scaleRowToPixels(rowBuffer.data(), width, raster.row(height - 1 - i));
        } else if (pass == Pass::render) {
          scaler.scaleRowToPixels(rowBuffer.data(), width, raster.row(height - 1 - i), grey.data());
        } else if (format == SampleFormat::unsigned8) {
          countGrey(rowBuffer.data(), width, counts);
        } else if (format == SampleFormat::signed16) {
          countRaw16(rowBuffer.data(), width, rawCounts.data());
        } else {
          scaler.scaleRow(rowBuffer.data(), width, grey.data());
          countGrey(grey.data(), width, counts);
        }
      }
    }
    if (format == SampleFormat::unsigned8 && pass == Pass::histogram) {
      std::uint64_t byRaw[256] = {};
      for (int k = 0; k < kTables; ++k)
        for (int raw = 0; raw < 256; ++raw) byRaw[raw] += std::exchange(counts[k][raw], 0);
      for (int raw = 0; raw < 256; ++raw) counts[0][scaler.greyOfRaw(raw)] += byRaw[raw];
    }
    for (std::size_t raw = 0; raw < rawCounts.size(); ++raw)
      counts[0][scaler.greyOfRaw(static_cast<int>(raw))] += rawCounts[raw];
    if (pass == Pass::histogram)
      for (int v = 0; v < 256; ++v) {
        std::uint64_t n = 0;
        for (int k = 0; k < kTables; ++k) n += counts[k][v];
        state.histogram[v] = static_cast<std::int32_t>(
            std::min<std::uint64_t>(n, std::numeric_limits<std::int32_t>::max()));
      }
    if (pass == Pass::render) display.replacePicture(std::move(raster));
  }

  reader.reset();
  controls.setEightBitCommandsEnabled(header.bitpix != 8);
  if (controls.northArrow()) drawNorthArrow(display.pictureCanvas(), header.northAngle);
  display.repaint();
}

}  // namespace

void LoadFitsImage(const std::string& path, FitsState& state, ImageDisplay& display,
                   ViewerControls& controls) {
  loadFitsFile(path, Pass::render, state, display, controls);
}

void AutoRangeFitsImage(const std::string& path, FitsState& state, ImageDisplay& display,
                        ViewerControls& controls) {
  // Limits of a chosen rule are found anew for each picture: the bars start
  // at 0 on top of them.
  if (controls.displayScale().limits != ScaleLimits::standard) {
    controls.setScrollPositions(0, 0);
    return;
  }
  loadFitsFile(path, Pass::histogram, state, display, controls);
  const std::int64_t pixels =
      std::int64_t{std::max(state.header.naxis1, 0)} * std::max(state.header.naxis2, 0);
  const ScrollPositions p = autoRangePositions(state.histogram, pixels, state.displayRange);
  controls.setScrollPositions(p.background, p.brightness);
}

ScrollPositions autoRangePositions(const std::array<std::int32_t, 256>& histogram,
                                   std::int64_t pixelCount, DisplayRange range) {
  int lowBin = 0;
  for (int i = 1; i < 256; ++i)
    if (100 * std::int64_t{histogram[i]} > pixelCount) {
      lowBin = i;
      break;
    }
  int highBin = 256;
  for (int i = 255; i >= 0; --i)
    if (5000 * std::int64_t{histogram[i]} > pixelCount) {
      highBin = i;
      break;
    }
  ScrollPositions p;
  p.background = static_cast<int>(roundedQuotient(std::int64_t{lowBin} * 100, 256));
  if (range.high > 0) {
    // 100 (1 - level / high) with level = low + (high - low) bin / 256, as one
    // exact fraction: 100 (high - low) (256 - bin) / (256 high).
    const std::int64_t width = std::int64_t{range.high} - range.low;
    const std::int64_t r =
        roundedQuotient(100 * width * (256 - highBin), 256 * std::int64_t{range.high});
    p.brightness = static_cast<int>(std::clamp<std::int64_t>(r, -100, 100));
  } else {
    p.brightness = static_cast<int>(roundedQuotient(std::int64_t{256 - highBin} * 100, 256));
  }
  return p;
}

DisplayRange AdjustDisplayRange(DisplayRange range, int background, int brightness) {
  const std::int64_t low = range.low, high = range.high;
  background = std::clamp(background, -100, 100);
  brightness = std::clamp(brightness, -100, 100);
  // |high - low| < 2^32 and the positions are small: the products fit easily.
  std::int64_t newLow = low + roundedQuotient((high - low) * background, 100);
  std::int64_t newHigh = roundedQuotient(high * (100 - std::int64_t{brightness}), 100);
  newLow = std::clamp<std::int64_t>(newLow, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max() - 1);
  newHigh = saturate32(newHigh);
  if (newHigh <= newLow) newHigh = newLow + 1;
  return DisplayRange{static_cast<std::int32_t>(newLow), static_cast<std::int32_t>(newHigh)};
}

}  // namespace vv
