#include "fits/physical_image.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fits/display_scale.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/headless_display.h"
#include "fits/parallel_rows.h"
#include "fits/row_reader.h"
#include "fits/sample_scaling.h"
#include "fits/sky_readout.h"

namespace vv {

std::string headerCardText(const std::string& cards, const char* keyword) {
  char key[9] = "        ";
  std::memcpy(key, keyword, std::min<std::size_t>(8, std::strlen(keyword)));
  for (std::size_t at = 0; at + 80 <= cards.size(); at += 80) {
    const char* card = cards.data() + at;
    if (std::memcmp(card, "END     ", 8) == 0) break;
    if (std::memcmp(card, key, 8) == 0 && card[8] == '=') return ReadCardText(card);
  }
  return "";
}

namespace {

// The BLANK card's value of an integer image, when the header has one.
std::optional<double> blankOf(const std::string& cards) {
  for (std::size_t at = 0; at + 80 <= cards.size(); at += 80) {
    const char* card = cards.data() + at;
    if (std::memcmp(card, "END     ", 8) == 0) break;
    if (std::memcmp(card, "BLANK   =", 9) == 0) return ReadCardNumber(card);
  }
  return std::nullopt;
}

}  // namespace

std::optional<PhysicalImage> readPhysicalImage(const std::string& path, std::string* failure) {
  std::unique_ptr<FitsReader> reader = FitsReader::open(path, failure);
  if (!reader) return std::nullopt;
  FitsState state;
  SimpleControls controls;
  const std::optional<ScanResult> scan = ScanFitsHeader(*reader, state, controls);
  if (!scan) {
    *failure = kErrorLoadingFitsFile;
    return std::nullopt;
  }
  PhysicalImage image;
  image.header = state.header;
  const FitsHeaderSummary& h = image.header;
  const SampleFormat format = sampleFormatFor(h.bitpix);
  if (const char* why = noPictureReason(h)) {
    *failure = why;
    return std::nullopt;
  }
  if (format == SampleFormat::unknown) {
    *failure = kErrorLoadingFitsFile;
    return std::nullopt;
  }
  if (h.naxis1 <= 0 || h.naxis2 <= 0) {
    *failure = "no image data";
    return std::nullopt;
  }
  if (fileShorterThanHeader(*reader, scan->dataStart, h)) {
    *failure = kShorterThanHeader;
    return std::nullopt;
  }
  const ReadoutSolution which = readoutSolution(h, true);
  if (which == ReadoutSolution::none) {
    *failure = h.beyondLinear && !h.ownPlateSolution && !h.worldRefusal.empty()
                   ? "no plate solution: " + h.worldRefusal
                   : std::string("no plate solution");
    return std::nullopt;
  }
  image.solution = imageSolutionOf(h, which == ReadoutSolution::platePolynomial);

  const int fd = reader->descriptor();
  image.cards.resize(scan->dataStart);
  image.cards.resize(
      readAt(fd, reinterpret_cast<std::uint8_t*>(image.cards.data()), image.cards.size(), 0));
  const PhysicalScaling scaling = readPhysicalScaling(fd, scan->dataStart);
  const bool integer = format == SampleFormat::unsigned8 || format == SampleFormat::signed16 ||
                       format == SampleFormat::signed32;
  const std::optional<double> blank = integer ? blankOf(image.cards) : std::nullopt;

  image.width = h.naxis1;
  image.height = h.naxis2;
  const int bytes = bytesPerSample(format);
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * bytes;
  image.values.resize(static_cast<std::size_t>(image.width) * image.height);
  const ImageRows rows(RowSpan{fd, scan->dataStart, image.width, image.height, rowBytes});
  const int perBlock = std::max<int>(1, static_cast<int>(kRowBlockBytes / rowBytes));
  const unsigned threads = countingThreadsFor(rowBytes * image.height);
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  runRowBlocks(image.height, perBlock, threads, [&](unsigned, int first, int count) {
    std::vector<std::uint8_t> src(rowBytes * count);
    rows.read(src.data(), first, count);
    float* out = image.values.data() + static_cast<std::size_t>(first) * image.width;
    const std::size_t n = static_cast<std::size_t>(count) * image.width;
    for (std::size_t i = 0; i < n; ++i) {
      const double stored = decodeSample(format, src.data() + i * bytes);
      const bool missing = (blank && stored == *blank) || !std::isfinite(stored);
      out[i] = missing ? kNaN : static_cast<float>(scaling.bscale * stored + scaling.bzero);
    }
  });
  if (rows.changed()) {
    *failure = kShorterThanHeader;
    return std::nullopt;
  }
  return image;
}

}  // namespace vv
