// FITS files for tests and benchmarks, built byte by byte: 80-column cards,
// blocks of 2880 bytes, big-endian samples. Nothing here reads a file.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vv::test {

// The text in columns 1.., padded with blanks to 80 columns (cut at 80).
inline std::string card(std::string_view text) {
  std::string c(text.substr(0, 80));
  c.resize(80, ' ');
  return c;
}

// "KEYWORD = value": the keyword padded to 8 columns, "= " in columns 9-10 and
// the value text from column 11 on, as written (quotes and comment included).
inline std::string card(std::string_view keyword, std::string_view value) {
  std::string c(keyword);
  c.resize(8, ' ');
  c += "= ";
  c += value;
  return card(c);
}

// A card in fixed format: a number or logical ends in column 30; a quoted
// text starts in column 11.
inline std::string fixedCard(const std::string& keyword, const std::string& value) {
  if (!value.empty() && value.front() == '\'') return card(keyword, value);
  std::string v = value.size() < 20 ? std::string(20 - value.size(), ' ') + value : value;
  return card(keyword, v);
}

inline std::string fixedCard(const std::string& keyword, long long value) {
  return fixedCard(keyword, std::to_string(value));
}

// The cards one after the other, without padding.
inline std::string cards(const std::vector<std::string>& list) {
  std::string bytes;
  for (const std::string& c : list) bytes += c;
  return bytes;
}

// bytes followed by fill up to the next multiple of 2880.
inline std::string padToBlock(std::string bytes, char fill = ' ') {
  if (const std::size_t rest = bytes.size() % 2880; rest != 0) bytes.append(2880 - rest, fill);
  return bytes;
}

// A header of the given cards, END and blanks to the block end.
inline std::string header(const std::vector<std::string>& list) {
  return padToBlock(cards(list) + card("END"));
}

// One sample of a BITPIX, big-endian, at out (|bitpix| / 8 bytes). Integer
// types take the value truncated towards zero and wrapped like the type, so
// a caller that wants rounding rounds first.
inline void putSample(int bitpix, double v, unsigned char* out) {
  std::uint64_t bits = 0;
  const auto whole = bitpix > 0 ? static_cast<std::int64_t>(v) : 0;
  if (bitpix == 8) bits = static_cast<std::uint8_t>(whole);
  if (bitpix == 16) bits = static_cast<std::uint16_t>(whole);
  if (bitpix == 32) bits = static_cast<std::uint32_t>(whole);
  if (bitpix == -32) {
    const float f = static_cast<float>(v);
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    bits = b;
  }
  if (bitpix == -64) std::memcpy(&bits, &v, 8);
  const int bytes = std::abs(bitpix) / 8;
  for (int i = 0; i < bytes; ++i)
    out[i] = static_cast<unsigned char>(bits >> (8 * (bytes - 1 - i)));
}

// The big-endian bytes of samples of one BITPIX.
inline std::string samples(int bitpix, const std::vector<double>& values) {
  const std::size_t width = static_cast<std::size_t>(std::abs(bitpix) / 8);
  std::string out(values.size() * width, '\0');
  for (std::size_t i = 0; i < values.size(); ++i)
    putSample(bitpix, values[i], reinterpret_cast<unsigned char*>(out.data()) + i * width);
  return out;
}

// A 2-axis image header with the given extra cards (after NAXIS2).
inline std::string imageHeader(int bitpix, long long naxis1, long long naxis2,
                               const std::vector<std::string>& extra = {}) {
  std::vector<std::string> list = {fixedCard("SIMPLE", "T"), fixedCard("BITPIX", bitpix),
                                   fixedCard("NAXIS", 2), fixedCard("NAXIS1", naxis1),
                                   fixedCard("NAXIS2", naxis2)};
  list.insert(list.end(), extra.begin(), extra.end());
  return header(list);
}

// A whole file: header, the samples given row by row (FITS row 0, the bottom
// one, first; fewer than the axes ask for make a short file), the data padded
// with zeros to the block end.
inline std::string imageFile(int bitpix, int naxis1, int naxis2, const std::vector<double>& values,
                             const std::vector<std::string>& extra = {}) {
  return imageHeader(bitpix, naxis1, naxis2, extra) + padToBlock(samples(bitpix, values), '\0');
}

}  // namespace vv::test
