// Writes a synthetic star field as a FITS image: a noisy sky with stars of
// many brightnesses, DATAMIN/DATAMAX over the sample range, and a rotated
// linear solution so the north arrow leans.
//   fits_star_field OUT WIDTH HEIGHT [BITPIX]   (BITPIX 8, 16, 32, -32 or -64; default 16)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/fits_bytes.h"

namespace {

using vv::test::fixedCard;

std::uint64_t next(std::uint64_t& s) {  // splitmix64
  std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
double uniform(std::uint64_t& s) { return (next(s) >> 11) * 0x1.0p-53; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: fits_star_field OUT WIDTH HEIGHT [BITPIX]\n", stderr);
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  const int bitpix = argc > 4 ? std::atoi(argv[4]) : 16;
  const int bytes = std::abs(bitpix) / 8;
  if (width < 1 || height < 1 ||
      (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != -32 && bitpix != -64)) {
    std::fputs("fits_star_field: bad size or BITPIX\n", stderr);
    return 2;
  }
  const double sky = bitpix == 8 ? 30 : 3000, noise = bitpix == 8 ? 3 : 40;
  const double top = bitpix == 8 ? 255 : 30000;

  // The picture in doubles, row 0 first: sky, then stars added.
  std::vector<float> image(static_cast<std::size_t>(width) * height);
  std::uint64_t seed = 12345;
  for (float& v : image) v = static_cast<float>(sky + noise * (uniform(seed) + uniform(seed) - 1));
  const long stars = static_cast<long>(width) * height / 400;
  for (long k = 0; k < stars; ++k) {
    const double cx = uniform(seed) * width, cy = uniform(seed) * height;
    const double peak = (top - sky) * std::pow(uniform(seed), 6.0);
    const double sigma = 0.8 + 2.5 * peak / (top - sky);
    const int r = static_cast<int>(std::ceil(3 * sigma));
    for (int y = static_cast<int>(cy) - r; y <= static_cast<int>(cy) + r; ++y)
      for (int x = static_cast<int>(cx) - r; x <= static_cast<int>(cx) + r; ++x) {
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        float& v = image[static_cast<std::size_t>(y) * width + x];
        v = static_cast<float>(std::fmin(top, v + peak * std::exp(-d2 / (2 * sigma * sigma))));
      }
  }

  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::string header = fixedCard("SIMPLE", "T") + fixedCard("BITPIX", std::to_string(bitpix)) +
                       fixedCard("NAXIS", "2") + fixedCard("NAXIS1", std::to_string(width)) +
                       fixedCard("NAXIS2", std::to_string(height)) +
                       fixedCard("DATAMIN", std::to_string(static_cast<int>(sky - 2 * noise))) +
                       fixedCard("DATAMAX", std::to_string(static_cast<int>(top))) +
                       fixedCard("CDELT1", "-0.000472") + fixedCard("CDELT2", "0.000472") +
                       fixedCard("CROTA2", "25.0");
  header += "END";
  header.resize((header.size() + 2879) / 2880 * 2880, ' ');
  std::fwrite(header.data(), 1, header.size(), f);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * bytes);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double v = image[static_cast<std::size_t>(y) * width + x];
      // Integer samples are rounded to the nearest level.
      vv::test::putSample(bitpix, bitpix > 0 ? std::round(v) : v,
                          &row[static_cast<std::size_t>(x) * bytes]);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  const long long data = static_cast<long long>(width) * height * bytes;
  const std::vector<char> fill((2880 - data % 2880) % 2880, 0);
  std::fwrite(fill.data(), 1, fill.size(), f);
  return std::fclose(f) == 0 ? 0 : 1;
}
