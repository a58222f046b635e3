#include "hips_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include <turbojpeg.h>

#include "fits/sample_scaling.h"
#include "base/ascii_text.h"
#include "fits_text.h"

namespace getdss {
namespace {}  // namespace

std::optional<HipsProperties> parseHipsProperties(std::string_view text, std::string& error) {
  HipsProperties p;
  bool fits = false, jpeg = false, formats = false;
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = vv::trimmed(text.substr(pos, end - pos), vv::kLineBlanks);
    pos = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = vv::trimmed(line.substr(0, eq), vv::kLineBlanks),
                           value = vv::trimmed(line.substr(eq + 1), vv::kLineBlanks);
    const auto whole = [&](long long low, long long high) {
      return wholeNumber(parseFitsNumber(value), low, high);
    };
    if (key == "hips_order") {
      const auto n = whole(0, 29);
      if (!n) {
        error = "the survey's hips_order is no order from 0 to 29";
        return std::nullopt;
      }
      p.order = static_cast<int>(*n);
    } else if (key == "hips_order_min") {
      if (const auto n = whole(0, 29)) p.orderMin = static_cast<int>(*n);
    } else if (key == "hips_tile_width") {
      const auto n = whole(1, 4096);
      if (!n || (*n & (*n - 1)) != 0) {
        error = "the survey's hips_tile_width is no power of 2 from 1 to 4096";
        return std::nullopt;
      }
      p.tileWidth = static_cast<int>(*n);
    } else if (key == "hips_tile_format") {
      formats = true;
      for (std::size_t at = 0; at < value.size();) {
        std::size_t next = value.find(' ', at);
        if (next == std::string_view::npos) next = value.size();
        if (value.substr(at, next - at) == "fits") fits = true;
        if (value.substr(at, next - at) == "jpeg") jpeg = true;
        at = next + 1;
      }
    } else if (key == "hips_frame") {
      p.frame = value;
    } else if (key == "obs_title") {
      p.title = value;
    } else if (key == "em_min" || key == "em_max") {
      const auto metres = parseFitsNumber(value);
      if (metres && std::isfinite(*metres) && *metres > 0)
        (key == "em_min" ? p.emMin : p.emMax) = *metres;
    } else if (key == "t_min" || key == "t_max") {
      const auto mjd = parseFitsNumber(value);
      if (mjd && std::isfinite(*mjd)) (key == "t_min" ? p.tMin : p.tMax) = *mjd;
    }
  }
  p.tileWidthBits = std::countr_zero(static_cast<unsigned>(p.tileWidth));
  if (p.order < 0) {
    error = "the survey's properties give no hips_order";
    return std::nullopt;
  }
  if (p.order + p.tileWidthBits > 29) {
    error = "the survey's pixels are finer than HEALPix order 29";
    return std::nullopt;
  }
  if (formats && !fits && !jpeg) {
    error = "the survey has neither FITS nor JPEG tiles";
    return std::nullopt;
  }
  p.jpeg = formats && !fits;
  if (p.frame != "equatorial" && p.frame != "C") {
    error = "the survey's frame " + p.frame + " is not read (equatorial only)";
    return std::nullopt;
  }
  p.orderMin = std::min(p.orderMin, p.order);
  error.clear();
  return p;
}

std::string hipsTilePath(int order, std::int64_t tile, bool jpeg) {
  return "Norder" + std::to_string(order) + "/Dir" + std::to_string(tile / 10000 * 10000) +
         "/Npix" + std::to_string(tile) + (jpeg ? ".jpg" : ".fits");
}

int hipsOrderFor(const HipsProperties& p, int subsample) {
  const int coarser = std::bit_width(static_cast<unsigned>(std::max(1, subsample))) - 1;
  return std::max(p.orderMin, p.order - coarser);
}

double hipsPixelSize(const HipsProperties& p, int order) {
  const double nside = std::ldexp(1.0, order + p.tileWidthBits);
  return std::sqrt(std::numbers::pi / 3) / nside;
}

std::optional<HipsTile> decodeHipsTile(const std::string& bytes, int width, std::string& error) {
  constexpr std::size_t kBlock = 2880, kCard = 80;
  long long bitpix = 0, naxis = -1;
  std::vector<long long> axes;
  double bzero = 0, bscale = 1;
  std::optional<long long> blank;
  std::size_t dataAt = 0;
  for (std::size_t at = 0; at + kCard <= bytes.size(); at += kCard) {
    const std::string_view card(bytes.data() + at, kCard);
    const std::string_view key = card.substr(0, 8);
    if (at == 0 && (key != "SIMPLE  " || card.substr(8, 2) != "= ")) break;
    if (key == "END     ") {
      dataAt = (at / kBlock + 1) * kBlock;
      break;
    }
    const auto number = cardNumber(card);
    if (key == "BITPIX  ") {
      bitpix = wholeNumber(number, -64, 64).value_or(0);
    } else if (key == "NAXIS   ") {
      naxis = wholeNumber(number, 0, 3).value_or(-1);
    } else if (key.starts_with("NAXIS")) {
      axes.push_back(wholeNumber(number, 0, 1 << 20).value_or(-1));
    } else if (key == "BZERO   " && number && std::isfinite(*number)) {
      bzero = *number;
    } else if (key == "BSCALE  " && number && std::isfinite(*number)) {
      bscale = *number;
    } else if (key == "BLANK   ") {
      blank = wholeNumber(number, std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max());
    }
  }
  const bool square = naxis >= 2 && static_cast<long long>(axes.size()) == naxis &&
                      axes[0] == width && axes[1] == width && (naxis == 2 || axes[2] == 1);
  const vv::SampleFormat format = vv::sampleFormatFor(static_cast<int>(bitpix));
  const int sampleBytes = vv::bytesPerSample(format);
  if (dataAt == 0 || !square || sampleBytes == 0) {
    error = "a tile is no " + std::to_string(width) + " x " + std::to_string(width) + " FITS image";
    return std::nullopt;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(width);
  if (bytes.size() < dataAt + count * static_cast<std::size_t>(sampleBytes)) {
    error = "a tile is shorter than its header says";
    return std::nullopt;
  }
  HipsTile tile;
  tile.width = width;
  tile.values.resize(count);
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data()) + dataAt;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One loop for each sample type, each sample scaled as a double.
  const auto scaled = [&](auto decode, bool integer) {
    float* out = tile.values.data();
    for (std::size_t i = 0; i < count; ++i, p += sampleBytes) {
      const double stored = decode(p);
      if (integer && blank && static_cast<long long>(stored) == *blank)
        out[i] = nan;
      else
        out[i] = static_cast<float>(bzero + bscale * stored);
    }
  };
  switch (bitpix) {
    case 8:
      scaled([](const std::uint8_t* q) { return static_cast<double>(vv::decodeUnsigned8(q)); },
             true);
      break;
    case 16:
      scaled([](const std::uint8_t* q) { return static_cast<double>(vv::decodeSigned16(q)); },
             true);
      break;
    case 32:
      scaled([](const std::uint8_t* q) { return static_cast<double>(vv::decodeSigned32(q)); },
             true);
      break;
    case -32:
      scaled([](const std::uint8_t* q) { return vv::decodeFloat32(q); }, false);
      break;
    default:
      scaled([](const std::uint8_t* q) { return vv::decodeFloat64(q); }, false);
      break;
  }
  error.clear();
  return tile;
}

std::optional<HipsTile> decodeHipsJpegTile(const std::string& bytes, int width,
                                           std::string& error) {
  tjhandle handle = tjInitDecompress();
  if (!handle) {
    error = "the JPEG decoder could not start";
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int w = 0, h = 0, subsampling = 0, colours = 0;
  std::optional<HipsTile> tile;
  if (tjDecompressHeader3(handle, data, size, &w, &h, &subsampling, &colours) != 0 || w != width ||
      h != width) {
    error =
        "a tile is no " + std::to_string(width) + " x " + std::to_string(width) + " JPEG picture";
  } else {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(width);
    std::vector<unsigned char> rgb(count * 3);
    if (tjDecompress2(handle, data, size, rgb.data(), width, 0, width, TJPF_RGB, 0) != 0) {
      error = std::string("a JPEG tile cannot be decoded (") + tjGetErrorStr2(handle) + ")";
    } else {
      tile.emplace();
      tile->width = width;
      tile->values.resize(count);
      for (int row = 0; row < width; ++row) {
        const unsigned char* in =
            rgb.data() + static_cast<std::size_t>(width - 1 - row) * width * 3;
        float* out = tile->values.data() + static_cast<std::size_t>(row) * width;
        for (int x = 0; x < width; ++x, in += 3)
          out[x] = static_cast<float>(0.299 * in[0] + 0.587 * in[1] + 0.114 * in[2]);
      }
    }
  }
  tjDestroy(handle);
  return tile;
}

}  // namespace getdss
