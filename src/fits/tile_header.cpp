#include "fits/tile_header.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fits/header_scan.h"

namespace vv {

namespace {

constexpr std::size_t kCard = 80;

// The card of keyword (columns 1-8, blank-padded) before END, or nullptr.
const char* findCard(const unsigned char* header, std::size_t n, const char* keyword) {
  char key[8];
  std::memset(key, ' ', 8);
  std::memcpy(key, keyword, std::strlen(keyword));
  for (std::size_t at = 0; at + kCard <= n; at += kCard) {
    const char* card = reinterpret_cast<const char*>(header) + at;
    if (std::memcmp(card, "END     ", 8) == 0) break;
    if (std::memcmp(card, key, 8) == 0 && card[8] == '=') return card;
  }
  return nullptr;
}

// The whole number of a card, when it has one in range.
bool wholeNumber(const unsigned char* header, std::size_t n, const char* keyword, double low,
                 double high, double& value) {
  const char* card = findCard(header, n, keyword);
  if (card == nullptr) return false;
  value = ReadCardNumber(card);
  return std::isfinite(value) && value == std::floor(value) && value >= low && value <= high;
}

std::string trimmedText(const unsigned char* header, std::size_t n, const char* keyword) {
  const char* card = findCard(header, n, keyword);
  if (card == nullptr) return {};
  std::string text = ReadCardText(card);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::uint64_t bigEndian(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int k = 0; k < bytes; ++k) v = (v << 8) | p[k];
  return v;
}

}  // namespace

const char* tileCompressionRefusal(const unsigned char* header, std::size_t headerBytes,
                                   const unsigned char* data, std::size_t dataBytes) {
  double zbitpix = 0, zaxes = 0, rowBytes = 0, rows = 0, pcount = 0;
  if (!wholeNumber(header, headerBytes, "ZBITPIX", -64, 64, zbitpix) ||
      (zbitpix != 8 && zbitpix != 16 && zbitpix != 32 && zbitpix != 64 && zbitpix != -32 &&
       zbitpix != -64))
    return "ZBITPIX";
  if (!wholeNumber(header, headerBytes, "ZNAXIS", 1, 999, zaxes)) return "ZNAXIS";
  double tiles = 1, tilePixels = 1;
  for (int k = 1; k <= static_cast<int>(zaxes); ++k) {
    const std::string n = std::to_string(k);
    double axis = 0, tile = 0;
    if (!wholeNumber(header, headerBytes, ("ZNAXIS" + n).c_str(), 1, 1e15, axis)) return "ZNAXISn";
    if (findCard(header, headerBytes, ("ZTILE" + n).c_str()) == nullptr)
      tile = k == 1 ? axis : 1;
    else if (!wholeNumber(header, headerBytes, ("ZTILE" + n).c_str(), 1, 1e15, tile))
      return "ZTILEn";
    tiles *= std::ceil(axis / tile);
    tilePixels *= tile;
  }
  if (tilePixels > 2147483647.0) return "ZTILEn";
  const std::string method = trimmedText(header, headerBytes, "ZCMPTYPE");
  if (method != "RICE_1" && method != "RICE_ONE" && method != "GZIP_1" && method != "GZIP_2" &&
      method != "PLIO_1" && method != "HCOMPRESS_1" && method != "NOCOMPRESS")
    return "ZCMPTYPE";
  if (!wholeNumber(header, headerBytes, "NAXIS1", 1, 1e9, rowBytes) ||
      !wholeNumber(header, headerBytes, "NAXIS2", 0, 1e15, rows) || rows != tiles)
    return "NAXIS2";
  if (findCard(header, headerBytes, "PCOUNT") != nullptr &&
      !wholeNumber(header, headerBytes, "PCOUNT", 0, 1e18, pcount))
    return "PCOUNT";
  const double table = rowBytes * rows;
  if (table + pcount > static_cast<double>(dataBytes)) return "data";
  // The descriptors of the compressed tiles, when they are the first column.
  if (trimmedText(header, headerBytes, "TTYPE1") != "COMPRESSED_DATA") return nullptr;
  const std::string form = trimmedText(header, headerBytes, "TFORM1");
  std::size_t at = 0;
  while (at < form.size() && form[at] >= '0' && form[at] <= '9') ++at;
  if (at + 1 >= form.size() || (form.substr(0, at) != "" && form.substr(0, at) != "1"))
    return "TFORM1";
  const char kind = form[at], element = form[at + 1];
  if (kind != 'P' && kind != 'Q') return "TFORM1";
  const int half = kind == 'P' ? 4 : 8;
  if (rowBytes < 2 * half) return "TFORM1";
  const double elementBytes = element == 'B'   ? 1
                              : element == 'I' ? 2
                              : element == 'J' ? 4
                              : element == 'K' ? 8
                                               : 0;
  if (elementBytes == 0) return "TFORM1";
  double heapStart = table;
  if (findCard(header, headerBytes, "THEAP") != nullptr &&
      !wholeNumber(header, headerBytes, "THEAP", table, table + pcount, heapStart))
    return "THEAP";
  const double heapBytes = table + pcount - heapStart;
  const auto row = static_cast<std::size_t>(rowBytes);
  for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r) {
    const unsigned char* d = data + r * row;
    const double count = static_cast<double>(bigEndian(d, half));
    const double offset = static_cast<double>(bigEndian(d + half, half));
    if (offset + count * elementBytes > heapBytes) return "descriptor";
  }
  return nullptr;
}

}  // namespace vv
