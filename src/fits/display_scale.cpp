#include "fits/display_scale.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "fits/header_scan.h"
#include "fits/parallel_rows.h"

namespace vv {

namespace {

struct Name {
  const char* text;
  int value;
};
constexpr Name kLimitNames[] = {{"default", static_cast<int>(ScaleLimits::standard)},
                                {"minmax", static_cast<int>(ScaleLimits::minmax)},
                                {"zscale", static_cast<int>(ScaleLimits::zscale)},
                                {"p99.5", static_cast<int>(ScaleLimits::percentile995)},
                                {"p99.9", static_cast<int>(ScaleLimits::percentile999)},
                                {"typed", static_cast<int>(ScaleLimits::typed)}};
constexpr Name kStretchNames[] = {{"linear", static_cast<int>(ScaleStretch::linear)},
                                  {"log", static_cast<int>(ScaleStretch::log)},
                                  {"sqrt", static_cast<int>(ScaleStretch::sqrt)},
                                  {"asinh", static_cast<int>(ScaleStretch::asinh)}};

template <std::size_t N>
const char* nameOf(const Name (&names)[N], int value) {
  for (const Name& n : names)
    if (n.value == value) return n.text;
  return names[0].text;
}

template <std::size_t N>
std::optional<int> valueOf(const Name (&names)[N], std::string_view text) {
  for (const Name& n : names)
    if (text == n.text) return n.value;
  return std::nullopt;
}

double physicalOf(const PhysicalScaling& s, double stored) { return s.bscale * stored + s.bzero; }

bool isNarrow(SampleFormat format) {
  return format == SampleFormat::unsigned8 || format == SampleFormat::signed16;
}

// The header's BLANK when the samples are integers: the stored value that
// marks a sample as undefined, left out of every limit as the readout shows
// it. Floating-point samples mark theirs with NaN.
std::optional<double> blankOf(const ImageLayout& image) {
  const bool integer = image.format == SampleFormat::unsigned8 ||
                       image.format == SampleFormat::signed16 ||
                       image.format == SampleFormat::signed32;
  return integer ? image.scaling.blank : std::nullopt;
}

// The raw index (countRawValues) of an 8- or 16-bit image's BLANK, when the
// header has one the samples can hold.
std::optional<std::size_t> blankRawOf(const ImageLayout& image) {
  const std::optional<double> blank = blankOf(image);
  if (!blank) return std::nullopt;
  if (image.format == SampleFormat::unsigned8)
    return *blank >= 0 && *blank <= 255
               ? std::optional<std::size_t>(static_cast<std::size_t>(*blank))
               : std::nullopt;
  if (*blank < -32768 || *blank > 32767) return std::nullopt;
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(*blank));
}

// The stored value of a raw 8- or 16-bit sample (its bytes as an unsigned
// big-endian number).
double storedOfRaw(SampleFormat format, int raw) {
  return format == SampleFormat::unsigned8
             ? raw
             : static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(raw)));
}

// The rows of an image as its file holds them (ImageRows): of the row the
// file ends in, the samples held in full.
RowSpan rowSpanOf(const ImageLayout& image) {
  const int bytes = bytesPerSample(image.format);
  if (bytes == 0 || image.width <= 0 || image.height <= 0 || image.fd < 0) return RowSpan{};
  return RowSpan{image.fd, image.dataStart, image.width, image.height,
                 static_cast<std::size_t>(bytes) * static_cast<std::size_t>(image.width)};
}

// Calls visit(state, rowBytesPointer, samplesInRow) for every row the file
// holds, the row it ends in with the samples it holds in full. The rows are
// read by blocks on rowThreadsFor threads (runRowBlocks), each thread with
// pread at its rows' place into a buffer of its own and visiting with a state
// of its own, a copy of initial(threads); the thread makes both at its first
// block, so the threads take their page faults side by side. Returns the
// states of the threads that had rows (at least one state), for the caller to
// merge. A read that comes back short (a file cut while it is read) gives the
// rows it got.
template <typename Initial, typename Visit>
auto visitRows(const ImageLayout& image, Initial initial, Visit visit) {
  const ImageRows held(rowSpanOf(image));
  const int bytes = bytesPerSample(image.format);
  const std::size_t rowBytes = held.span().rowBytes;
  const int part =
      bytes > 0 ? static_cast<int>(held.partBytes() / static_cast<std::size_t>(bytes)) : 0;
  const int rows = held.whole() + (part > 0 ? 1 : 0);
  // The limits do more a sample than the render pass (a count, a compare and
  // a copy into a bracket): the processors are their limit, not the memory.
  const unsigned threads =
      std::max(1u, countingThreadsFor(static_cast<std::uint64_t>(held.whole()) * rowBytes));
  const auto prototype = initial(threads);
  using State = std::remove_const_t<decltype(prototype)>;
  std::vector<std::optional<State>> states(threads);
  if (rows > 0) {
    // Several blocks a thread, so a thread slowed down by others is waited for less.
    const std::int64_t shared = (std::int64_t{rows} + 4 * threads - 1) / (4 * threads);
    const int perBlock = static_cast<int>(std::max<std::int64_t>(
        1, std::min<std::int64_t>(shared, static_cast<std::int64_t>(kRowBlockBytes / rowBytes))));
    const int bufferRows = static_cast<int>(std::max<std::size_t>(1, kRowReadBytes / rowBytes));
    std::vector<std::unique_ptr<std::uint8_t[]>> buffers(threads);
    runRowBlocks(rows, perBlock, threads, [&](unsigned thread, int first, int count) {
      if (!states[thread]) {
        states[thread].emplace(prototype);
        buffers[thread].reset(new std::uint8_t[static_cast<std::size_t>(bufferRows) * rowBytes]);
      }
      State& state = *states[thread];
      std::uint8_t* buffer = buffers[thread].get();
      for (int i = first; i < first + count;) {
        const int n = std::min(bufferRows, first + count - i);
        const std::size_t got = held.read(buffer, i, n);
        for (int r = 0; r < n; ++r) {
          const std::size_t start = static_cast<std::size_t>(r) * rowBytes;
          const int samples = static_cast<int>(std::min(rowBytes, got - std::min(got, start)) /
                                               static_cast<std::size_t>(bytes));
          if (samples == 0) return;
          visit(state, buffer + start, samples);
        }
        i += n;
      }
    });
  }
  std::vector<State> made;
  for (std::optional<State>& s : states)
    if (s) made.push_back(std::move(*s));
  if (made.empty()) made.push_back(prototype);
  return made;
}

// Counts by raw value of one thread's 8- or 16-bit samples: 32-bit
// counters (half the cache of 64-bit ones), folded into 64-bit totals before
// one of them could overflow.
struct RawCounts {
  explicit RawCounts(std::size_t values) : counts(values, 0) {}
  std::vector<std::uint32_t> counts;
  std::vector<std::uint64_t> folded;  // empty until the first fold
  std::uint64_t sinceFold = 0;        // samples in counts
  void fold() {
    folded.resize(counts.size(), 0);
    for (std::size_t v = 0; v < counts.size(); ++v) folded[v] += counts[v];
    std::fill(counts.begin(), counts.end(), 0);
    sinceFold = 0;
  }
  std::uint64_t of(std::size_t v) const { return counts[v] + (folded.empty() ? 0 : folded[v]); }
};

// Adds the raw values of n 8- or 16-bit samples to c.
void countRawRow(SampleFormat format, const std::uint8_t* p, int n, RawCounts& c) {
  if (c.sinceFold + static_cast<std::uint64_t>(n) > std::numeric_limits<std::uint32_t>::max())
    c.fold();
  c.sinceFold += static_cast<std::uint64_t>(n);
  std::uint32_t* counts = c.counts.data();
  if (format == SampleFormat::signed16) {
    countRaw16(p, n, counts);
  } else {
    for (int j = 0; j < n; ++j) ++counts[p[j]];
  }
}

// Counts per raw value for 8- and 16-bit images: one pass, exact ranks. Each
// thread counts its own rows; the counts are then added up by ranges of
// values on as many threads.
std::vector<std::uint64_t> countRawValues(const ImageLayout& image) {
  const SampleFormat format = image.format;
  const std::size_t values = format == SampleFormat::signed16 ? 65536 : 256;
  const std::vector<RawCounts> counts = visitRows(
      image, [values](unsigned) { return RawCounts(values); },
      [format](RawCounts& c, const std::uint8_t* p, int n) { countRawRow(format, p, n, c); });
  std::vector<std::uint64_t> total(values, 0);
  constexpr int kValuesAtOnce = 4096;
  const int ranges = static_cast<int>((values + kValuesAtOnce - 1) / kValuesAtOnce);
  runRowBlocks(ranges, 1, counts.size() > 1 ? static_cast<unsigned>(counts.size()) : 1u,
               [&](unsigned, int range, int) {
                 const std::size_t from = static_cast<std::size_t>(range) * kValuesAtOnce;
                 const std::size_t to = std::min(values, from + kValuesAtOnce);
                 for (const RawCounts& c : counts)
                   for (std::size_t v = from; v < to; ++v) total[v] += c.of(v);
               });
  if (const auto blank = blankRawOf(image)) total[*blank] = 0;
  return total;
}

ValueLimits orderedLimits(double a, double b) {
  if (!(a < b)) return ValueLimits{a, a + std::max(std::fabs(a) * 1e-12, 1e-300)};
  return ValueLimits{a, b};
}

constexpr ValueLimits kNoValues{0.0, 1.0};

// The fraction cut at each end for a percentile rule.
double tailOf(ScaleLimits rule) { return rule == ScaleLimits::percentile995 ? 0.0025 : 0.0005; }

// Ranks (0-based among n sorted values) of the two percentile limits.
std::uint64_t lowRank(std::uint64_t n, double tail) {
  return static_cast<std::uint64_t>(std::floor(tail * static_cast<double>(n - 1)));
}
std::uint64_t highRank(std::uint64_t n, double tail) {
  return static_cast<std::uint64_t>(std::ceil((1.0 - tail) * static_cast<double>(n - 1)));
}

// The stored values in order as physical limits: a negative BSCALE turns the
// order round, and the rank of one end is the mirror of the other's.
ValueLimits physicalLimits(const PhysicalScaling& s, double storedLow, double storedHigh) {
  const double a = physicalOf(s, storedLow), b = physicalOf(s, storedHigh);
  return s.bscale >= 0 ? orderedLimits(a, b) : orderedLimits(b, a);
}

// The least and greatest of n 16-bit samples, sixteen at a time in vector
// registers (the bytes of each turned round), and lo and hi as they were.
using V16s = short __attribute__((vector_size(32)));
VV_WIDE_CLONES void extremesOfSigned16Row(const std::uint8_t* p, int n, int& lo, int& hi) {
  int l = lo, h = hi, j = 0;
  if (n >= 16) {
    V16s vl = V16s{} + std::numeric_limits<short>::max();
    V16s vh = V16s{} + std::numeric_limits<short>::min();
    for (; j + 16 <= n; j += 16) {
      V16s x;
      std::memcpy(&x, p + 2 * j, sizeof x);
      const V16s u =
          static_cast<V16s>(static_cast<V16s>(x << 8) | static_cast<V16s>((x >> 8) & 0xFF));
      vl = u < vl ? u : vl;
      vh = u > vh ? u : vh;
    }
    for (int k = 0; k < 16; ++k) {
      l = vl[k] < l ? vl[k] : l;
      h = vh[k] > h ? vh[k] : h;
    }
  }
  for (; j < n; ++j) {
    const int v = decodeSigned16(p + 2 * j);
    l = v < l ? v : l;
    h = v > h ? v : h;
  }
  lo = l;
  hi = h;
}

// The least and greatest stored value of one thread's rows of 8- or 16-bit
// samples.
struct alignas(64) NarrowExtremes {
  int lo = std::numeric_limits<int>::max();
  int hi = std::numeric_limits<int>::min();
  void addRow(SampleFormat format, const std::uint8_t* p, int n) {
    if (format == SampleFormat::signed16) {
      extremesOfSigned16Row(p, n, lo, hi);
      return;
    }
    int l = lo, h = hi;
    for (int j = 0; j < n; ++j) {
      l = p[j] < l ? p[j] : l;
      h = p[j] > h ? p[j] : h;
    }
    lo = l;
    hi = h;
  }
};

// The min/max limits of 8- and 16-bit images: physical values keep the order
// of the stored ones (turned by a negative BSCALE).
ValueLimits narrowExtremes(const ImageLayout& image) {
  const SampleFormat format = image.format;
  std::vector<NarrowExtremes> found = visitRows(
      image, [](unsigned) { return NarrowExtremes{}; },
      [format](NarrowExtremes& e, const std::uint8_t* p, int n) { e.addRow(format, p, n); });
  for (std::size_t t = 1; t < found.size(); ++t) {
    found[0].lo = std::min(found[0].lo, found[t].lo);
    found[0].hi = std::max(found[0].hi, found[t].hi);
  }
  if (found[0].lo > found[0].hi) return kNoValues;
  return physicalLimits(image.scaling, found[0].lo, found[0].hi);
}

// Limits of 8- and 16-bit images from the counts by raw value, walked in
// the order of the stored values (8-bit 0..255; 16-bit from raw 0x8000, that
// is -32768, round to 0x7FFF): no sorting; physicalLimits turns the order
// for a negative BSCALE.
ValueLimits narrowLimits(ScaleLimits rule, const ImageLayout& image) {
  // With a BLANK the samples the header marks are taken out of the counts;
  // without one the extremes need no counts.
  if (rule == ScaleLimits::minmax && !blankRawOf(image)) return narrowExtremes(image);
  const std::vector<std::uint64_t> counts = countRawValues(image);
  std::uint64_t n = 0;
  for (const std::uint64_t c : counts) n += c;
  if (n == 0) return kNoValues;
  const double tail = rule == ScaleLimits::minmax ? 0.0 : tailOf(rule);
  const std::uint64_t ranks[2] = {lowRank(n, tail), highRank(n, tail)};
  double stored[2] = {};
  const std::size_t size = counts.size();
  const std::size_t first = image.format == SampleFormat::signed16 ? 0x8000 : 0;
  std::uint64_t seen = 0;
  int found = 0;
  for (std::size_t i = 0; i < size && found < 2; ++i) {
    const std::size_t raw = (first + i) & (size - 1);
    seen += counts[raw];
    while (found < 2 && ranks[found] < seen)
      stored[found++] = storedOfRaw(image.format, static_cast<int>(raw));
  }
  return physicalLimits(image.scaling, stored[0], stored[1]);
}

// The room for the values that the copies of one bracket on all threads
// keep, taken in chunks so the threads rarely meet. Up to `slack` (a chunk a
// thread) more than Bracket::kMaxInside may be handed out: a thread then
// still had room, so a refusal means more than kMaxInside values in all.
struct InsideRoom {
  std::atomic<std::uint64_t> taken{0};
  std::uint64_t slack = 0;
};

// One limit of a wide image, found exactly in one pass over stored values:
// the values that lie strictly between two bracket values (taken from a
// sample) are kept, those below and at the brackets only counted. When the
// rank falls outside the bracket (a sample far from the whole) or more than
// kMaxInside values fall inside, the sample's estimate stands. Each thread
// fills a copy of its own; add() merges them.
struct Bracket {
  double below, above;  // the bracket values (below may be -infinity, above +infinity)
  double estimate;      // the sample's value at the rank
  std::uint64_t under = 0, atBelow = 0, atAbove = 0;
  std::vector<double> inside;
  bool overflow = false;
  InsideRoom* room = nullptr;
  std::size_t allowed = 0;  // of inside, in chunks taken from the room
  // v lies at or above below and at or below above.
  void addWithin(double v) {
    if (v == below) {
      ++atBelow;
    } else if (v == above) {
      ++atAbove;
    } else if (!overflow && (inside.size() < allowed || takeRoom())) {
      inside.push_back(v);
    } else {
      overflow = true;
    }
  }
  bool takeRoom() {
    if (room->taken.fetch_add(kChunk, std::memory_order_relaxed) >= kMaxInside + room->slack)
      return false;
    allowed += kChunk;
    return true;
  }
  // What another thread's copy counted and kept.
  void add(const Bracket& other) {
    under += other.under;
    atBelow += other.atBelow;
    atAbove += other.atAbove;
    overflow = overflow || other.overflow;
    inside.insert(inside.end(), other.inside.begin(), other.inside.end());
  }
  double valueAt(std::uint64_t rank) {
    if (rank < under || overflow || inside.size() > kMaxInside) return estimate;
    rank -= under;
    if (rank < atBelow) return below;
    rank -= atBelow;
    if (rank < inside.size()) {
      std::nth_element(inside.begin(), inside.begin() + static_cast<std::ptrdiff_t>(rank),
                       inside.end());
      return inside[rank];
    }
    rank -= inside.size();
    if (rank < atAbove) return above;
    return estimate;
  }
  static constexpr std::size_t kMaxInside = std::size_t{1} << 24;
  static constexpr std::size_t kChunk = std::size_t{1} << 14;
};

// The bracket of a rank from the zscale sample's values in any order (they
// are moved about): the values that sorting would put at the bracket's
// places, selected one by one.
Bracket bracketOf(std::vector<double>& sample, double fraction) {
  // The sampling error of a rank is about sqrt(f (1 - f) / n); ten of them,
  // and at least 0.3 % of the values, on each side.
  const double n = static_cast<double>(sample.size());
  const double margin = std::max(0.003, 10.0 * std::sqrt(fraction * (1.0 - fraction) / n));
  const auto sortedAt = [&](std::size_t index) {
    std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(index),
                     sample.end());
    return sample[index];
  };
  const auto at = [&](double f) {
    if (f <= 0.0) return -std::numeric_limits<double>::infinity();
    if (f >= 1.0) return std::numeric_limits<double>::infinity();
    return sortedAt(static_cast<std::size_t>(f * (n - 1)));
  };
  Bracket b;
  b.below = at(fraction - margin);
  b.above = at(fraction + margin);
  b.estimate = sortedAt(static_cast<std::size_t>(std::lround(fraction * (n - 1))));
  return b;
}

template <SampleFormat F>
inline double decodeAs(const std::uint8_t* p) {
  if constexpr (F == SampleFormat::signed32) return decodeSigned32(p);
  if constexpr (F == SampleFormat::float32) return decodeFloat32(p);
  if constexpr (F == SampleFormat::float64) return decodeFloat64(p);
}

// What one thread found among the finite stored values of a wide image: their
// count, least and greatest, and for the percentiles the two brackets filled.
struct alignas(64) WideScan {
  std::uint64_t n = 0;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  std::optional<Bracket> low, high;
  double blank = 0;  // the stored BLANK, for the row scans that leave it out
};

// Rows four samples at a time; the counts and extremes stay in vector
// registers over a row.
using V4d = double __attribute__((vector_size(32)));
using V4l = long long __attribute__((vector_size(32)));

template <SampleFormat F>
constexpr int kWideBytes = F == SampleFormat::float64 ? 8 : 4;

template <SampleFormat F>
__attribute__((always_inline)) inline void decode4(const std::uint8_t* p, V4d& x) {
  constexpr int b = kWideBytes<F>;
  x = V4d{decodeAs<F>(p), decodeAs<F>(p + b), decodeAs<F>(p + 2 * b), decodeAs<F>(p + 3 * b)};
}

__attribute__((always_inline)) inline long long laneSum(const V4l& v) {
  return v[0] + v[1] + v[2] + v[3];
}

// The count and extremes of a row's finite values.
template <SampleFormat F, bool SkipBlank>
__attribute__((always_inline)) inline void extremesOfRow(const std::uint8_t* p, int count,
                                                         WideScan& s) {
  V4d lo = V4d{} + s.lo, hi = V4d{} + s.hi;
  const V4d blank4 = V4d{} + s.blank;
  V4l finite = {};
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    V4d x;
    decode4<F>(p + kWideBytes<F> * j, x);
    V4l ok = (x - x) == 0;  // NaN and infinities fail
    if constexpr (SkipBlank) ok &= x != blank4;
    lo = (ok & (x < lo)) ? x : lo;
    hi = (ok & (x > hi)) ? x : hi;
    finite -= ok;
  }
  double l = s.lo, h = s.hi;
  for (int k = 0; k < 4; ++k) {
    l = lo[k] < l ? lo[k] : l;
    h = hi[k] > h ? hi[k] : h;
  }
  std::uint64_t n = static_cast<std::uint64_t>(laneSum(finite));
  for (; j < count; ++j) {
    const double v = decodeAs<F>(p + kWideBytes<F> * j);
    if (!(v - v == 0) || (SkipBlank && v == s.blank)) continue;
    ++n;
    l = v < l ? v : l;
    h = v > h ? v : h;
  }
  s.n += n;
  s.lo = l;
  s.hi = h;
}

// The count of a row's finite values and the two brackets filled with them.
template <SampleFormat F, bool SkipBlank>
__attribute__((always_inline)) inline void bracketsOfRow(const std::uint8_t* p, int count,
                                                         WideScan& s) {
  Bracket& low = *s.low;
  Bracket& high = *s.high;
  const double lb = low.below, la = low.above, hb = high.below, ha = high.above;
  const auto within = [&](double v) {
    if (v >= lb && v <= la) low.addWithin(v);
    if (v >= hb && v <= ha) high.addWithin(v);
  };
  const V4d lb4 = V4d{} + lb, la4 = V4d{} + la, hb4 = V4d{} + hb, ha4 = V4d{} + ha;
  const V4d blank4 = V4d{} + s.blank;
  V4l finite = {}, lowUnder = {}, highUnder = {};
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    V4d x;
    decode4<F>(p + kWideBytes<F> * j, x);
    V4l ok = (x - x) == 0;  // NaN and infinities fail
    if constexpr (SkipBlank) ok &= x != blank4;
    finite -= ok;
    lowUnder -= ok & (x < lb4);
    highUnder -= ok & (x < hb4);
    const V4l in = ok & (((x >= lb4) & (x <= la4)) | ((x >= hb4) & (x <= ha4)));
    if (__builtin_expect((in[0] | in[1] | in[2] | in[3]) != 0, 0))
      for (int k = 0; k < 4; ++k)
        if (in[k]) within(x[k]);
  }
  std::uint64_t n = static_cast<std::uint64_t>(laneSum(finite));
  low.under += static_cast<std::uint64_t>(laneSum(lowUnder));
  high.under += static_cast<std::uint64_t>(laneSum(highUnder));
  for (; j < count; ++j) {
    const double v = decodeAs<F>(p + kWideBytes<F> * j);
    if (!(v - v == 0) || (SkipBlank && v == s.blank)) continue;
    ++n;
    low.under += v < lb;
    high.under += v < hb;
    within(v);
  }
  s.n += n;
}

VV_WIDE_CLONES void extremesOfSigned32Row(const std::uint8_t* p, int n, WideScan& s) {
  extremesOfRow<SampleFormat::signed32, false>(p, n, s);
}
VV_WIDE_CLONES void extremesOfSigned32RowBlank(const std::uint8_t* p, int n, WideScan& s) {
  extremesOfRow<SampleFormat::signed32, true>(p, n, s);
}
VV_WIDE_CLONES void extremesOfFloat32Row(const std::uint8_t* p, int n, WideScan& s) {
  extremesOfRow<SampleFormat::float32, false>(p, n, s);
}
VV_WIDE_CLONES void extremesOfFloat64Row(const std::uint8_t* p, int n, WideScan& s) {
  extremesOfRow<SampleFormat::float64, false>(p, n, s);
}
VV_WIDE_CLONES void bracketsOfSigned32Row(const std::uint8_t* p, int n, WideScan& s) {
  bracketsOfRow<SampleFormat::signed32, false>(p, n, s);
}
VV_WIDE_CLONES void bracketsOfSigned32RowBlank(const std::uint8_t* p, int n, WideScan& s) {
  bracketsOfRow<SampleFormat::signed32, true>(p, n, s);
}
VV_WIDE_CLONES void bracketsOfFloat32Row(const std::uint8_t* p, int n, WideScan& s) {
  bracketsOfRow<SampleFormat::float32, false>(p, n, s);
}
VV_WIDE_CLONES void bracketsOfFloat64Row(const std::uint8_t* p, int n, WideScan& s) {
  bracketsOfRow<SampleFormat::float64, false>(p, n, s);
}

using WideRowScan = void (*)(const std::uint8_t*, int, WideScan&);

// blank: the scan leaves out the stored BLANK (integer samples only).
WideRowScan wideRowScan(SampleFormat format, bool brackets, bool blank) {
  switch (format) {
    case SampleFormat::signed32:
      if (blank) return brackets ? bracketsOfSigned32RowBlank : extremesOfSigned32RowBlank;
      return brackets ? bracketsOfSigned32Row : extremesOfSigned32Row;
    case SampleFormat::float32:
      return brackets ? bracketsOfFloat32Row : extremesOfFloat32Row;
    case SampleFormat::float64:
      return brackets ? bracketsOfFloat64Row : extremesOfFloat64Row;
    default:
      return nullptr;
  }
}

// The finite stored values of the zscale sample, in the order read.
std::vector<double> unsortedSample(const ImageLayout& image, int optimalSize);

ValueLimits wideLimits(ScaleLimits rule, const ImageLayout& image) {
  const bool percentile = rule != ScaleLimits::minmax;
  const std::optional<double> blank = blankOf(image);
  const WideRowScan scan = wideRowScan(image.format, percentile, blank.has_value());
  if (!scan) return kNoValues;
  WideScan initial;
  initial.blank = blank.value_or(0.0);
  InsideRoom lowRoom, highRoom;
  double tail = 0;
  if (percentile) {
    std::vector<double> sample = unsortedSample(image, 40000);
    if (sample.empty()) return kNoValues;
    tail = tailOf(rule);
    initial.low = bracketOf(sample, tail);
    initial.high = bracketOf(sample, 1.0 - tail);
    initial.low->room = &lowRoom;
    initial.high->room = &highRoom;
  }
  std::vector<WideScan> scans = visitRows(
      image,
      [&](unsigned threads) {
        lowRoom.slack = highRoom.slack = std::uint64_t{threads} * Bracket::kChunk;
        return initial;
      },
      [scan](WideScan& s, const std::uint8_t* p, int n) { scan(p, n, s); });
  WideScan& all = scans[0];
  for (std::size_t t = 1; t < scans.size(); ++t) {
    all.n += scans[t].n;
    all.lo = std::min(all.lo, scans[t].lo);
    all.hi = std::max(all.hi, scans[t].hi);
  }
  if (all.n == 0) return kNoValues;
  if (!percentile) return physicalLimits(image.scaling, all.lo, all.hi);
  // The two limits side by side: each bracket gathered from the threads'
  // copies, then the value at its rank selected.
  const std::uint64_t ranks[2] = {lowRank(all.n, tail), highRank(all.n, tail)};
  double values[2];
  runRowBlocks(2, 1, 2, [&](unsigned, int end, int) {
    Bracket& b = end == 0 ? *all.low : *all.high;
    std::size_t kept = 0;
    for (const WideScan& s : scans) kept += (end == 0 ? *s.low : *s.high).inside.size();
    b.inside.reserve(kept);
    for (std::size_t t = 1; t < scans.size(); ++t) b.add(end == 0 ? *scans[t].low : *scans[t].high);
    values[end] = b.valueAt(ranks[end]);
  });
  return physicalLimits(image.scaling, values[0], values[1]);
}

std::vector<double> unsortedSample(const ImageLayout& image, int optimalSize) {
  std::vector<double> sample;
  const int bytes = bytesPerSample(image.format);
  const int ncols = image.width, nlines = image.height;
  if (bytes == 0 || ncols <= 0 || nlines <= 0 || optimalSize <= 0 || image.fd < 0) return sample;
  // Samples per row and the step between them, then the rows and their step:
  // rows and columns are spread alike, starting half a step in.
  const int perLineWanted =
      std::max(1, std::min(ncols, static_cast<int>(std::lround(std::sqrt(double(optimalSize))))));
  const int colStep = std::max(2, (ncols + perLineWanted - 1) / perLineWanted);
  const int perLine = std::max(1, (ncols + colStep - 1) / colStep);
  const int linesWanted = std::max(1, std::min(nlines, (optimalSize + perLine - 1) / perLine));
  const int lineStep = std::max(2, nlines / linesWanted);
  const ImageRows held(rowSpanOf(image));
  const std::size_t rowBytes = held.span().rowBytes;
  std::vector<std::uint8_t> row(rowBytes);
  const std::optional<double> blank = blankOf(image);
  for (int line = (lineStep + 1) / 2 - 1; line < nlines; line += lineStep) {
    const std::size_t got = held.read(row.data(), line, 1);
    const int have = static_cast<int>(got / bytes);
    for (int col = 0; col < have; col += colStep) {
      const double v = decodeSample(image.format, row.data() + bytes * col);
      if (std::isfinite(physicalOf(image.scaling, v)) && v != blank) sample.push_back(v);
    }
    if (got < rowBytes) break;
  }
  return sample;
}

}  // namespace

const char* scaleLimitsName(ScaleLimits limits) {
  return nameOf(kLimitNames, static_cast<int>(limits));
}
const char* scaleStretchName(ScaleStretch stretch) {
  return nameOf(kStretchNames, static_cast<int>(stretch));
}
std::optional<ScaleLimits> scaleLimitsFromName(std::string_view name) {
  const auto v = valueOf(kLimitNames, name);
  return v ? std::optional<ScaleLimits>(static_cast<ScaleLimits>(*v)) : std::nullopt;
}
std::optional<ScaleStretch> scaleStretchFromName(std::string_view name) {
  const auto v = valueOf(kStretchNames, name);
  return v ? std::optional<ScaleStretch>(static_cast<ScaleStretch>(*v)) : std::nullopt;
}

std::optional<ValueLimits> valueLimitsFromText(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto number = [](std::string_view t) -> std::optional<double> {
    double v = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v))
      return std::nullopt;
    return v;
  };
  const auto low = number(text.substr(0, comma)), high = number(text.substr(comma + 1));
  if (!low || !high || *low == *high) return std::nullopt;
  return ValueLimits{*low, *high};
}

std::string valueLimitsToText(ValueLimits limits) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + 30, limits.low);
  *end++ = ',';
  end = std::to_chars(end, buffer + sizeof buffer, limits.high).ptr;
  return std::string(buffer, end);
}

std::optional<Rgb> rgbFromHex(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  std::uint8_t parts[3];
  for (int i = 0; i < 3; ++i) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = text[2 * i + k];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return std::nullopt;
      v = 16 * v + d;
    }
    parts[i] = static_cast<std::uint8_t>(v);
  }
  return Rgb{parts[0], parts[1], parts[2]};
}

std::string rgbToHex(Rgb c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (const std::uint8_t v : {c.red, c.green, c.blue}) {
    s += kDigits[v >> 4];
    s += kDigits[v & 15];
  }
  return s;
}

PhysicalScaling readPhysicalScaling(int fd, std::uint64_t headerBytes) {
  PhysicalScaling s;
  char card[81] = {};
  for (std::uint64_t at = 0; at + 80 <= headerBytes; at += 80) {
    if (readAt(fd, reinterpret_cast<std::uint8_t*>(card), 80, at) != 80) break;
    if (std::memcmp(card, "END     ", 8) == 0) break;
    if (card[8] != '=') continue;
    if (std::memcmp(card, "BSCALE  ", 8) == 0) {
      const double v = ReadCardNumber(card);
      if (std::isfinite(v) && v != 0.0) s.bscale = v;
    } else if (std::memcmp(card, "BZERO   ", 8) == 0) {
      const double v = ReadCardNumber(card);
      if (std::isfinite(v)) s.bzero = v;
    } else if (std::memcmp(card, "BLANK   ", 8) == 0) {
      const double v = ReadCardNumber(card);
      if (std::isfinite(v) && v == std::trunc(v)) s.blank = v;
    }
  }
  return s;
}

std::vector<double> sampleImage(const ImageLayout& image, int optimalSize) {
  std::vector<double> sample = unsortedSample(image, optimalSize);
  std::sort(sample.begin(), sample.end());
  for (double& v : sample) v = physicalOf(image.scaling, v);
  if (image.scaling.bscale < 0) std::reverse(sample.begin(), sample.end());
  return sample;
}

ValueLimits zscaleLimits(const std::vector<double>& sample, double contrast) {
  const std::size_t npix = sample.size();
  if (npix == 0) return kNoValues;
  const double zmin = sample.front(), zmax = sample.back();
  const std::size_t center = (npix - 1) / 2;  // 0-based index of the median
  const double median = npix % 2 == 1 ? sample[center] : (sample[center] + sample[center + 1]) / 2;
  const std::size_t minpix = std::max<std::size_t>(5, static_cast<std::size_t>(npix * 0.5));
  const std::size_t ngrow =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(npix * 0.01)));
  if (npix < minpix) return orderedLimits(zmin, zmax);

  // The line value = intercept + slope x index, fitted to the kept values.
  std::vector<char> bad(npix, 0);
  std::size_t good = npix, lastGood = npix + 1;
  double slope = 0.0, intercept = median;
  for (int iteration = 0; iteration < 5 && good < lastGood && good >= minpix; ++iteration) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (std::size_t i = 0; i < npix; ++i) {
      if (bad[i]) continue;
      const double x = static_cast<double>(i);
      sx += x;
      sy += sample[i];
      sxx += x * x;
      sxy += x * sample[i];
      n += 1;
    }
    const double det = n * sxx - sx * sx;
    if (det <= 0) break;
    slope = (n * sxy - sx * sy) / det;
    intercept = (sy - slope * sx) / n;
    // Residuals' spread over the kept values, then rejection beyond 2.5 of it.
    double sum = 0, sum2 = 0;
    for (std::size_t i = 0; i < npix; ++i) {
      if (bad[i]) continue;
      const double r = sample[i] - (intercept + slope * static_cast<double>(i));
      sum += r;
      sum2 += r * r;
    }
    const double mean = sum / n;
    const double sigma = n > 1 ? std::sqrt(std::max(0.0, (sum2 - n * mean * mean) / (n - 1))) : 0.0;
    const double threshold = 2.5 * sigma;
    std::vector<char> next = bad;
    for (std::size_t i = 0; i < npix; ++i) {
      if (bad[i]) continue;
      const double r = sample[i] - (intercept + slope * static_cast<double>(i));
      if (r < -threshold || r > threshold) {
        const std::size_t from = i >= ngrow ? i - ngrow : 0, to = std::min(npix - 1, i + ngrow);
        for (std::size_t k = from; k <= to; ++k) next[k] = 1;
      }
    }
    bad.swap(next);
    lastGood = good;
    good = static_cast<std::size_t>(std::count(bad.begin(), bad.end(), 0));
  }
  if (good < minpix) return orderedLimits(zmin, zmax);
  if (contrast > 0) slope /= contrast;
  const double z1 = std::max(zmin, median - static_cast<double>(center) * slope);
  const double z2 = std::min(zmax, median + static_cast<double>(npix - 1 - center) * slope);
  return orderedLimits(z1, z2);
}

ValueLimits computeValueLimits(ScaleLimits rule, const ImageLayout& image) {
  switch (rule) {
    case ScaleLimits::zscale:
      return zscaleLimits(sampleImage(image, 1000));
    case ScaleLimits::minmax:
    case ScaleLimits::percentile995:
    case ScaleLimits::percentile999:
      if (image.format == SampleFormat::unknown) return kNoValues;
      return isNarrow(image.format) ? narrowLimits(rule, image) : wideLimits(rule, image);
    case ScaleLimits::standard:
    case ScaleLimits::typed:  // given, not found in the file
      break;
  }
  return kNoValues;
}

ValueLimits adjustValueLimits(ValueLimits limits, int background, int brightness) {
  background = std::clamp(background, -100, 100);
  brightness = std::clamp(brightness, -100, 100);
  const double width = limits.high - limits.low;
  const double low = limits.low + width * background / 100.0;
  const double high = limits.high - width * brightness / 100.0;
  if (width >= 0) return orderedLimits(low, high);
  // A reversed pair stays reversed.
  const ValueLimits r = orderedLimits(high, low);
  return ValueLimits{r.high, r.low};
}

double stretchFraction(ScaleStretch stretch, double t) {
  switch (stretch) {
    case ScaleStretch::linear:
      return t;
    case ScaleStretch::log:
      return std::log10(1000.0 * t + 1.0) / std::log10(1001.0);
    case ScaleStretch::sqrt:
      return std::sqrt(t);
    case ScaleStretch::asinh:
      return std::asinh(10.0 * t) / std::asinh(10.0);
  }
  return t;
}

namespace {
constexpr int kFractionSteps = 65535;
}

ScaledRows::ScaledRows(SampleFormat format, PhysicalScaling scaling, ValueLimits limits,
                       ScaleStretch stretch, bool invert, Rgb nanColour)
    : format_(format), scaling_(scaling), limits_(limits), nan_(nanColour) {
  nanGrey_ = static_cast<std::uint8_t>(
      std::lround(0.299 * nanColour.red + 0.587 * nanColour.green + 0.114 * nanColour.blue));
  byFraction_.resize(kFractionSteps + 1);
  for (int k = 0; k <= kFractionSteps; ++k) {
    double f = stretchFraction(stretch, static_cast<double>(k) / kFractionSteps);
    if (invert) f = 1.0 - f;
    byFraction_[k] = roundToGrey(256.0 * f);
  }
  if (isNarrow(format)) {
    byRaw_.resize(format == SampleFormat::unsigned8 ? 256 : 65536);
    for (std::size_t raw = 0; raw < byRaw_.size(); ++raw)
      byRaw_[raw] = static_cast<std::uint8_t>(
          greyOf(physicalOf(scaling_, storedOfRaw(format, static_cast<int>(raw)))));
  }
}

int ScaledRows::greyOf(double physical) const {
  if (std::isnan(physical)) return -1;
  double t = (physical - limits_.low) / (limits_.high - limits_.low);
  t = t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0;  // NaN of an infinite pair goes to 0
  return byFraction_[static_cast<std::size_t>(t * kFractionSteps + 0.5)];
}

void ScaledRows::scaleRow(const std::uint8_t* src, int count, std::uint8_t* grey) const {
  const int bytes = bytesPerSample(format_);
  if (format_ == SampleFormat::unsigned8) {
    for (int j = 0; j < count; ++j) grey[j] = byRaw_[src[j]];
  } else if (format_ == SampleFormat::signed16) {
    for (int j = 0; j < count; ++j) grey[j] = byRaw_[(src[2 * j] << 8) | src[2 * j + 1]];
  } else if (format_ == SampleFormat::unknown) {
    std::fill(grey, grey + count, byFraction_[0]);
  } else {
    for (int j = 0; j < count; ++j) {
      const int g = greyOf(physicalOf(scaling_, decodeSample(format_, src + bytes * j)));
      grey[j] = g < 0 ? nanGrey_ : static_cast<std::uint8_t>(g);
    }
  }
}

void ScaledRows::countRow(const std::uint8_t* src, int count, std::uint64_t* counts) const {
  const int bytes = bytesPerSample(format_);
  if (format_ == SampleFormat::unsigned8) {
    for (int j = 0; j < count; ++j) ++counts[byRaw_[src[j]]];
  } else if (format_ == SampleFormat::signed16) {
    for (int j = 0; j < count; ++j) ++counts[byRaw_[(src[2 * j] << 8) | src[2 * j + 1]]];
  } else if (format_ == SampleFormat::unknown) {
    counts[byFraction_[0]] += static_cast<std::uint64_t>(count);
  } else {
    for (int j = 0; j < count; ++j) {
      const int g = greyOf(physicalOf(scaling_, decodeSample(format_, src + bytes * j)));
      if (g >= 0) ++counts[g];
    }
  }
}

void ScaledRows::scaleRowToPixels(const std::uint8_t* src, int count, std::uint8_t* dst) const {
  const int bytes = bytesPerSample(format_);
  const bool floating = format_ == SampleFormat::float32 || format_ == SampleFormat::float64;
  for (int j = 0; j < count; ++j) {
    std::uint8_t* px = dst + 3 * j;
    int g;
    if (format_ == SampleFormat::unsigned8)
      g = byRaw_[src[j]];
    else if (format_ == SampleFormat::signed16)
      g = byRaw_[(src[2 * j] << 8) | src[2 * j + 1]];
    else if (format_ == SampleFormat::unknown)
      g = byFraction_[0];
    else
      g = greyOf(physicalOf(scaling_, decodeSample(format_, src + bytes * j)));
    if (floating && g < 0) {
      px[0] = nan_.blue;
      px[1] = nan_.green;
      px[2] = nan_.red;
    } else if (table_ != nullptr) {
      const Rgb& c = (*table_)[static_cast<std::uint8_t>(g)];
      px[0] = c.blue;
      px[1] = c.green;
      px[2] = c.red;
    } else {
      px[0] = px[1] = px[2] = static_cast<std::uint8_t>(g);
    }
  }
}

}  // namespace vv
