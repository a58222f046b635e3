#include "fits/render.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "fits/colour_map.h"
#include "fits/display_scale.h"
#include "fits/file_name.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/image_display.h"
#include "fits/parallel_rows.h"
#include "fits/raster.h"
#include "fits/sample_scaling.h"
#include "sky/north_arrow.h"

namespace vv {

namespace {

enum class Pass { render, histogram };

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

// The counters of one thread of the histogram pass. 8-bit samples are counted
// by raw value in the tables, 16-bit ones in raw; both are folded through the
// scaler's table at the end: one increment per sample and no lookup. Other
// formats are scaled first and counted by grey level in the tables.
struct Counts {
  explicit Counts(const RowScaler& scaler, int width)
      : raw(scaler.rawValues() == 65536 ? 65536 : 0),
        grey(raw.empty() && scaler.rawValues() == 0 ? static_cast<std::size_t>(width) : 0) {}

  void countRow(const RowScaler& scaler, const std::uint8_t* row, int width) {
    if (!raw.empty()) {
      countRaw16(row, width, raw.data());
    } else if (grey.empty()) {
      countGrey(row, width, tables);
    } else {
      scaler.scaleRow(row, width, grey.data());
      countGrey(grey.data(), width, tables);
    }
  }

  // Adds times x what was counted to n, by grey level.
  void addByGrey(const RowScaler& scaler, std::array<std::uint64_t, 256>& n,
                 std::uint64_t times = 1) const {
    const bool tablesHoldRaw = scaler.rawValues() == 256;
    for (int k = 0; k < kTables; ++k)
      for (int v = 0; v < 256; ++v)
        n[tablesHoldRaw ? scaler.greyOfRaw(v) : v] += times * tables[k][v];
    for (std::size_t r = 0; r < raw.size(); ++r)
      n[scaler.greyOfRaw(static_cast<int>(r))] += times * raw[r];
  }

  std::uint64_t tables[kTables][256] = {};
  std::vector<std::uint64_t> raw;
  std::vector<std::uint8_t> grey;  // a scaled row, for the formats counted by grey level
};

// The pixel data of a file and how much of them it holds, settled before any
// row is read. Rows 0..whole-1 are in the file. Every later row is the tail
// row: what the row buffer holds once the file has ended, the bytes the file
// still has of row `whole` over the rest of row whole - 1 (zeros before the
// first row), as reading the rows one after the other leaves it.
struct DataRows {
  std::unique_ptr<ImageRows> rows;  // every read of the rows goes through it
  int width = 0, height = 0;
  std::size_t rowBytes = 0;
  int whole = 0;
  std::vector<std::uint8_t> tail;  // rowBytes bytes
};

DataRows settleDataRows(const FitsReader& reader, int width, int height, std::size_t rowBytes) {
  DataRows d;
  d.rows = std::make_unique<ImageRows>(
      RowSpan{reader.descriptor(), reader.position(), width, height, rowBytes});
  d.width = width;
  d.height = height;
  d.rowBytes = rowBytes;
  d.whole = d.rows->whole();
  d.tail.assign(rowBytes, 0);
  if (d.whole == height) return d;
  if (d.whole > 0) d.rows->read(d.tail.data(), d.whole - 1, 1);
  d.rows->read(d.tail.data(), d.whole, 1);  // the bytes held of row whole
  return d;
}

// A thread's buffer for the rows it reads at once: made by the thread itself
// at its first block (so the threads take their page faults side by side),
// not cleared, and small enough to stay in the processor's cache while its
// rows are worked on.
class ReadBuffer {
 public:
  std::uint8_t* bytesFor(const DataRows& d) {
    if (!bytes_) {
      rows_ = std::max<std::size_t>(1, kRowReadBytes / std::max<std::size_t>(d.rowBytes, 1));
      bytes_.reset(new std::uint8_t[rows_ * std::max<std::size_t>(d.rowBytes, 1)]);
    }
    return bytes_.get();
  }
  std::size_t rows() const { return rows_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t rows_ = 0;
};

// Runs rowWork(thread, source, row) for the rows first..first+count-1 of the
// file, read with one pread for each bufferful. A bufferful that comes back
// short (the file shrank since the rows were settled) is noted in d.rows and
// worked on with zeros for the missing bytes.
template <typename RowWork>
void forEachFileRow(const DataRows& d, ReadBuffer& buffer, unsigned thread, int first, int count,
                    RowWork rowWork) {
  if (count <= 0) return;
  std::uint8_t* bytesAt = buffer.bytesFor(d);
  for (int i = first; i < first + count;) {
    const int rows = static_cast<int>(
        std::min<std::size_t>(buffer.rows(), static_cast<std::size_t>(first + count - i)));
    const std::size_t bytes = static_cast<std::size_t>(rows) * d.rowBytes;
    const std::size_t got = d.rows->read(bytesAt, i, rows);
    if (got < bytes) std::memset(bytesAt + got, 0, bytes - got);
    for (int r = 0; r < rows; ++r)
      rowWork(thread, bytesAt + static_cast<std::size_t>(r) * d.rowBytes, i + r);
    i += rows;
  }
}

int rowsPerBlock(const DataRows& d, int rows, unsigned threads) {
  // Several blocks a thread, so a thread slowed down by others is waited for
  // less; no more source bytes a block than kRowBlockBytes.
  const std::int64_t shared = (std::int64_t{rows} + 4 * threads - 1) / (4 * threads);
  const std::int64_t bySize =
      static_cast<std::int64_t>(kRowBlockBytes / std::max<std::size_t>(d.rowBytes, 1));
  return static_cast<int>(std::max<std::int64_t>(1, std::min(shared, bySize)));
}

// The picture's rows, FITS row 0 at the bottom, each made by mapRow(source,
// picture row). The tail rows are the one tail row mapped once and copied.
// Each block of rows done goes to the display's row sink, if it has one.
template <typename MapRow>
void renderRows(const DataRows& d, Raster& raster, ImageDisplay& display, MapRow mapRow) {
  const std::size_t pictureRowBytes = static_cast<std::size_t>(d.width) * raster.bytesPerPixel();
  std::vector<std::uint8_t> tailRow(pictureRowBytes);
  mapRow(d.tail.data(), tailRow.data());
  const unsigned threads = rowThreadsFor(std::uint64_t{static_cast<std::uint32_t>(d.height)} *
                                         std::max(d.rowBytes, pictureRowBytes));
  const int perBlock = rowsPerBlock(d, d.height, threads);
  std::vector<ReadBuffer> buffers(threads);
  PictureRowSink* sink = raster.empty() ? nullptr : display.pictureRowSink(raster, threads);
  runRowBlocks(d.height, perBlock, threads, [&](unsigned thread, int first, int count) {
    const int read = std::clamp(d.whole - first, 0, count);
    forEachFileRow(d, buffers[thread], thread, first, read,
                   [&](unsigned, const std::uint8_t* src, int i) {
                     mapRow(src, raster.row(d.height - 1 - i));
                   });
    for (int i = first + read; i < first + count; ++i)
      std::memcpy(raster.row(d.height - 1 - i), tailRow.data(), pictureRowBytes);
    if (sink != nullptr) sink->rowsDone(raster, thread, d.height - first - count, count);
  });
}

// Counts limited to the 32-bit range of the histogram counters.
std::array<std::int32_t, 256> histogramOf(const std::array<std::uint64_t, 256>& n) {
  std::array<std::int32_t, 256> out{};
  for (int v = 0; v < 256; ++v)
    out[v] = static_cast<std::int32_t>(
        std::min<std::uint64_t>(n[v], std::numeric_limits<std::int32_t>::max()));
  return out;
}

// The counts of the scaled values of every row; each thread counts its own
// blocks, the tail row is counted once and multiplied.
std::array<std::int32_t, 256> countRows(const DataRows& d, const RowScaler& scaler) {
  const unsigned threads = rowThreadsFor(static_cast<std::uint64_t>(d.whole) * d.rowBytes);
  const int perBlock = rowsPerBlock(d, d.whole, threads);
  std::vector<ReadBuffer> buffers(threads);
  // Each thread's counters, made by the thread at its first block.
  std::vector<std::unique_ptr<Counts>> counts(threads);
  runRowBlocks(d.whole, perBlock, threads, [&](unsigned thread, int first, int count) {
    if (!counts[thread]) counts[thread] = std::make_unique<Counts>(scaler, d.width);
    Counts& mine = *counts[thread];
    forEachFileRow(
        d, buffers[thread], thread, first, count,
        [&](unsigned, const std::uint8_t* src, int) { mine.countRow(scaler, src, d.width); });
  });
  std::array<std::uint64_t, 256> n{};
  for (const std::unique_ptr<Counts>& c : counts)
    if (c) c->addByGrey(scaler, n);
  if (d.whole < d.height) {
    Counts tail(scaler, d.width);
    tail.countRow(scaler, d.tail.data(), d.width);
    tail.addByGrey(scaler, n, static_cast<std::uint64_t>(d.height - d.whole));
  }
  return histogramOf(n);
}

// The limits of a display scale's rule before the bars, and the scaling of
// the samples they are put on: the standard limits are the display range
// over stored + bzero (as the standard rule reads them); typed limits are
// physical values as given; any other limits
// come from the file's physical values.
struct ChosenLimits {
  PhysicalScaling scaling;
  ValueLimits limits;
};
ChosenLimits chosenLimitsFor(const DisplayScale& chosen, const FitsReader& reader,
                             const ScanResult& scan, const FitsState& state) {
  const FitsHeaderSummary& header = state.header;
  if (chosen.limits == ScaleLimits::standard)
    return {PhysicalScaling{1.0, static_cast<double>(scan.bzero), std::nullopt},
            ValueLimits{static_cast<double>(state.displayRange.low),
                        static_cast<double>(state.displayRange.high)}};
  const PhysicalScaling scaling = readPhysicalScaling(reader.descriptor(), scan.dataStart);
  if (chosen.limits == ScaleLimits::typed) return {scaling, chosen.typedLimits};
  const ImageLayout image{reader.descriptor(), scan.dataStart, sampleFormatFor(header.bitpix),
                          header.naxis1,       header.naxis2,  scaling};
  return {scaling, computeValueLimits(chosen.limits, image)};
}

// The row mapper of a display scale other than the standard one, for the
// render pass: the chosen limits, other than the standard ones (the display
// range, already adjusted), with the bars on top. The limits shown are kept
// in state.
ScaledRows scaledRowsFor(const DisplayScale& chosen, const FitsReader& reader,
                         const ScanResult& scan, FitsState& state, const ViewerControls& controls) {
  ChosenLimits c = chosenLimitsFor(chosen, reader, scan, state);
  if (chosen.limits != ScaleLimits::standard)
    c.limits = adjustValueLimits(c.limits, controls.background(), controls.brightness());
  state.scaledLow = c.limits.low;
  state.scaledHigh = c.limits.high;
  return ScaledRows(sampleFormatFor(state.header.bitpix), c.scaling, c.limits, chosen.stretch,
                    chosen.invert, chosen.nanColour);
}

// The levels that the histogram pass counts under a display scale's own
// limits: those of a linear picture between the limits before the bars.
ScaledRows levelRowsFor(const DisplayScale& chosen, const FitsReader& reader,
                        const ScanResult& scan, const FitsState& state) {
  const ChosenLimits c = chosenLimitsFor(chosen, reader, scan, state);
  return ScaledRows(sampleFormatFor(state.header.bitpix), c.scaling, c.limits, ScaleStretch::linear,
                    false, Rgb{});
}

// The counts of the levels of every row, NaN samples left out; each thread
// counts its own blocks, the tail row is counted once and multiplied.
std::array<std::int32_t, 256> countLevelRows(const DataRows& d, const ScaledRows& levels) {
  const unsigned threads = rowThreadsFor(static_cast<std::uint64_t>(d.whole) * d.rowBytes);
  const int perBlock = rowsPerBlock(d, d.whole, threads);
  std::vector<ReadBuffer> buffers(threads);
  std::vector<std::array<std::uint64_t, 256>> counts(threads);  // a page or so each
  runRowBlocks(d.whole, perBlock, threads, [&](unsigned thread, int first, int count) {
    std::uint64_t* mine = counts[thread].data();
    forEachFileRow(
        d, buffers[thread], thread, first, count,
        [&](unsigned, const std::uint8_t* src, int) { levels.countRow(src, d.width, mine); });
  });
  std::array<std::uint64_t, 256> all{};
  for (const std::array<std::uint64_t, 256>& c : counts)
    for (int v = 0; v < 256; ++v) all[v] += c[v];
  if (d.whole < d.height) {
    std::array<std::uint64_t, 256> tail{};
    levels.countRow(d.tail.data(), d.width, tail.data());
    for (int v = 0; v < 256; ++v)
      all[v] += tail[v] * static_cast<std::uint64_t>(d.height - d.whole);
  }
  return histogramOf(all);
}

// The caption, the file opened and the header scanned; nullopt when the load
// ends there (the failure is reported).
struct OpenedFile {
  std::unique_ptr<FitsReader> reader;
  ScanResult scan;
};
std::optional<OpenedFile> openAndScan(const std::string& path, Pass pass, FitsState& state,
                                      ImageDisplay& display, ViewerControls& controls) {
  display.setCaption(fileNamePart(path));
  std::unique_ptr<FitsReader> reader = OpenFitsFile(path, display);
  if (!reader) return std::nullopt;
  if (pass == Pass::histogram) state.histogram.fill(0);
  const std::optional<ScanResult> scan = ScanFitsHeader(*reader, state, controls);
  if (!scan) {
    reportLoadFailure(display, kErrorLoadingFitsFile);
    return std::nullopt;
  }
  if (const char* why = noPictureReason(state.header)) {
    reportLoadFailure(display, why);
    return std::nullopt;
  }
  return OpenedFile{std::move(reader), *scan};
}

// Whether the picture needs colour: a colour map other than grey, or a
// display scale that shows NaN in a colour other than grey, on floating-point
// samples (the only ones with NaN).
bool pictureInColour(const DisplayScale& chosen, SampleFormat format) {
  const Rgb& nan = chosen.nanColour;
  const bool floating = format == SampleFormat::float32 || format == SampleFormat::float64;
  return chosen.colourMap != ColourMap::grey ||
         (!chosen.isStandard() && floating && !(nan.red == nan.green && nan.green == nan.blue));
}

// The size limits, and for the render pass the picture, made before the
// window is resized so a picture that cannot be held takes the road of a row
// that is too wide. The histogram pass draws nothing but refuses the same
// files. Returns false for a refused file.
bool makePicture(const FitsHeaderSummary& header, Pass pass, const DisplayScale& chosen,
                 Raster& raster) {
  const SampleFormat format = sampleFormatFor(header.bitpix);
  const int width = std::max(header.naxis1, 0), height = std::max(header.naxis2, 0);
  const PixelKind kind =
      pass == Pass::render && pictureInColour(chosen, format) ? PixelKind::colour : PixelKind::grey;
  if (header.naxis1 > widestRow(format) || !Raster::fitsInMemory(width, height, kind)) return false;
  if (pass == Pass::histogram) return true;
  try {
    raster = Raster::forOverwrite(width, height, kind);  // every pixel is written by renderRows
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The window sized to the picture, the display range adjusted by the
// positions (render pass), and the rows rendered (through the chosen display
// scale) or counted. Returns false, with the picture and the histogram left
// as they were, when the file changed under the reading (a block came back
// short, or its size moved): what was read is not the file.
bool passRows(const OpenedFile& file, Pass pass, const DisplayScale& chosen, FitsState& state,
              ImageDisplay& display, ViewerControls& controls, Raster raster) {
  const FitsHeaderSummary& header = state.header;
  const SampleFormat format = sampleFormatFor(header.bitpix);
  const int width = std::max(header.naxis1, 0), height = std::max(header.naxis2, 0);
  display.setClientSize(width, height);
  display.setPictureSize(width, height);
  // Settled before the display scale's limits read the samples, so a change
  // while they are read is seen too.
  const DataRows data =
      settleDataRows(*file.reader, width, height,
                     width > 0 ? static_cast<std::size_t>(bytesPerSample(format)) * width : 0);
  if (pass == Pass::render)
    state.displayRange =
        AdjustDisplayRange(state.displayRange, controls.background(), controls.brightness());
  const RowScaler scaler(
      format, SampleScaling(state.displayRange.low, state.displayRange.high, file.scan.bzero));
  std::optional<ScaledRows> scaled;
  if (pass == Pass::render && !chosen.greyIsStandard())
    scaled.emplace(scaledRowsFor(chosen, *file.reader, file.scan, state, controls));
  const ColourTable& colours = colourTableOf(chosen.colourMap);
  if (scaled && chosen.colourMap != ColourMap::grey) scaled->setColourTable(&colours);
  if (pass == Pass::histogram && chosen.limits != ScaleLimits::standard)
    scaled.emplace(levelRowsFor(chosen, *file.reader, file.scan, state));
  if (pass == Pass::render) {
    if (width > 0 && raster.colour() && scaled) {
      renderRows(data, raster, display, [&](const std::uint8_t* src, std::uint8_t* dst) {
        scaled->scaleRowToPixels(src, width, dst);
      });
    } else if (width > 0 && raster.colour()) {
      // The standard rule's levels through the colour map.
      renderRows(data, raster, display, [&](const std::uint8_t* src, std::uint8_t* dst) {
        thread_local std::vector<std::uint8_t> grey;
        grey.resize(static_cast<std::size_t>(width));
        scaler.scaleRow(src, width, grey.data());
        greyToColourPixels(grey.data(), width, colours, dst);
      });
    } else if (width > 0 && scaled) {
      renderRows(data, raster, display, [&](const std::uint8_t* src, std::uint8_t* dst) {
        scaled->scaleRow(src, width, dst);
      });
    } else if (width > 0) {
      renderRows(data, raster, display, [&](const std::uint8_t* src, std::uint8_t* dst) {
        scaler.scaleRow(src, width, dst);
      });
    }
    if (data.rows->changed()) return false;
    display.replacePicture(std::move(raster));
  } else {
    const std::array<std::int32_t, 256> counted = width == 0 ? std::array<std::int32_t, 256>{}
                                                  : scaled   ? countLevelRows(data, *scaled)
                                                             : countRows(data, scaler);
    if (data.rows->changed()) return false;
    state.histogram = counted;
  }
  return true;
}

// The steps after the rows, also on the old picture of a refused file.
void endSteps(const FitsHeaderSummary& header, ImageDisplay& display, ViewerControls& controls) {
  controls.setEightBitCommandsEnabled(header.bitpix != 8);
  if (controls.northArrow()) drawNorthArrow(display.pictureCanvas(), header.northAngle);
  display.repaint();
}

// A load: caption, open, scan, size limits, rows, end steps; the render and
// the histogram pass differ only in what they do with the rows.
void loadFitsFile(const std::string& path, Pass pass, FitsState& state, ImageDisplay& display,
                  ViewerControls& controls) {
  std::optional<OpenedFile> file = openAndScan(path, pass, state, display, controls);
  if (!file) return;
  const DisplayScale chosen = controls.displayScale();
  Raster raster;
  if (!makePicture(state.header, pass, chosen, raster)) {
    reportLoadFailure(display, kTooLargeFitsFile);
    state.header.bitpix = 8;
  } else if (!passRows(*file, pass, chosen, state, display, controls, std::move(raster))) {
    reportLoadFailure(display, kShorterThanHeader);
    state.header.bitpix = 8;
  }
  file.reset();
  endSteps(state.header, display, controls);
}

}  // namespace

void LoadFitsImage(const std::string& path, FitsState& state, ImageDisplay& display,
                   ViewerControls& controls) {
  loadFitsFile(path, Pass::render, state, display, controls);
}

void AutoRangeFitsImage(const std::string& path, FitsState& state, ImageDisplay& display,
                        ViewerControls& controls) {
  loadFitsFile(path, Pass::histogram, state, display, controls);
  ScrollPositions p;
  if (controls.displayScale().limits != ScaleLimits::standard) {
    std::int64_t counted = 0;
    for (const std::int32_t c : state.histogram) counted += c;
    p = autoRangePositionsOnLimits(state.histogram, counted);
  } else {
    const std::int64_t pixels =
        std::int64_t{std::max(state.header.naxis1, 0)} * std::max(state.header.naxis2, 0);
    p = autoRangePositions(state.histogram, pixels, state.displayRange);
  }
  controls.setScrollPositions(p.background, p.brightness);
}

ScrollPositions autoRangePositionsOnLimits(const std::array<std::int32_t, 256>& histogram,
                                           std::int64_t counted) {
  // The width-wise formula of a range whose high is not above 0.
  return autoRangePositions(histogram, counted, DisplayRange{0, 0});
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
