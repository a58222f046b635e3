// FITS files from fuzz input: the first bytes choose a few header cards
// (BITPIX, NAXIS1/2 kept small, DATAMIN, DATAMAX, BZERO, free-format or odd
// values), the rest is the data part. Written to one temporary file.
//
// A Shape other than small declares a large image: `full` makes the file as
// long as its header says (a sparse tail after the fuzz data, so the work is
// large but the disk use is not), `short` leaves only the fuzz data, and
// `huge` declares rows far beyond anything a small file can hold.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/fits_bytes.h"

namespace vv::fuzz {

using vv::test::card;

enum class Shape { small, full, shortData, huge };

// Writes the file and returns its path ("" when it cannot be written).
inline std::string writeFuzzFits(const std::uint8_t* data, std::size_t size,
                                 Shape shape = Shape::small) {
  auto take = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0; };
  static const int kBitpix[] = {8, 16, 32, -32, -64, 24, 0, 64};
  std::string h;
  const unsigned flags = take(0);
  h += card("SIMPLE", "                   T");
  if (!(flags & 1)) h += card("BITPIX", std::to_string(kBitpix[take(1) % 8]));
  // Axes up to 300 x 300, sometimes 0 or negative; never absurd, so a run stays small.
  int n1 = static_cast<int>(take(2) % 300) - (flags & 2 ? 2 : 0);
  int n2 = static_cast<int>(take(3) % 300) - (flags & 4 ? 2 : 0);
  const int bitpix = kBitpix[take(1) % 8];
  const int sampleBytes = bitpix == 0 || bitpix == 24 ? 1 : (bitpix < 0 ? -bitpix : bitpix) / 8;
  if (shape == Shape::full || shape == Shape::shortData) {
    // Some 9 MB of samples: above what the conversion splits over threads.
    n1 = 1024 + static_cast<int>(take(2) % 97);
    n2 = static_cast<int>((std::uint64_t{9} << 20) /
                          (static_cast<std::uint64_t>(n1) * sampleBytes)) +
         static_cast<int>(take(3) % 13);
  } else if (shape == Shape::huge) {
    n1 = 1 + static_cast<int>(take(2) % 20000);
    n2 = 2147483647 - static_cast<int>(take(3));
  }
  h += card("NAXIS1", std::to_string(n1));
  h += card("NAXIS2", std::to_string(n2));
  if (flags & 8) h += card("DATAMIN", std::to_string(static_cast<int>(take(4) * 257) - 20000));
  if (flags & 16) h += card("DATAMAX", std::to_string(static_cast<int>(take(5) * 257) - 1000));
  if (flags & 32)
    h += card("BZERO", std::to_string(static_cast<int>(take(6) * 8388607u) - 1073741824));
  if (flags & 64) h += card("SWMOD", "'x' / " + std::string(take(7) % 40, '/'));
  // Extra cards of fuzz text (may hold END or a free-format BITPIX).
  std::size_t at = 8;
  const unsigned extra = take(8) % 4;
  for (unsigned k = 0; k < extra && at + 80 <= size; ++k, at += 80)
    h.append(reinterpret_cast<const char*>(data) + at, 80);
  if (!(flags & 128)) h += card("END");
  const std::string body =
      at < size ? std::string(reinterpret_cast<const char*>(data) + at, size - at) : "";
  char path[] = "/tmp/vv-fuzz-fits-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  std::FILE* f = fdopen(fd, "wb");
  std::fwrite(h.data(), 1, h.size(), f);
  if (h.size() % 2880 != 0 && (flags & 128) == 0) {
    const std::string fill(2880 - h.size() % 2880, ' ');
    std::fwrite(fill.data(), 1, fill.size(), f);
  }
  std::fwrite(body.data(), 1, body.size(), f);
  std::fflush(f);
  if (shape == Shape::full && n1 > 0 && n2 > 0) {
    const std::uint64_t header = (h.size() + 2879) / 2880 * 2880;
    const std::uint64_t want = header + static_cast<std::uint64_t>(n1) * n2 * sampleBytes;
    if (static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_END)) < want)
      if (::ftruncate(fd, static_cast<off_t>(want)) != 0) std::fclose(f), f = nullptr;
  }
  if (!f) {
    ::unlink(path);
    return "";
  }
  std::fclose(f);
  return path;
}

}  // namespace vv::fuzz
