#include "fits/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fits/atomic_file.h"

namespace vv {

namespace {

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

// Collects the zlib stream into IDAT chunks of up to 1 MiB each; with a
// sequence counter, into fdAT chunks (an animation's later frames), each
// opening with its sequence number.
class IdatWriter {
 public:
  explicit IdatWriter(AtomicFile& file, std::uint32_t* sequence = nullptr)
      : file_(file), sequence_(sequence) {
    chunk_.reserve(kChunk);
    start();
  }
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
    if (chunk_.size() <= head()) return;
    writeChunk(file_, sequence_ ? "fdAT" : "IDAT", chunk_.data(),
               static_cast<std::uint32_t>(chunk_.size()));
    start();
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  std::size_t head() const { return sequence_ ? 4 : 0; }
  void start() {
    chunk_.clear();
    if (!sequence_) return;
    chunk_.resize(4);
    putBig32(chunk_.data(), (*sequence_)++);
  }
  AtomicFile& file_;
  std::uint32_t* sequence_;
  std::vector<unsigned char> chunk_;
};

// Scanline bytes through zlib's deflate into the IDAT chunks.
class Deflate {
 public:
  explicit Deflate(IdatWriter& out) : out_(out) {
    ok_ = deflateInit(&z_, Z_DEFAULT_COMPRESSION) == Z_OK;
  }
  ~Deflate() {
    if (ok_) deflateEnd(&z_);
  }
  Deflate(const Deflate&) = delete;
  Deflate& operator=(const Deflate&) = delete;
  bool put(const unsigned char* p, std::size_t n) { return run(p, n, Z_NO_FLUSH); }
  bool finish() { return run(nullptr, 0, Z_FINISH); }

 private:
  bool run(const unsigned char* p, std::size_t n, int flush) {
    if (!ok_) return false;
    z_.next_in = const_cast<unsigned char*>(p);
    z_.avail_in = static_cast<uInt>(n);  // a scanline is far below 4 GiB
    for (;;) {
      z_.next_out = buffer_;
      z_.avail_out = sizeof buffer_;
      const int r = deflate(&z_, flush);
      out_.put(buffer_, sizeof buffer_ - z_.avail_out);
      if (r == Z_STREAM_END) return true;
      if (r != Z_OK && r != Z_BUF_ERROR) return ok_ = false;
      if (flush == Z_NO_FLUSH && z_.avail_in == 0 && z_.avail_out != 0) return true;
    }
  }
  IdatWriter& out_;
  z_stream z_{};
  bool ok_ = false;
  unsigned char buffer_[1 << 16];
};

// The frame's scanlines, RGB and unfiltered, deflated into IDAT chunks (or
// fdAT chunks numbered from *sequence on).
void writeFrameData(AtomicFile& file, const Raster& raster, std::uint32_t* sequence) {
  IdatWriter idat(file, sequence);
  Deflate deflate(idat);
  std::vector<unsigned char> line(1 + 3 * static_cast<std::size_t>(raster.width()));
  line[0] = 0;  // filter: none
  bool deflated = true;
  for (int y = 0; y < raster.height() && file.ok() && deflated; ++y) {
    unsigned char* rgb = line.data() + 1;
    raster.bgrRow(y, rgb);  // grey: red, green, blue in the same order
    if (raster.colour())
      for (std::size_t x = 0; x < static_cast<std::size_t>(raster.width()); ++x)
        std::swap(rgb[3 * x], rgb[3 * x + 2]);
    deflated = deflate.put(line.data(), line.size());
  }
  deflated = deflated && deflate.finish();
  if (!deflated) file.fail(ENOMEM);  // zlib fails only for want of memory
  idat.flush();
}

void writeHeader(AtomicFile& file, int width, int height) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  file.write(signature, 8);
  unsigned char ihdr[13] = {};
  putBig32(ihdr, static_cast<std::uint32_t>(width));
  putBig32(ihdr + 4, static_cast<std::uint32_t>(height));
  ihdr[8] = 8;  // bits per channel
  ihdr[9] = 2;  // RGB
  writeChunk(file, "IHDR", ihdr, sizeof ihdr);
}

}  // namespace

Result writeAnimatedPng(const std::vector<const Raster*>& frames, int delayMs,
                        const std::string& path) {
  if (frames.empty() || frames[0]->empty()) return Result::failed(EINVAL, "the picture is empty");
  const int width = frames[0]->width(), height = frames[0]->height();
  for (const Raster* f : frames)
    if (f->width() != width || f->height() != height)
      return Result::failed(EINVAL, "the frames differ in size");
  AtomicFile file(path);
  writeHeader(file, width, height);
  unsigned char actl[8];
  putBig32(actl, static_cast<std::uint32_t>(frames.size()));
  putBig32(actl + 4, 0);  // repeated without end
  writeChunk(file, "acTL", actl, sizeof actl);
  std::uint32_t sequence = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    unsigned char fctl[26] = {};
    putBig32(fctl, sequence++);
    putBig32(fctl + 4, static_cast<std::uint32_t>(width));
    putBig32(fctl + 8, static_cast<std::uint32_t>(height));
    // x and y offsets 0; the delay in milliseconds (numerator / 1000).
    const std::uint32_t delay = static_cast<std::uint32_t>(std::clamp(delayMs, 0, 65535));
    fctl[20] = static_cast<unsigned char>(delay >> 8);
    fctl[21] = static_cast<unsigned char>(delay);
    fctl[22] = 1000 >> 8;
    fctl[23] = 1000 & 0xff;
    fctl[24] = 0;  // dispose: none (every frame covers the picture)
    fctl[25] = 0;  // blend: source
    writeChunk(file, "fcTL", fctl, sizeof fctl);
    // The first frame is the default image (IDAT) too.
    writeFrameData(file, *frames[k], k == 0 ? nullptr : &sequence);
  }
  writeChunk(file, "IEND", nullptr, 0);
  if (!file.commit()) return Result::failed(file.errorCode(), file.error());
  return Result::done();
}

std::uint32_t crc32Update(std::uint32_t crc, const unsigned char* data, std::size_t n) {
  // zlib reads a null buffer as a request for the initial value.
  return n == 0 ? crc : static_cast<std::uint32_t>(crc32_z(crc, data, n));
}

std::uint32_t adler32Update(std::uint32_t adler, const unsigned char* data, std::size_t n) {
  return n == 0 ? adler : static_cast<std::uint32_t>(adler32_z(adler, data, n));
}

Result writePng(const Raster& raster, const std::string& path) {
  if (raster.empty()) return Result::failed(EINVAL, "the picture is empty");
  AtomicFile file(path);
  writeHeader(file, raster.width(), raster.height());

  writeFrameData(file, raster, nullptr);
  writeChunk(file, "IEND", nullptr, 0);
  if (!file.commit()) return Result::failed(file.errorCode(), file.error());
  return Result::done();
}

}  // namespace vv
