#include "fits/bmp.h"

#include <cerrno>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fits/png.h"
#include "fits_test_file.h"

namespace vv {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t le32(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint32_t be32(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

// 3 x 2: top row red, green, blue; bottom row grey levels 10, 20, 30.
Raster sample() {
  Raster r(3, 2);
  r.setPixel(0, 0, 0, 0, 255);
  r.setPixel(1, 0, 0, 255, 0);
  r.setPixel(2, 0, 255, 0, 0);
  for (int x = 0; x < 3; ++x) r.setPixel(x, 1, 10 * (x + 1), 10 * (x + 1), 10 * (x + 1));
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
  EXPECT_EQ(b.substr(66, 12), std::string("\0\0\xff\0\xff\0\xff\0\0\0\0\0", 12));
}

// Every padding (0 to 3 bytes), and a row wider than the file's write buffer.
TEST(WriteBmp, RowsOfEveryWidthCarryTheColourBytes) {
  test::TempDir dir;
  for (const int width : {1, 2, 3, 4, 22000}) {
    const int height = 3;
    Raster r(width, height);
    auto colour = [](int x, int y, int k) { return std::uint8_t((x * 7 + y * 31 + k * 85) & 0xFF); };
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) r.setPixel(x, y, colour(x, y, 0), colour(x, y, 1), colour(x, y, 2));
    const std::string path = (dir.path() / ("w" + std::to_string(width) + ".bmp")).string();
    ASSERT_TRUE(writeBmp(r, path).ok()) << width;
    const std::string b = readAll(path);
    const std::size_t rowBytes = (3 * std::size_t(width) + 3) / 4 * 4;
    ASSERT_EQ(b.size(), 54 + rowBytes * height) << width;
    std::size_t wrong = 0;
    for (int row = 0; row < height; ++row) {
      const int y = height - 1 - row;  // bottom-up
      for (std::size_t i = 0; i < rowBytes; ++i) {
        const int x = static_cast<int>(i / 3), k = static_cast<int>(i % 3);
        const std::uint8_t want = x < width ? colour(x, y, k) : 0;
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

TEST(WritePng, ChunksAndStoredScanlines) {
  test::TempDir dir;
  const std::string path = (dir.path() / "x.png").string();
  ASSERT_TRUE(writePng(sample(), path).ok());
  const std::string b = readAll(path);
  ASSERT_EQ(b.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(be32(b, 8), 13u);
  EXPECT_EQ(b.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(b, 16), 3u);
  EXPECT_EQ(be32(b, 20), 2u);
  EXPECT_EQ(b.substr(24, 5), std::string("\x08\x02\0\0\0", 5));
  // Every chunk's CRC covers its type and data.
  std::string raw;
  for (std::size_t at = 8; at < b.size();) {
    const std::uint32_t n = be32(b, at);
    const auto* type = reinterpret_cast<const unsigned char*>(b.data() + at + 4);
    EXPECT_EQ(be32(b, at + 8 + n), crc32Update(0, type, 4 + n)) << b.substr(at + 4, 4);
    if (b.compare(at + 4, 4, "IDAT") == 0) raw += b.substr(at + 8, n);
    at += 12 + n;
    if (b.compare(at - 12 - n + 4, 4, "IEND") == 0) {
      EXPECT_EQ(at, b.size());
    }
  }
  // zlib header, one final stored block, Adler-32 of the scanlines.
  const std::string lines = std::string("\0\xff\0\0\0\xff\0\0\0\xff", 10) +
                            std::string("\0\x0a\x0a\x0a\x14\x14\x14\x1e\x1e\x1e", 10);
  ASSERT_EQ(raw.size(), 2 + 5 + lines.size() + 4);
  EXPECT_EQ(raw.substr(0, 2), "\x78\x01");
  EXPECT_EQ(raw.substr(2, 5), std::string("\x01\x14\x00\xeb\xff", 5));
  EXPECT_EQ(raw.substr(7, lines.size()), lines);
  EXPECT_EQ(be32(raw, 7 + lines.size()),
            adler32Update(1, reinterpret_cast<const unsigned char*>(lines.data()), lines.size()));
}

}  // namespace
}  // namespace vv
