// A large 16-bit FITS image for the window benchmarks, written row by row:
// side x side samples of noise about 1000 and, with stars, one in about 4096
// at 30000.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fits_bytes.h"

namespace vv::bench {

// The file at path; false (and no file) when it cannot be written whole, a
// full disk for instance.
inline bool writeNoiseImage(const std::string& path, int side, std::uint32_t seed, bool stars) {
  using vv::test::fixedCard;
  std::string header = fixedCard("SIMPLE", "T") + fixedCard("BITPIX", 16) + fixedCard("NAXIS", 2) +
                       fixedCard("NAXIS1", side) + fixedCard("NAXIS2", side) + "END";
  header.resize(2880, ' ');
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  std::vector<unsigned char> row(static_cast<std::size_t>(side) * 2);
  for (int y = 0; ok && y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const bool star = stars && (seed >> 28) == 0 && (seed & 0xff) == 0;
      vv::test::putSample(16, star ? 30000 : 1000 + (seed >> 26),
                          &row[static_cast<std::size_t>(x) * 2]);
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace vv::bench
