#include "fits/sample_scaling.h"

#include <cmath>

namespace vv {

SampleFormat sampleFormatFor(int bitpix) {
  switch (bitpix) {
    case 8: return SampleFormat::unsigned8;
    case 16: return SampleFormat::signed16;
    case 32: return SampleFormat::signed32;
    case -32: return SampleFormat::float32;
    case -64: return SampleFormat::float64;
    default: return SampleFormat::unknown;
  }
}

int bytesPerSample(SampleFormat format) {
  switch (format) {
    case SampleFormat::unsigned8: return 1;
    case SampleFormat::signed16: return 2;
    case SampleFormat::signed32:
    case SampleFormat::float32: return 4;
    case SampleFormat::float64: return 8;
    case SampleFormat::unknown: break;
  }
  return 0;
}

int widestRow(SampleFormat format) {
  const int bytes = bytesPerSample(format);
  return bytes == 0 ? 40000 : 40000 / bytes;
}

std::int64_t roundedQuotient(std::int64_t num, std::int64_t den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  std::int64_t q = num / den, r = num % den;
  if (r < 0) {  // floor division
    q -= 1;
    r += den;
  }
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return q;
}

SampleScaling::SampleScaling(std::int32_t low, std::int32_t high, std::int32_t bzero)
    : low(low), bzero(bzero), span(std::int64_t{high} - low) {
  if (span == 0) span = 1;
}

std::uint8_t roundToGrey(double x) {
  // The comparisons are false for NaN, which so becomes -1 and then 0.
  x = x > -1.0 ? x : -1.0;
  x = x < 256.0 ? x : 256.0;
  // Adding and taking away 1.5 x 2^52 leaves x rounded to an integer by the
  // current rounding mode, halves to even in the default one; the same result
  // as std::nearbyint for |x| < 2^51, without a library call per sample.
  constexpr double kShift = 6755399441055744.0;
  const int v = static_cast<int>((x + kShift) - kShift);
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

std::uint8_t scaleIntegerSample(std::int64_t sample, const SampleScaling& s) {
  // |sample - low + bzero| < 2^34, so the numerator stays far inside 64 bits.
  const std::int64_t v = roundedQuotient((sample - s.low + s.bzero) * 256, s.span);
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

std::uint8_t scaleFloatSample(double sample, const SampleScaling& s) {
  return roundToGrey((sample - s.low + s.bzero) * 256 / static_cast<double>(s.span));
}

namespace {

// The 32-bit rule without an integer division per sample. The numerator is an
// exact integer below 2^42, so the double quotient is the exact one correctly
// rounded: an exact half stays exact, and any other quotient is at least
// 1 / (2 |span|) >= 2^-33 away from a half while the rounding error below 256
// is under 2^-44. Rounding the double therefore gives the exact quotient's
// rounding; above 256 or below -1 only the sign matters.
inline std::uint8_t scaleSigned32(std::int32_t sample, std::int64_t offset, double span) {
  return roundToGrey(static_cast<double>((sample + offset) * 256) / span);
}

}  // namespace

RowScaler::RowScaler(SampleFormat format, const SampleScaling& scaling)
    : format_(format), scaling_(scaling) {
  if (format == SampleFormat::unsigned8) {
    table_.resize(256);
    for (int raw = 0; raw < 256; ++raw) table_[raw] = scaleIntegerSample(raw, scaling);
  } else if (format == SampleFormat::signed16) {
    table_.resize(65536);
    for (int raw = 0; raw < 65536; ++raw)
      table_[raw] = scaleIntegerSample(static_cast<std::int16_t>(static_cast<std::uint16_t>(raw)), scaling);
  }
}

void RowScaler::scaleRow(const std::uint8_t* src, int count, std::uint8_t* grey) const {
  const std::uint8_t* table = table_.data();
  const SampleScaling& s = scaling_;
  switch (format_) {
    case SampleFormat::unsigned8:
      for (int j = 0; j < count; ++j) grey[j] = table[src[j]];
      break;
    case SampleFormat::signed16:
      for (int j = 0; j < count; ++j) grey[j] = table[(src[2 * j] << 8) | src[2 * j + 1]];
      break;
    case SampleFormat::signed32: {
      const std::int64_t offset = std::int64_t{s.bzero} - s.low;
      const double span = static_cast<double>(s.span);
      for (int j = 0; j < count; ++j) grey[j] = scaleSigned32(decodeSigned32(src + 4 * j), offset, span);
      break;
    }
    case SampleFormat::float32:
      for (int j = 0; j < count; ++j) grey[j] = scaleFloatSample(decodeFloat32(src + 4 * j), s);
      break;
    case SampleFormat::float64:
      for (int j = 0; j < count; ++j) grey[j] = scaleFloatSample(decodeFloat64(src + 8 * j), s);
      break;
    case SampleFormat::unknown:
      for (int j = 0; j < count; ++j) grey[j] = 0;
      break;
  }
}

}  // namespace vv
