#include "viewer/status_line.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string_view>

#include <unistd.h>

#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/sample_scaling.h"
#include "fits/sky_readout.h"
#include "sky/angle_text.h"

namespace vv {

namespace {

constexpr std::uint64_t kBlock = 2880;

// The offset of the first data byte: the block after the one holding END.
std::optional<std::uint64_t> dataOffset(int fd) {
  char block[kBlock];
  for (std::uint64_t at = 0; at < kMaxHeaderCards * 80; at += kBlock) {
    if (::pread(fd, block, kBlock, static_cast<off_t>(at)) != static_cast<ssize_t>(kBlock))
      return std::nullopt;
    for (std::size_t card = 0; card < kBlock; card += 80)
      if (std::string_view(block + card, 8) == "END     ") return at + kBlock;
  }
  return std::nullopt;
}

// Shortest text that reads back as value; locale-free.
std::string numberText(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::string degreesText(double radians, bool sign) {
  const double degrees = radians * 180.0 / std::numbers::pi;
  const std::string text = fixedText(degrees, 0, 6);
  return sign && text[0] != '-' ? "+" + text : text;
}

}  // namespace

PictureSamples::PictureSamples(const std::string& path, const FitsHeaderSummary& header)
    : path_(path), bitpix_(header.bitpix), naxis1_(header.naxis1), naxis2_(header.naxis2) {
  if (sampleFormatFor(bitpix_) == SampleFormat::unknown) return;
  std::unique_ptr<FitsReader> reader = FitsReader::open(path);
  if (!reader) return;
  const std::optional<std::uint64_t> start = dataOffset(reader->descriptor());
  if (!start) return;
  dataStart_ = *start;
  scaling_ = readPhysicalScaling(reader->descriptor(), *start);
  reader_ = std::move(reader);
}

PictureSamples::~PictureSamples() = default;

bool PictureSamples::describe(const std::string& path, const FitsHeaderSummary& header) const {
  return path == path_ && header.bitpix == bitpix_ && header.naxis1 == naxis1_ &&
         header.naxis2 == naxis2_;
}

std::optional<StoredSample> PictureSamples::at(double px, double py) const {
  const SampleFormat format = sampleFormatFor(bitpix_);
  const long long ix = std::llround(px), iy = std::llround(py);
  if (!reader_ || ix < 1 || iy < 1 || ix > naxis1_ || iy > naxis2_) return std::nullopt;
  const int bytes = bytesPerSample(format);
  const std::uint64_t index =
      static_cast<std::uint64_t>(iy - 1) * static_cast<std::uint64_t>(naxis1_) +
      static_cast<std::uint64_t>(ix - 1);
  std::uint8_t raw[8];
  if (::pread(reader_->descriptor(), raw, bytes, static_cast<off_t>(dataStart_ + index * bytes)) !=
      bytes)
    return std::nullopt;
  StoredSample sample;
  sample.stored = decodeSample(format, raw);
  sample.blank = bitpix_ > 0 && scaling_.blank && sample.stored == *scaling_.blank;
  sample.physical = sample.blank ? std::numeric_limits<double>::quiet_NaN()
                                 : scaling_.bscale * sample.stored + scaling_.bzero;
  return sample;
}

std::string physicalValueText(const StoredSample& sample) {
  if (sample.blank) return "BLANK";
  if (std::isnan(sample.physical)) return "NaN";
  return numberText(sample.physical);
}

std::string positionClipboardText(const SkyPosition& position) {
  return raToSecondsText(position.ra, ':') + " " + decToSecondsText(position.dec, 'd') + " " +
         degreesText(position.ra, false) + " " + degreesText(position.dec, true);
}

std::string statusLineText(const FitsHeaderSummary& header, const PointerReadout& readout,
                           bool dssChosen, const std::optional<StoredSample>& sample) {
  std::string text =
      "x " + fixedText(readout.pixelX, 0, 3) + "  y " + fixedText(readout.pixelY, 0, 3);
  if (sample)
    text += "  stored " + numberText(sample->stored) + "  value " + physicalValueText(*sample);
  text += '\n';
  if (readout.position) {
    text += raToSecondsText(readout.position->ra, ':') + "   " +
            decToSecondsText(readout.position->dec, 'd') + "   " +
            degreesText(readout.position->ra, false) + " " +
            degreesText(readout.position->dec, true);
    // A header in another frame: its own coordinates beside the J2000 ones.
    if (readoutSolution(header, dssChosen) == ReadoutSolution::world &&
        !header.world->frameName().empty()) {
      if (const auto own = header.world->pixelToOwnFrame(readout.pixelX, readout.pixelY))
        text += "   " + header.world->frameName() + " " + header.world->longitudeLabel() + " " +
                degreesText(own->ra, false) + " " + header.world->latitudeLabel() + " " +
                degreesText(own->dec, true);
    }
  }
  text += '\n';
  // A world solution has no position outside its projection.
  if (!readout.position && readoutSolution(header, dssChosen) != ReadoutSolution::none)
    return text + "no plate solution";
  return text + readoutSolutionName(header, dssChosen);
}

}  // namespace vv
