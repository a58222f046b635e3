#include "fits/bmp.h"

#include <cerrno>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fits/png.h"

#include <zlib.h>

#include "support/fits_bytes.h"
#include "support/temp_dir.h"

namespace vv {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t le32(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint32_t be32(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

// 3 x 2: top row grey levels 255, 128, 0; bottom row 10, 20, 30.
Raster sample() {
  Raster r(3, 2);
  r.setPixel(0, 0, 255);
  r.setPixel(1, 0, 128);
  r.setPixel(2, 0, 0);
  for (int x = 0; x < 3; ++x) r.setPixel(x, 1, static_cast<std::uint8_t>(10 * (x + 1)));
  return r;
}

TEST(WriteBmp, HeaderAndBottomUpPaddedRows) {
  test::TempDir dir;
  const std::string path = (dir.path() / "x.bmp").string();
  ASSERT_TRUE(writeBmp(sample(), path).ok());
  const std::string b = readAll(path);
  ASSERT_EQ(b.size(), 54u + 2 * 12);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(le32(b, 2), b.size());
  EXPECT_EQ(le32(b, 10), 54u);
  EXPECT_EQ(le32(b, 14), 40u);
  EXPECT_EQ(le32(b, 18), 3u);
  EXPECT_EQ(le32(b, 22), 2u) << "positive height: bottom-up";
  EXPECT_EQ(le32(b, 26), 1u | 24u << 16) << "planes and bits per pixel";
  EXPECT_EQ(le32(b, 30), 0u) << "BI_RGB";
  EXPECT_EQ(le32(b, 34), 24u);
  EXPECT_EQ(le32(b, 38), 3780u);
  EXPECT_EQ(le32(b, 42), 3780u);
  // First the bottom row, then the top row, each padded with 3 zero bytes.
  EXPECT_EQ(b.substr(54, 12), std::string("\x0a\x0a\x0a\x14\x14\x14\x1e\x1e\x1e\0\0\0", 12));
  EXPECT_EQ(b.substr(66, 12), std::string("\xff\xff\xff\x80\x80\x80\0\0\0\0\0\0", 12));
}

// Every padding (0 to 3 bytes), rows wider than the file's write buffer, and
// more rows than one block of the writer holds.
TEST(WriteBmp, RowsOfEveryWidthCarryTheGreyLevels) {
  test::TempDir dir;
  for (const int width : {1, 2, 3, 4, 22000, 400000}) {
    const int height = width == 400000 ? 2 : width == 1 ? 400000 : 3;
    Raster r(width, height);
    auto colour = [](int x, int y) { return std::uint8_t((x * 7 + y * 31) & 0xFF); };
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) r.setPixel(x, y, colour(x, y));
    const std::string path = (dir.path() / ("w" + std::to_string(width) + ".bmp")).string();
    ASSERT_TRUE(writeBmp(r, path).ok()) << width;
    const std::string b = readAll(path);
    const std::size_t rowBytes = (3 * std::size_t(width) + 3) / 4 * 4;
    ASSERT_EQ(b.size(), 54 + rowBytes * height) << width;
    std::size_t wrong = 0;
    for (int row = 0; row < height; ++row) {
      const int y = height - 1 - row;  // bottom-up
      for (std::size_t i = 0; i < rowBytes; ++i) {
        const int x = static_cast<int>(i / 3);
        const std::uint8_t want = x < width ? colour(x, y) : 0;
        wrong += std::uint8_t(b[54 + row * rowBytes + i]) != want;
      }
    }
    EXPECT_EQ(wrong, 0u) << width;
  }
}

TEST(WriteBmp, FailuresLeaveTheTargetAlone) {
  test::TempDir dir;
  const std::string path = dir.write("old.bmp", "old");
  const Result empty = writeBmp(Raster(), path);
  EXPECT_EQ(empty.code, EINVAL);
  EXPECT_EQ(empty.message, "the picture is empty");
  EXPECT_EQ(readAll(path), "old");
  const Result noFolder = writeBmp(sample(), (dir.path() / "none/x.bmp").string());
  EXPECT_EQ(noFolder.code, ENOENT);
  EXPECT_EQ(noFolder.message, "No such file or directory");
}

// Rows put out of order from several threads at once make the file writeBmp
// makes; a file with a row never put, or with more rows than a BMP can hold,
// is refused and the target stays as it was.
TEST(BmpWriter, RowsInAnyOrderAndMissingRows) {
  test::TempDir dir;
  Raster r(1001, 300);  // 3003 bytes a row: padded with 1
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) r.setPixel(x, y, std::uint8_t((x * 13 + y * 7) & 0xFF));
  const std::string whole = (dir.path() / "whole.bmp").string();
  ASSERT_TRUE(writeBmp(r, whole).ok());
  const std::string path = dir.write("x.bmp", "old");
  {
    BmpWriter out(path, r.width(), r.height());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        std::vector<std::uint8_t> scratch;
        for (int top = 290 - 10 * t; top >= 0; top -= 40)
          out.putRows(r, top, std::min(10, r.height() - top), scratch);
      });
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(out.commit().ok());
  }
  EXPECT_TRUE(readAll(path) == readAll(whole));
  {
    BmpWriter out(path, r.width(), r.height());
    std::vector<std::uint8_t> scratch;
    out.putRows(r, 0, 299, scratch);  // the bottom row is missing
    EXPECT_EQ(out.commit().code, EIO);
  }
  {
    BmpWriter out(path, r.width(), r.height());
    std::vector<std::uint8_t> scratch;
    out.putRows(r, 0, 299, scratch);
    out.putRows(r, 10, 1, scratch);  // put again: still a row short
    EXPECT_EQ(out.commit().code, EIO);
  }
  const Raster narrower(1000, 300);
  for (const auto& [top, count, other] :
       {std::tuple{-1, 5, false}, {296, 5, false}, {0, 5, true}}) {
    BmpWriter out(path, r.width(), r.height());
    std::vector<std::uint8_t> scratch;
    out.putRows(r, 0, r.height(), scratch);
    out.putRows(other ? narrower : r, top, count, scratch);  // outside, or another size
    EXPECT_EQ(out.commit().code, EINVAL) << top << " " << count << " " << other;
  }
  EXPECT_TRUE(readAll(path) == readAll(whole)) << "the target as it was";
  EXPECT_EQ(BmpWriter(path, 40000, 40000).commit().code, EFBIG);
  EXPECT_EQ(BmpWriter(path, 0, 5).commit().code, EINVAL);
}

TEST(Checksums, KnownValues) {
  const std::string digits = "123456789";
  const auto* p = reinterpret_cast<const unsigned char*>(digits.data());
  EXPECT_EQ(crc32Update(0, p, digits.size()), 0xCBF43926u);
  EXPECT_EQ(crc32Update(crc32Update(0, p, 4), p + 4, 5), 0xCBF43926u) << "continued";
  const std::string wiki = "Wikipedia";
  EXPECT_EQ(adler32Update(1, reinterpret_cast<const unsigned char*>(wiki.data()), wiki.size()),
            0x11E60398u);
  const std::string big(100000, '\xff');  // past the 5552-byte reduction step
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : big) a = (a + c) % 65521, b = (b + a) % 65521;
  EXPECT_EQ(adler32Update(1, reinterpret_cast<const unsigned char*>(big.data()), big.size()),
            b << 16 | a);
}

// The chunks of a PNG file with their CRCs checked, and the zlib stream of
// its IDAT chunks inflated.
struct PngParts {
  std::string ihdr, scanlines;
  std::size_t idatBytes = 0;
};

PngParts readPng(const std::string& b) {
  PngParts parts;
  EXPECT_EQ(b.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string stream;
  std::size_t at = 8;
  for (; at + 12 <= b.size();) {
    const std::uint32_t n = be32(b, at);
    const auto* type = reinterpret_cast<const unsigned char*>(b.data() + at + 4);
    EXPECT_EQ(be32(b, at + 8 + n), crc32Update(0, type, 4 + n)) << b.substr(at + 4, 4);
    const std::string name = b.substr(at + 4, 4);
    if (name == "IHDR") parts.ihdr = b.substr(at + 8, n);
    if (name == "IDAT") stream += b.substr(at + 8, n);
    at += 12 + n;
    if (name == "IEND") break;
  }
  EXPECT_EQ(at, b.size()) << "IEND ends the file";
  parts.idatBytes = stream.size();
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<unsigned char*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  unsigned char out[65536];
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = out;
    z.avail_out = sizeof out;
    r = inflate(&z, Z_NO_FLUSH);
    parts.scanlines.append(reinterpret_cast<char*>(out), sizeof out - z.avail_out);
  }
  EXPECT_EQ(r, Z_STREAM_END) << "one whole zlib stream, its Adler-32 checked";
  EXPECT_EQ(z.avail_in, 0u);
  inflateEnd(&z);
  return parts;
}

TEST(WritePng, ChunksAndScanlines) {
  test::TempDir dir;
  const std::string path = (dir.path() / "x.png").string();
  ASSERT_TRUE(writePng(sample(), path).ok());
  const PngParts png = readPng(readAll(path));
  ASSERT_EQ(png.ihdr.size(), 13u);
  EXPECT_EQ(be32(png.ihdr, 0), 3u);
  EXPECT_EQ(be32(png.ihdr, 4), 2u);
  EXPECT_EQ(png.ihdr.substr(8, 5), std::string("\x08\x02\0\0\0", 5));
  // Filter byte 0, then red, green, blue, each the pixel's grey level.
  EXPECT_EQ(png.scanlines, std::string("\0\xff\xff\xff\x80\x80\x80\0\0\0", 10) +
                               std::string("\0\x0a\x0a\x0a\x14\x14\x14\x1e\x1e\x1e", 10));
}

// A 512 x 512 sky picture (noise over a smooth background, as a survey field
// renders) is stored compressed, not at its 787 KB of raw scanlines; every
// byte comes back.
TEST(WritePng, PicturesAreCompressed) {
  test::TempDir dir;
  const int side = 512;
  Raster r(side, side);
  std::uint32_t seed = 13;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      seed = seed * 1103515245u + 12345u;
      const auto grey = static_cast<std::uint8_t>(40 + (x + y) / 16 + ((seed >> 16) & 7));
      r.setPixel(x, y, grey);
    }
  const std::string path = (dir.path() / "sky.png").string();
  ASSERT_TRUE(writePng(r, path).ok());
  const std::string b = readAll(path);
  const PngParts png = readPng(b);
  const std::size_t raw = static_cast<std::size_t>(side) * (1 + 3 * side);
  ASSERT_EQ(png.scanlines.size(), raw);
  EXPECT_LT(b.size(), raw / 3) << "file of " << b.size() << " bytes";
  std::size_t wrong = 0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      for (int k = 0; k < 3; ++k)
        wrong += std::uint8_t(png.scanlines[y * (1 + 3 * side) + 1 + 3 * x + k]) != r.row(y)[x];
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace vv
