#include "fits/display_scale.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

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
                                {"p99.9", static_cast<int>(ScaleLimits::percentile999)}};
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

// The stored value of a raw 8- or 16-bit sample (its bytes as an unsigned
// big-endian number).
double storedOfRaw(SampleFormat format, int raw) {
  return format == SampleFormat::unsigned8
             ? raw
             : static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(raw)));
}

// Calls visit(rowBytesPointer, samplesInRow) for every row the file holds, in
// blocks of about 1 MiB read with pread. A row cut short by the end of the
// file gives the samples it holds in full.
template <typename Visit>
void forEachRow(const ImageLayout& image, Visit visit) {
  const int bytes = bytesPerSample(image.format);
  if (bytes == 0 || image.width <= 0 || image.height <= 0 || image.fd < 0) return;
  const std::size_t rowBytes = static_cast<std::size_t>(bytes) * image.width;
  const std::size_t rowsPerBlock = std::max<std::size_t>(1, (std::size_t{1} << 20) / rowBytes);
  std::vector<std::uint8_t> block(rowsPerBlock * rowBytes);
  for (std::size_t row = 0; row < static_cast<std::size_t>(image.height); row += rowsPerBlock) {
    const std::size_t rows = std::min(rowsPerBlock, image.height - row);
    const std::size_t got =
        readAt(image.fd, block.data(), rows * rowBytes, image.dataStart + row * rowBytes);
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t start = r * rowBytes;
      if (start >= got) return;
      const std::size_t have = std::min(rowBytes, got - start);
      visit(block.data() + start, static_cast<int>(have / bytes));
    }
    if (got < rows * rowBytes) return;
  }
}

// Counts per raw value for 8- and 16-bit images: one pass, exact ranks.
std::vector<std::uint64_t> countRawValues(const ImageLayout& image) {
  const bool wide = image.format == SampleFormat::signed16;
  std::vector<std::uint64_t> counts(wide ? 65536 : 256, 0);
  forEachRow(image, [&](const std::uint8_t* p, int n) {
    if (wide)
      for (int j = 0; j < n; ++j) ++counts[(p[2 * j] << 8) | p[2 * j + 1]];
    else
      for (int j = 0; j < n; ++j) ++counts[p[j]];
  });
  return counts;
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

// Limits of 8- and 16-bit images from the counts by raw value: physical
// values in order (the order of stored values, turned by a negative BSCALE).
ValueLimits narrowLimits(ScaleLimits rule, const ImageLayout& image) {
  const std::vector<std::uint64_t> counts = countRawValues(image);
  std::vector<std::pair<double, std::uint64_t>> values;  // physical value, count
  for (std::size_t raw = 0; raw < counts.size(); ++raw)
    if (counts[raw] != 0)
      values.emplace_back(
          physicalOf(image.scaling, storedOfRaw(image.format, static_cast<int>(raw))), counts[raw]);
  if (values.empty()) return kNoValues;
  std::sort(values.begin(), values.end());
  if (rule == ScaleLimits::minmax) return orderedLimits(values.front().first, values.back().first);
  std::uint64_t n = 0;
  for (const auto& v : values) n += v.second;
  const double tail = tailOf(rule);
  const auto atRank = [&](std::uint64_t rank) {
    std::uint64_t seen = 0;
    for (const auto& v : values) {
      seen += v.second;
      if (rank < seen) return v.first;
    }
    return values.back().first;
  };
  return orderedLimits(atRank(lowRank(n, tail)), atRank(highRank(n, tail)));
}

// One limit of a wide image, found exactly in one pass over stored values:
// the values that lie strictly between two bracket values (taken from a
// sample) are kept, those below and at the brackets only counted. When the
// rank falls outside the bracket (a sample far from the whole) or too many
// values fall inside, the sample's estimate stands.
struct Bracket {
  double below, above;  // the bracket values (below may be -infinity, above +infinity)
  double estimate;      // the sample's value at the rank
  std::uint64_t under = 0, atBelow = 0, atAbove = 0;
  std::vector<double> inside;
  bool overflow = false;
  // v lies at or above below and at or below above.
  void addWithin(double v) {
    if (v == below) {
      ++atBelow;
    } else if (v == above) {
      ++atAbove;
    } else if (inside.size() < kMaxInside) {
      inside.push_back(v);
    } else {
      overflow = true;
    }
  }
  double valueAt(std::uint64_t rank) {
    if (rank < under || overflow) return estimate;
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
};

Bracket bracketOf(const std::vector<double>& sorted, double fraction) {
  // The sampling error of a rank is about sqrt(f (1 - f) / n); ten of them,
  // and at least 0.3 % of the values, on each side.
  const double n = static_cast<double>(sorted.size());
  const double margin = std::max(0.003, 10.0 * std::sqrt(fraction * (1.0 - fraction) / n));
  const auto at = [&](double f) {
    if (f <= 0.0) return -std::numeric_limits<double>::infinity();
    if (f >= 1.0) return std::numeric_limits<double>::infinity();
    return sorted[static_cast<std::size_t>(f * (n - 1))];
  };
  Bracket b;
  b.below = at(fraction - margin);
  b.above = at(fraction + margin);
  b.estimate = sorted[static_cast<std::size_t>(std::lround(fraction * (n - 1)))];
  return b;
}

template <SampleFormat F>
inline double decodeAs(const std::uint8_t* p) {
  if constexpr (F == SampleFormat::signed32) return decodeSigned32(p);
  if constexpr (F == SampleFormat::float32) return decodeFloat32(p);
  if constexpr (F == SampleFormat::float64) return decodeFloat64(p);
}

// The finite stored values of a wide image, one pass: their count, least and
// greatest, and with kBrackets the two brackets filled. The counts and
// extremes stay in locals of the row loop, so they live in registers.
template <SampleFormat F, bool kBrackets>
void scanWide(const ImageLayout& image, std::uint64_t& n, double& lo, double& hi, Bracket* low,
              Bracket* high) {
  constexpr int b = F == SampleFormat::float64 ? 8 : 4;
  const double lb = kBrackets ? low->below : 0, la = kBrackets ? low->above : 0;
  const double hb = kBrackets ? high->below : 0, ha = kBrackets ? high->above : 0;
  forEachRow(image, [&](const std::uint8_t* p, int count) {
    double rowLo = lo, rowHi = hi;
    std::uint64_t finite = 0, lowUnder = 0, highUnder = 0;
    for (int j = 0; j < count; ++j) {
      const double v = decodeAs<F>(p + b * j);
      if (!(v - v == 0)) continue;  // NaN and infinities
      ++finite;
      rowLo = v < rowLo ? v : rowLo;
      rowHi = v > rowHi ? v : rowHi;
      if constexpr (kBrackets) {
        lowUnder += v < lb;
        highUnder += v < hb;
        if (__builtin_expect((v >= lb && v <= la) || (v >= hb && v <= ha), 0)) {
          if (v >= lb && v <= la) low->addWithin(v);
          if (v >= hb && v <= ha) high->addWithin(v);
        }
      }
    }
    n += finite;
    lo = rowLo;
    hi = rowHi;
    if constexpr (kBrackets) {
      low->under += lowUnder;
      high->under += highUnder;
    }
  });
}

template <SampleFormat F>
void scanWide(const ImageLayout& image, std::uint64_t& n, double& lo, double& hi, Bracket* low,
              Bracket* high) {
  if (low)
    scanWide<F, true>(image, n, lo, hi, low, high);
  else
    scanWide<F, false>(image, n, lo, hi, low, high);
}

// The stored values in order as physical limits: a negative BSCALE turns the
// order round, and the rank of one end is the mirror of the other's.
ValueLimits physicalLimits(const PhysicalScaling& s, double storedLow, double storedHigh) {
  const double a = physicalOf(s, storedLow), b = physicalOf(s, storedHigh);
  return s.bscale >= 0 ? orderedLimits(a, b) : orderedLimits(b, a);
}

// The sorted finite stored values of the zscale sample.
std::vector<double> storedSample(const ImageLayout& image, int optimalSize);

ValueLimits wideLimits(ScaleLimits rule, const ImageLayout& image) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  std::uint64_t n = 0;
  std::optional<Bracket> low, high;
  double tail = 0;
  if (rule != ScaleLimits::minmax) {
    const std::vector<double> sample = storedSample(image, 40000);
    if (sample.empty()) return kNoValues;
    tail = tailOf(rule);
    low = bracketOf(sample, tail);
    high = bracketOf(sample, 1.0 - tail);
  }
  Bracket* l = low ? &*low : nullptr;
  Bracket* h = high ? &*high : nullptr;
  switch (image.format) {
    case SampleFormat::signed32:
      scanWide<SampleFormat::signed32>(image, n, lo, hi, l, h);
      break;
    case SampleFormat::float32:
      scanWide<SampleFormat::float32>(image, n, lo, hi, l, h);
      break;
    case SampleFormat::float64:
      scanWide<SampleFormat::float64>(image, n, lo, hi, l, h);
      break;
    default:
      return kNoValues;
  }
  if (n == 0) return kNoValues;
  if (!low) return physicalLimits(image.scaling, lo, hi);
  return physicalLimits(image.scaling, low->valueAt(lowRank(n, tail)),
                        high->valueAt(highRank(n, tail)));
}

std::vector<double> storedSample(const ImageLayout& image, int optimalSize) {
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
  const std::size_t rowBytes = static_cast<std::size_t>(bytes) * ncols;
  std::vector<std::uint8_t> row(rowBytes);
  for (int line = (lineStep + 1) / 2 - 1; line < nlines; line += lineStep) {
    const std::size_t got = readAt(image.fd, row.data(), rowBytes,
                                   image.dataStart + static_cast<std::uint64_t>(line) * rowBytes);
    const int have = static_cast<int>(got / bytes);
    for (int col = 0; col < have; col += colStep) {
      const double v = decodeSample(image.format, row.data() + bytes * col);
      if (std::isfinite(physicalOf(image.scaling, v))) sample.push_back(v);
    }
    if (got < rowBytes) break;
  }
  std::sort(sample.begin(), sample.end());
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
    }
  }
  return s;
}

std::vector<double> sampleImage(const ImageLayout& image, int optimalSize) {
  std::vector<double> sample = storedSample(image, optimalSize);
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
    } else {
      px[0] = px[1] = px[2] = static_cast<std::uint8_t>(g);
    }
  }
}

}  // namespace vv
