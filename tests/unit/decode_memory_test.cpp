// Decoding bombs: small files that declare or inflate to far more than the
// decoding limit are refused within seconds, and what a decoding child holds
// at its peak (its largest resident size, measured) stays near one copy of
// the decoded image.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fits/fits_reader.h"
#include "fits/plain_image.h"
#include "support/fits_bytes.h"
#include "support/gzip_bytes.h"
#include "support/temp_dir.h"

namespace vv {
namespace {

using test::card;
using test::gzipped;

// A gzip stream of header, then `megabytes` MB of zeros: one member for the
// header and the first MB, then a member of one MB of zeros repeated.
std::string gzipBomb(const std::string& header, int megabytes) {
  const std::string mb(std::size_t{1} << 20, '\0');
  std::string out = gzipped(header + mb, 9);
  const std::string more = gzipped(mb, 9);
  for (int k = 1; k < megabytes; ++k) out += more;
  return out;
}

std::string imageHeader16(long long naxis1, long long naxis2) {
  return test::header({card("SIMPLE  =                    T"),
                       card("BITPIX  =                   16"),
                       card("NAXIS   =                    2"),
                       card("NAXIS1  = " + std::string(20 - std::to_string(naxis1).size(), ' ') +
                            std::to_string(naxis1)),
                       card("NAXIS2  = " + std::string(20 - std::to_string(naxis2).size(), ' ') +
                            std::to_string(naxis2))});
}

// The largest resident size of any decoding child waited for so far [bytes].
std::uint64_t childrenPeak() {
  struct rusage u {};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<std::uint64_t>(u.ru_maxrss) * 1024;
}

constexpr std::uint64_t kMB = std::uint64_t{1} << 20;

TEST(DecodeMemory, LimitIsTheSettingOrAQuarterOfTheMemory) {
  EXPECT_LE(decodeMemoryLimit(), kDefaultDecodeMemoryLimit);
  setDecodeMemoryLimit(64 * kMB);
  EXPECT_EQ(decodeMemoryLimit(), 64 * kMB);
  setDecodeMemoryLimit(std::uint64_t{1} << 50);
  EXPECT_LT(decodeMemoryLimit(), std::uint64_t{1} << 50) << "a quarter of the memory at most";
  setDecodeMemoryLimit(0);
  EXPECT_LE(decodeMemoryLimit(), kDefaultDecodeMemoryLimit);
}

// Each bomb is refused as a file that cannot be loaded, fast, and no child
// ever held much.
TEST(DecodeMemory, BombsAreRefusedWithinSecondsAndSmall) {
  test::TempDir dir;
  const std::string noImage = test::header(
      {card("SIMPLE  =                    T"), card("BITPIX  =                    8"),
       card("NAXIS   =                    0"), card("EXTEND  =                    T")});
  // A tile-compressed image of 60000 x 60000 16-bit samples in 9 kB: one
  // table row a tile row, every tile empty.
  const std::string tiles =
      test::header({card("XTENSION= 'BINTABLE'"), card("BITPIX  =                    8"),
                    card("NAXIS   =                    2"), card("NAXIS1  =                    8"),
                    card("NAXIS2  =                 1000"), card("PCOUNT  =                    0"),
                    card("GCOUNT  =                    1"), card("TFIELDS =                    1"),
                    card("TTYPE1  = 'COMPRESSED_DATA'"), card("TFORM1  = '1PB(0)  '"),
                    card("ZIMAGE  =                    T"), card("ZBITPIX =                   16"),
                    card("ZNAXIS  =                    2"), card("ZNAXIS1 =                60000"),
                    card("ZNAXIS2 =                60000"), card("ZTILE1  =                60000"),
                    card("ZTILE2  =                   60"), card("ZCMPTYPE= 'RICE_1  '")}) +
      test::padToBlock(std::string(8000, '\0'), '\0');
  const struct {
    const char* name;
    std::string bytes;
    std::uint64_t limit;  // 0: the default
  } bombs[] = {
      {"gzip declaring 3.6 GB", gzipBomb(imageHeader16(60000, 30000), 8), 0},
      {"gzip of extensions inflating past the limit", gzipBomb(noImage, 200), 64 * kMB},
      {"tile-compressed, declaring 7.2 GB", noImage + tiles, 0},
  };
  for (const auto& b : bombs) {
    SCOPED_TRACE(b.name);
    setDecodeMemoryLimit(b.limit);
    const std::string path = dir.write("bomb.fits", b.bytes);
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    EXPECT_FALSE(FitsReader::open(path, &failure));
    EXPECT_EQ(failure, kErrorLoadingFitsFile);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_LT(childrenPeak(), 200 * kMB);
  }
  setDecodeMemoryLimit(0);
}

// A 512 MB image in a gzip file of under a megabyte decodes with the child's
// peak well under the image: the inflated bytes go to the memory file once.
TEST(DecodeMemory, InflatingHoldsTheImageOnce) {
  test::TempDir dir;
  const std::string header = imageHeader16(16384, 16384);
  const std::string path = dir.write("large.fits.gz", gzipBomb(header, 512));
  std::string failure;
  auto reader = FitsReader::open(path, &failure);
  ASSERT_TRUE(reader) << failure;
  EXPECT_EQ(reader->size(), header.size() + 512 * kMB);
  EXPECT_LT(childrenPeak(), 256 * kMB) << "the child held about the image or more";
  reader.reset();
  // The next decoding lets the large one go.
  ASSERT_TRUE(FitsReader::open(dir.write("small.fits.gz", gzipped(imageHeader16(1, 1)))));
}

// A decoding that runs past its deadline (60 s, here 50 ms for a 256 MB
// image that takes longer to inflate) is killed, and the load fails as for
// a damaged file; with the deadline back the same file decodes.
TEST(DecodeDeadline, ADecodingPastItsTimeIsKilled) {
  test::TempDir dir;
  const std::string header = imageHeader16(16384, 8192);
  const std::string path = dir.write("slow.fits.gz", gzipBomb(header, 256));
  setDecodeDeadline(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  std::string failure;
  EXPECT_FALSE(FitsReader::open(path, &failure));
  const auto took = std::chrono::steady_clock::now() - start;
  setDecodeDeadline(std::chrono::milliseconds(0));
  EXPECT_EQ(failure, kErrorLoadingFitsFile);
  EXPECT_LT(took, std::chrono::seconds(5)) << "the deadline was not kept";
  auto reader = FitsReader::open(path, &failure);
  ASSERT_TRUE(reader) << failure;
  EXPECT_EQ(reader->size(), header.size() + 256 * kMB);
}

}  // namespace
}  // namespace vv
