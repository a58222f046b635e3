// FITS samples to grey levels: the five big-endian sample decoders and the
// scaled-value rule shared by the rendering and the 8-bit conversion.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// Marks a function over rows of wide samples to be built also with AVX2,
// chosen once at load time where the processor has it. Not under
// ThreadSanitizer: the loader runs the choosing function before its runtime
// is up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define VV_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VV_WIDE_CLONES
#endif

namespace vv {

enum class SampleFormat { unsigned8, signed16, signed32, float32, float64, unknown };

// The format of a BITPIX value; unknown for anything but 8, 16, 32, -32, -64.
SampleFormat sampleFormatFor(int bitpix);
// 1, 2, 4, 4, 8; 0 for unknown (such samples are never read).
int bytesPerSample(SampleFormat format);
// The widest row a 40000-byte row buffer holds: 40000 / bytes per sample.
// Unknown formats read no bytes and take 40000.
int widestRow(SampleFormat format);

inline std::uint8_t decodeUnsigned8(const std::uint8_t* p) { return p[0]; }
inline std::int16_t decodeSigned16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((p[0] << 8) | p[1]));
}
inline std::int32_t decodeSigned32(const std::uint8_t* p) {
  return static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                   (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
}
inline double decodeFloat32(const std::uint8_t* p) {
  const std::uint32_t bits = static_cast<std::uint32_t>(decodeSigned32(p));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline double decodeFloat64(const std::uint8_t* p) {
  const std::uint64_t bits = (std::uint64_t{static_cast<std::uint32_t>(decodeSigned32(p))} << 32) |
                             static_cast<std::uint32_t>(decodeSigned32(p + 4));
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// One stored sample of the given format, as a number (0 for unknown).
inline double decodeSample(SampleFormat format, const std::uint8_t* p) {
  switch (format) {
    case SampleFormat::unsigned8:
      return decodeUnsigned8(p);
    case SampleFormat::signed16:
      return decodeSigned16(p);
    case SampleFormat::signed32:
      return decodeSigned32(p);
    case SampleFormat::float32:
      return decodeFloat32(p);
    case SampleFormat::float64:
      return decodeFloat64(p);
    case SampleFormat::unknown:
      break;
  }
  return 0.0;
}

// N bytes (4 or 8) read as one unsigned big-endian number.
template <int N>
inline auto loadBigEndian(const std::uint8_t* p) {
  using Word = std::conditional_t<N == 4, std::uint32_t, std::uint64_t>;
  Word w;
  std::memcpy(&w, p, N);
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (N == 4)
      w = __builtin_bswap32(w);
    else
      w = __builtin_bswap64(w);
  }
  return w;
}

// Adds count 16-bit samples to counts by raw value (their two bytes as an
// unsigned big-endian number), four from one load; the order of the four does
// not matter to a count.
template <typename Count>
inline void countRaw16(const std::uint8_t* p, int count, Count* counts) {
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

// num / den, the exact quotient rounded halves to even; den must not be 0 and
// both must lie within +-2^62.
std::int64_t roundedQuotient(std::int64_t num, std::int64_t den);

// The pair (low, high) with the bzero of the file: a sample x maps to
// v = (x - low + bzero) x 256 / (high - low), rounded halves to even, limited
// to 0..255. high equal to low computes with high = low + 1; high below low is
// taken as it is (the slope is then negative).
struct SampleScaling {
  SampleScaling(std::int32_t low, std::int32_t high, std::int32_t bzero);
  std::int32_t low;
  std::int32_t bzero;
  std::int64_t span;  // high - low, never 0
};

// x halves to even (in the default rounding mode), limited to 0..255; NaN
// gives 0, infinities 0 or 255.
std::uint8_t roundToGrey(double x);

// The rule for an integer sample (within the 32-bit range), with the exact
// quotient rounded.
std::uint8_t scaleIntegerSample(std::int64_t sample, const SampleScaling& scaling);
// The rule for a floating-point sample, evaluated in double precision from
// left to right. NaN gives 0.
std::uint8_t scaleFloatSample(double sample, const SampleScaling& scaling);

// Turns rows of one sample format into grey levels. For 8- and 16-bit samples
// the grey level depends on the raw sample alone, so a table built once per
// load replaces the arithmetic; unknown formats give 0 throughout.
class RowScaler {
 public:
  RowScaler(SampleFormat format, const SampleScaling& scaling);
  // Reads count samples from src (count x bytesPerSample bytes) and writes
  // count grey levels to grey.
  void scaleRow(const std::uint8_t* src, int count, std::uint8_t* grey) const;

  // For 8- and 16-bit samples: the number of raw sample values (256 or 65536)
  // and the grey level of each, raw being the sample's bytes read as an
  // unsigned big-endian number. 0 for the other formats.
  int rawValues() const { return static_cast<int>(table_.size()); }
  std::uint8_t greyOfRaw(int raw) const { return table_[static_cast<std::size_t>(raw)]; }

 private:
  SampleFormat format_;
  SampleScaling scaling_;
  std::vector<std::uint8_t> table_;  // by raw sample: 256 or 65536 entries
};

}  // namespace vv
