#include "fits/png.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fits/atomic_file.h"

namespace vv {

namespace {

std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

void putBig32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

void writeChunk(AtomicFile& file, const char* type, const unsigned char* data, std::uint32_t n) {
  unsigned char head[8];
  putBig32(head, n);
  std::memcpy(head + 4, type, 4);
  std::uint32_t crc = crc32Update(crc32Update(0, head + 4, 4), data, n);
  unsigned char tail[4];
  putBig32(tail, crc);
  file.write(head, 8);
  file.write(data, n);
  file.write(tail, 4);
}

// Collects the zlib stream into IDAT chunks of up to 1 MiB each.
class IdatWriter {
 public:
  explicit IdatWriter(AtomicFile& file) : file_(file) { chunk_.reserve(kChunk); }
  void put(const unsigned char* p, std::size_t n) {
    while (n > 0) {
      const std::size_t take = std::min(n, kChunk - chunk_.size());
      chunk_.insert(chunk_.end(), p, p + take);
      p += take;
      n -= take;
      if (chunk_.size() == kChunk) flush();
    }
  }
  void flush() {
    if (chunk_.empty()) return;
    writeChunk(file_, "IDAT", chunk_.data(), static_cast<std::uint32_t>(chunk_.size()));
    chunk_.clear();
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  AtomicFile& file_;
  std::vector<unsigned char> chunk_;
};

// Raw scanline bytes into stored deflate blocks of at most 65535 bytes.
class StoredDeflate {
 public:
  explicit StoredDeflate(IdatWriter& out) : out_(out) { block_.reserve(kBlock); }
  void put(const unsigned char* p, std::size_t n) {
    adler_ = adler32Update(adler_, p, n);
    while (n > 0) {
      const std::size_t take = std::min(n, kBlock - block_.size());
      block_.insert(block_.end(), p, p + take);
      p += take;
      n -= take;
      if (block_.size() == kBlock) emit(false);
    }
  }
  void finish() {
    emit(true);
    unsigned char a[4];
    putBig32(a, adler_);
    out_.put(a, 4);
  }

 private:
  void emit(bool last) {
    const auto len = static_cast<std::uint16_t>(block_.size());
    const unsigned char head[5] = {static_cast<unsigned char>(last ? 1 : 0),
                                   static_cast<unsigned char>(len & 0xFF),
                                   static_cast<unsigned char>(len >> 8),
                                   static_cast<unsigned char>(~len & 0xFF),
                                   static_cast<unsigned char>((~len >> 8) & 0xFF)};
    out_.put(head, 5);
    out_.put(block_.data(), block_.size());
    block_.clear();
  }
  static constexpr std::size_t kBlock = 65535;
  IdatWriter& out_;
  std::vector<unsigned char> block_;
  std::uint32_t adler_ = 1;
};

}  // namespace

std::uint32_t crc32Update(std::uint32_t crc, const unsigned char* data, std::size_t n) {
  static const std::array<std::uint32_t, 256> table = makeCrcTable();
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32Update(std::uint32_t adler, const unsigned char* data, std::size_t n) {
  std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (n > 0) {
    // 5552 bytes keep b below 2^32 before the reduction.
    const std::size_t take = n < 5552 ? n : 5552;
    for (std::size_t i = 0; i < take; ++i) {
      a += data[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
    data += take;
    n -= take;
  }
  return (b << 16) | a;
}

Result writePng(const Raster& raster, const std::string& path) {
  if (raster.empty()) return Result::failed(EINVAL, "the picture is empty");
  AtomicFile file(path);
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  file.write(signature, 8);
  unsigned char ihdr[13] = {};
  putBig32(ihdr, static_cast<std::uint32_t>(raster.width()));
  putBig32(ihdr + 4, static_cast<std::uint32_t>(raster.height()));
  ihdr[8] = 8;  // bits per channel
  ihdr[9] = 2;  // RGB
  writeChunk(file, "IHDR", ihdr, sizeof ihdr);

  IdatWriter idat(file);
  const unsigned char zlibHeader[2] = {0x78, 0x01};  // deflate, 32 KiB window, check bits
  idat.put(zlibHeader, 2);
  StoredDeflate deflate(idat);
  std::vector<unsigned char> line(1 + 3 * static_cast<std::size_t>(raster.width()));
  line[0] = 0;  // filter: none
  for (int y = 0; y < raster.height() && file.ok(); ++y) {
    const std::uint8_t* src = raster.row(y);
    for (int x = 0; x < raster.width(); ++x) {  // blue, green, red -> red, green, blue
      line[1 + 3 * x] = src[3 * x + 2];
      line[2 + 3 * x] = src[3 * x + 1];
      line[3 + 3 * x] = src[3 * x];
    }
    deflate.put(line.data(), line.size());
  }
  deflate.finish();
  idat.flush();
  writeChunk(file, "IEND", nullptr, 0);
  if (!file.commit()) return Result::failed(file.errorCode(), file.error());
  return Result::done();
}

}  // namespace vv
