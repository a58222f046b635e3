#include "cut_file.h"

#include <algorithm>
#include <cctype>

#include "fits_text.h"

namespace getdss {
namespace {

constexpr std::size_t kCard = 80;
constexpr std::size_t kBlock = 2880;

std::string boolCard(const char* key, const char* comment) {
  std::string c = key;
  c.resize(8, ' ');
  c += "=                    T / ";
  c += comment;
  c.resize(kCard, ' ');
  return c;
}

std::string commentCard(const char* text) {
  std::string c = std::string("COMMENT   ") + text;
  c.resize(kCard, ' ');
  return c;
}

bool keywordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

CutFile::CutFile(const std::string& target, long n1, long n2, bool signedSamples)
    : file_(target), n1_(n1), n2_(n2), signed_(signedSamples) {
  cards_ = {
      boolCard("SIMPLE", "file does conform to FITS standard"),
      integerCard("BITPIX", 16, "number of bits per data pixel"),
      integerCard("NAXIS", 2, "number of data axes"),
      integerCard("NAXIS1", n1, "length of data axis 1"),
      integerCard("NAXIS2", n2, "length of data axis 2"),
      boolCard("EXTEND", "FITS dataset may contain extensions"),
      commentCard("FITS (Flexible Image Transport System) format is defined in 'Astronomy"),
      commentCard("and Astrophysics', volume 376, page 359; bibcode: 2001A&A...376..359H"),
  };
  if (!signed_) {
    cards_.push_back(integerCard("BZERO", 32768, "offset data range to that of unsigned short"));
    cards_.push_back(integerCard("BSCALE", 1, "default scaling factor"));
  }
}

bool CutFile::card(const std::string& text) {
  if (headerAt_ >= 0 || !ok()) return false;
  std::string c = text.substr(0, kCard);
  for (char& ch : c)
    if (ch < ' ' || ch > '~') ch = ' ';
  c.resize(kCard, ' ');
  const std::string_view head(c.data(), 8);
  const bool commentary = head == "COMMENT " || head == "HISTORY " || head == "        " ||
                          head == "CONTINUE" || c.compare(0, 8, "comment ") == 0 ||
                          c.compare(0, 8, "history ") == 0;
  std::size_t keyLength = commentary ? 8 : std::min(c.find('='), std::size_t{8});
  if (keyLength == std::string::npos) keyLength = 8;
  for (std::size_t i = 0; i < keyLength; ++i)
    c[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c[i])));
  // The name, then spaces only.
  std::size_t i = 0;
  while (i < 8 && keywordChar(c[i])) ++i;
  for (; i < 8; ++i)
    if (c[i] != ' ') return false;
  cards_.push_back(std::move(c));
  return true;
}

bool CutFile::modifyCard(const std::string& key, const std::string& text) {
  std::string name = key;
  name.resize(8, ' ');
  for (std::string& c : cards_) {
    if (c.compare(0, 8, name) != 0) continue;
    c = text.substr(0, kCard);
    c.resize(kCard, ' ');
    return true;
  }
  return false;
}

bool CutFile::startData() {
  const std::size_t bytes = (cards_.size() + 1) * kCard;
  headerBytes_ = (bytes + kBlock - 1) / kBlock * kBlock;
  headerAt_ = file_.reserve(headerBytes_);
  return headerAt_ >= 0;
}

bool CutFile::row(const std::uint16_t* samples) {
  if (headerAt_ < 0 && !startData()) return false;
  if (rows_ >= n2_) return false;
  // Big-endian; an unsigned sample v is stored as the signed v - 32768.
  const std::uint16_t flip = signed_ ? 0 : 0x8000;
  constexpr std::size_t kChunk = vv::AtomicFile::kBufferSize / 2;
  for (long done = 0; done < n1_;) {
    const std::size_t take = std::min<std::size_t>(kChunk, static_cast<std::size_t>(n1_ - done));
    unsigned char* out = file_.append(2 * take);
    if (!out) return false;
    for (std::size_t i = 0; i < take; ++i) {
      const std::uint16_t v = samples[done + static_cast<long>(i)] ^ flip;
      out[2 * i] = static_cast<unsigned char>(v >> 8);
      out[2 * i + 1] = static_cast<unsigned char>(v & 0xff);
    }
    done += static_cast<long>(take);
  }
  ++rows_;
  return true;
}

bool CutFile::commit() {
  if (headerAt_ < 0 && !startData()) return false;
  if (rows_ != n2_) return false;
  const std::uint64_t dataBytes =
      2ull * static_cast<std::uint64_t>(n1_) * static_cast<std::uint64_t>(n2_);
  if (dataBytes % kBlock != 0) file_.writeZeros(kBlock - dataBytes % kBlock);
  std::string header;
  header.reserve(headerBytes_);
  for (const std::string& c : cards_) header += c;
  header += "END";
  header.resize(headerBytes_, ' ');
  return file_.writeAt(headerAt_, header.data(), header.size()) && file_.commit();
}

}  // namespace getdss
