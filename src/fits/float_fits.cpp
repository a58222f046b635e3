#include "fits/float_fits.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fits/atomic_file.h"

namespace vv {
namespace {

constexpr std::size_t kCard = 80, kBlock = 2880;

bool keywordIs(const char* card, const char* keyword) {
  const std::size_t n = std::strlen(keyword);
  if (std::strncmp(card, keyword, n) != 0) return false;
  for (std::size_t c = n; c < 8; ++c)
    if (card[c] != ' ') return false;
  return true;
}

bool startsWith(const char* card, const char* prefix) {
  return std::strncmp(card, prefix, std::strlen(prefix)) == 0;
}

bool digitAt(const char* card, int column) { return card[column] >= '0' && card[column] <= '9'; }

bool describesGrid(const char* card) {
  if (card[8] != '=') return false;
  static const char* const prefixes[] = {
      "CTYPE",   "CRPIX",    "CRVAL",    "CDELT",   "CROTA",    "CUNIT",   "LONPOLE",
      "LATPOLE", "RADESYS",  "RADECSYS", "EQUINOX", "EPOCH",    "WCSAXES", "A_",
      "B_",      "AP_",      "BP_",      "AMDX",    "AMDY",     "PLTRA",   "PLTDEC",
      "PPO",     "XPIXELSZ", "YPIXELSZ", "CNPIX",   "PLTSCALE", "SUBSAMP"};
  for (const char* p : prefixes)
    if (startsWith(card, p)) return true;
  for (const char* p : {"CD", "PC", "PV", "PS"})
    if (startsWith(card, p) && digitAt(card, 2)) return true;
  return false;
}

std::string padded(std::string card) {
  card.resize(kCard, ' ');
  return card;
}

}  // namespace

std::vector<std::string> gridCardsOf(const std::string& cards) {
  std::vector<std::string> kept;
  for (std::size_t at = 0; at + kCard <= cards.size(); at += kCard) {
    const char* card = cards.data() + at;
    if (keywordIs(card, "END")) break;
    if (describesGrid(card)) kept.emplace_back(card, kCard);
  }
  return kept;
}

std::string numberCard(const char* keyword, double value) {
  char text[81];
  std::snprintf(text, sizeof text, "%-8.8s= %20.17G", keyword, value);
  return padded(text);
}

std::string textCard(const char* keyword, const std::string& value) {
  std::string quoted;
  for (char c : value) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  if (quoted.size() < 8) quoted.resize(8, ' ');
  char text[81];
  std::snprintf(text, sizeof text, "%-8.8s= '%.67s'", keyword, quoted.c_str());
  return padded(text);
}

Result writeFloatFits(const std::string& path, int width, int height, std::span<const float> values,
                      const std::vector<std::string>& cards) {
  std::string header = padded("SIMPLE  =                    T");
  header += padded("BITPIX  =                  -32");
  header += padded("NAXIS   =                    2");
  header += numberCard("NAXIS1", width);
  header += numberCard("NAXIS2", height);
  for (const std::string& c : cards) header += padded(c);
  header += padded("END");
  header.resize((header.size() + kBlock - 1) / kBlock * kBlock, ' ');

  AtomicFile out(path);
  out.write(header.data(), header.size());
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::size_t done = 0;
  while (out.ok() && done < n) {
    const std::size_t chunk = std::min<std::size_t>(n - done, AtomicFile::kBufferSize / 4);
    unsigned char* dst = out.append(chunk * 4);
    if (!dst) break;
    for (std::size_t i = 0; i < chunk; ++i) {
      std::uint32_t bits = std::bit_cast<std::uint32_t>(values[done + i]);
      if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap32(bits);
      std::memcpy(dst + 4 * i, &bits, 4);
    }
    done += chunk;
  }
  const std::size_t dataBytes = n * 4;
  out.writeZeros((kBlock - dataBytes % kBlock) % kBlock);
  if (!out.commit()) return Result::failed(out.errorCode(), out.error());
  return Result::done();
}

}  // namespace vv
