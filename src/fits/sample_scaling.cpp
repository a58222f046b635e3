#include "fits/sample_scaling.h"

#include <cmath>
#include <cstring>

namespace vv {

SampleFormat sampleFormatFor(int bitpix) {
  switch (bitpix) {
    case 8:
      return SampleFormat::unsigned8;
    case 16:
      return SampleFormat::signed16;
    case 32:
      return SampleFormat::signed32;
    case -32:
      return SampleFormat::float32;
    case -64:
      return SampleFormat::float64;
    default:
      return SampleFormat::unknown;
  }
}

int bytesPerSample(SampleFormat format) {
  switch (format) {
    case SampleFormat::unsigned8:
      return 1;
    case SampleFormat::signed16:
      return 2;
    case SampleFormat::signed32:
    case SampleFormat::float32:
      return 4;
    case SampleFormat::float64:
      return 8;
    case SampleFormat::unknown:
      break;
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

namespace {
constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52, see roundToGrey
}  // namespace

std::uint8_t roundToGrey(double x) {
  // The comparisons are false for NaN, which so becomes -1 and then 0.
  x = x > -1.0 ? x : -1.0;
  x = x < 256.0 ? x : 256.0;
  // Adding and taking away 1.5 x 2^52 leaves x rounded to an integer by the
  // current rounding mode, halves to even in the default one; the same result
  // as std::nearbyint for |x| < 2^51, without a library call per sample.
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

// Rows of 32-bit and floating-point samples, four at a time. The quotient is
// computed with a multiplication by the inverse instead of a division: that
// product is within a few units in the last place of the true quotient, so it
// rounds the same way unless it lies within 1e-9 of a half. Such samples (rare
// but for exact halves) are then done again by the exact rule. NaN and values
// beyond -1..256 are limited first, as in roundToGrey.
using V4d = double __attribute__((vector_size(32)));
using V4l = long long __attribute__((vector_size(32)));
using V4i = int __attribute__((vector_size(16)));

enum class Wide { signed32, float32, float64 };

template <Wide kind>
inline double decodeWide(const std::uint8_t* p) {
  if constexpr (kind == Wide::signed32) return decodeSigned32(p);
  if constexpr (kind == Wide::float32) return decodeFloat32(p);
  if constexpr (kind == Wide::float64) return decodeFloat64(p);
}

template <Wide kind>
constexpr int kBytes = kind == Wide::float64 ? 8 : 4;

// The exact rule for one sample.
template <Wide kind>
std::uint8_t exactGrey(const std::uint8_t* p, const SampleScaling& s) {
  if constexpr (kind == Wide::signed32)
    return scaleIntegerSample(decodeSigned32(p), s);  // numerator exact below 2^42
  else
    return scaleFloatSample(decodeWide<kind>(p), s);  // with the division
}

template <Wide kind>
__attribute__((always_inline)) inline void scaleWideRowBody(const std::uint8_t* src, int count,
                                                            std::uint8_t* grey,
                                                            const SampleScaling& s) {
  constexpr int b = kBytes<kind>;
  const double low = s.low, bzero = s.bzero, inverse = 256.0 / static_cast<double>(s.span);
  const V4d lowest = V4d{} - 1.0, highest = V4d{} + 256.0, shift = V4d{} + kShift;
  const V4d zero = V4d{}, top = V4d{} + 255.0;
  V4l suspect = {};
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const std::uint8_t* p = src + b * j;
    const V4d x = {decodeWide<kind>(p), decodeWide<kind>(p + b), decodeWide<kind>(p + 2 * b),
                   decodeWide<kind>(p + 3 * b)};
    // For integers both sums are exact, so their order does not matter there.
    V4d a = ((x - low) + bzero) * inverse;
    a = a > lowest ? a : lowest;  // NaN fails the comparison
    a = a < highest ? a : highest;
    V4d r = (a + shift) - shift;
    const V4d off = a - r;
    suspect |= (off > 0.5 - 1e-9) | (off < -0.5 + 1e-9);
    r = r > zero ? r : zero;
    r = r < top ? r : top;
    const V4i v = __builtin_convertvector(r, V4i);
    for (int k = 0; k < 4; ++k) grey[j + k] = static_cast<std::uint8_t>(v[k]);
  }
  const int vectored = j;
  for (; j < count; ++j) grey[j] = exactGrey<kind>(src + b * j, s);
  if ((suspect[0] | suspect[1] | suspect[2] | suspect[3]) == 0) return;
  for (j = 0; j < vectored; ++j) {
    const double a = ((decodeWide<kind>(src + b * j) - low) + bzero) * inverse;
    if (std::fabs(std::fabs(a - std::nearbyint(a)) - 0.5) < 2e-9 || std::isnan(a))
      grey[j] = exactGrey<kind>(src + b * j, s);
  }
}

VV_WIDE_CLONES void scaleSigned32Row(const std::uint8_t* src, int count, std::uint8_t* grey,
                                     const SampleScaling& s) {
  scaleWideRowBody<Wide::signed32>(src, count, grey, s);
}
VV_WIDE_CLONES void scaleFloat32Row(const std::uint8_t* src, int count, std::uint8_t* grey,
                                    const SampleScaling& s) {
  scaleWideRowBody<Wide::float32>(src, count, grey, s);
}
VV_WIDE_CLONES void scaleFloat64Row(const std::uint8_t* src, int count, std::uint8_t* grey,
                                    const SampleScaling& s) {
  scaleWideRowBody<Wide::float64>(src, count, grey, s);
}

// Table lookups of 8- or 16-bit samples, four at a time from one 32- or
// 64-bit big-endian load (one byte swap for four samples); put(j, grey)
// stores the grey level of sample j. The table is indexed by the big-endian
// value, so a smooth image walks it in order instead of in strides of 256.
template <int kBytesPerSample, typename Put>
__attribute__((always_inline)) inline void lookUpRow(const std::uint8_t* src, int count,
                                                     const std::uint8_t* table, Put put) {
  constexpr int kBits = 8 * kBytesPerSample;
  constexpr unsigned kMask = (1u << kBits) - 1;
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const auto w = loadBigEndian < kBytesPerSample == 1 ? 4 : 8 > (src + kBytesPerSample * j);
    // Written out: the compiler does not unroll a loop over the four at -O2.
    put(j, table[(w >> (3 * kBits)) & kMask]);
    put(j + 1, table[(w >> (2 * kBits)) & kMask]);
    put(j + 2, table[(w >> kBits) & kMask]);
    put(j + 3, table[w & kMask]);
  }
  for (; j < count; ++j)
    put(j, table[kBytesPerSample == 1 ? src[j] : (src[2 * j] << 8) | src[2 * j + 1]]);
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
      table_[raw] =
          scaleIntegerSample(static_cast<std::int16_t>(static_cast<std::uint16_t>(raw)), scaling);
  }
}

void RowScaler::scaleRow(const std::uint8_t* src, int count, std::uint8_t* grey) const {
  const std::uint8_t* table = table_.data();
  const SampleScaling& s = scaling_;
  switch (format_) {
    case SampleFormat::unsigned8:
      lookUpRow<1>(src, count, table, [grey](int j, std::uint8_t v) { grey[j] = v; });
      break;
    case SampleFormat::signed16:
      lookUpRow<2>(src, count, table, [grey](int j, std::uint8_t v) { grey[j] = v; });
      break;
    case SampleFormat::signed32:
      scaleSigned32Row(src, count, grey, s);
      break;
    case SampleFormat::float32:
      scaleFloat32Row(src, count, grey, s);
      break;
    case SampleFormat::float64:
      scaleFloat64Row(src, count, grey, s);
      break;
    case SampleFormat::unknown:
      for (int j = 0; j < count; ++j) grey[j] = 0;
      break;
  }
}

}  // namespace vv
