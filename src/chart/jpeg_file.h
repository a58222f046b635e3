// A picture as a baseline JPEG (libjpeg-turbo) no larger than a given number
// of bytes: the highest quality that fits. No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fits/result.h"

namespace vv {

struct JpegEncoded {
  std::vector<unsigned char> bytes;  // empty when nothing fitted or encoding failed
  int quality = 0;                   // 1..100 of the bytes chosen
  std::string error;                 // why there are no bytes; "" otherwise
};

inline constexpr int kJpegLowestQuality = 5;

// Encodes pixels (rows of width x 4 bytes, blue, green, red, unused; stride
// bytes apart) with 4:2:0 chroma subsampling at the highest quality in
// kJpegLowestQuality..95 whose file has at most maxBytes bytes (0: no limit,
// quality 95). The size falls with the quality, so a search by halves finds
// it in at most 7 encodings. When even the lowest quality gives more bytes,
// error says so with that size: "even JPEG quality 5 takes 1234567 bytes,
// more than the limit of 1000000".
JpegEncoded jpegWithin(const std::uint8_t* bgrx, int width, int height, std::size_t stride,
                       std::size_t maxBytes);

// Writes bytes to path atomically (fits/atomic_file.h); a failure's message
// is the reason.
Result writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace vv
