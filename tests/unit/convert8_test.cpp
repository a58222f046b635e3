#include "fits/convert8.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/parallel_rows.h"
#include "fits/sample_scaling.h"
#include "support/fake_viewer_controls.h"
#include "support/fits_bytes.h"
#include "support/temp_dir.h"

namespace vv {
namespace {

using test::card;
using test::FakeViewerControls;
using test::fixedCard;
using test::imageFile;
using test::imageHeader;
using Kind = ConversionOutcome::Kind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The card of an output header that starts with keyword.
std::string cardOf(const std::string& bytes, const std::string& keyword) {
  for (std::size_t at = 0; at + 80 <= bytes.size(); at += 80) {
    if (bytes.compare(at, keyword.size(), keyword) == 0) return bytes.substr(at, 80);
    if (bytes.compare(at, 3, "END") == 0) break;
  }
  return {};
}

class ConvertTest : public ::testing::Test {
 protected:
  std::string file(const std::string& bytes) {
    return dir.write("f" + std::to_string(files++) + ".fits", bytes);
  }
  ConversionOutcome convert(const std::string& source, bool adjust = false) {
    target = source + "8";
    return convertTo8BitFits(source, target, adjust, state, controls);
  }
  // The output's data bytes after its header of `headerBlocks` blocks.
  std::string data(std::size_t headerBlocks = 1) const {
    return readAll(target).substr(2880 * headerBlocks);
  }
  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir;
  int files = 0;
  std::string target;
  FitsState state;
  FakeViewerControls controls;
};

TEST_F(ConvertTest, SamplesScaleAsTheRenderingDoes) {
  struct Case {
    const char* name;
    int bitpix;
    std::vector<double> samples;
    std::vector<std::string> cards;
    bool useDatamin;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"16-bit with BZERO 32768",
       16,
       {-32768, 32767, 0},
       {fixedCard("BZERO", 32768)},
       false,
       {0, 255, 128}},
      {"halves to even",
       16,
       {1, 3, 5},
       {fixedCard("DATAMIN", 0), fixedCard("DATAMAX", 512)},
       true,
       {0, 2, 2}},
      {"-32 without DATAMIN uses 0..65535", -32, {127, 128, 65535}, {}, true, {0, 1, 255}},
      {"DATAMIN 100 DATAMAX 356",
       16,
       {100, 200, 356, 50},
       {fixedCard("DATAMIN", 100), fixedCard("DATAMAX", 356)},
       true,
       {0, 100, 255, 0}},
      {"DATAMIN/DATAMAX unused when not ticked",
       16,
       {200},
       {fixedCard("DATAMIN", 100), fixedCard("DATAMAX", 356)},
       false,
       {1}},
      {"32-bit uses the rendering's rule",
       32,
       {-1, 32768, 65535, 2147483647},
       {},
       true,
       {0, 128, 255, 255}},
      {"-64", -64, {-1e300, 255.99, 1e300}, {}, true, {0, 1, 255}},
      {"NaN gives 0", -32, {kNaN, 65535}, {}, true, {0, 255}},
      {"-64 NaN gives 0", -64, {kNaN, 65535}, {}, true, {0, 255}},
      {"DATAMIN equal to DATAMAX computes with low + 1",
       16,
       {99, 100, 101},
       {fixedCard("DATAMIN", 100), fixedCard("DATAMAX", 100)},
       true,
       {0, 0, 255}},
      {"a slash in columns 11-30 ends the value",
       16,
       {12, 13},
       {card("DATAMIN", "12/5"), fixedCard("DATAMAX", 268)},
       true,
       {0, 1}},
  };
  for (const Case& c : cases) {
    controls.use_datamin = c.useDatamin;
    const int n = static_cast<int>(c.samples.size());
    const ConversionOutcome out = convert(file(imageFile(c.bitpix, n, 1, c.samples, c.cards)));
    ASSERT_EQ(out.kind, Kind::converted) << c.name << ": " << out.text;
    const std::string d = data();
    ASSERT_EQ(d.size(), 2880u) << c.name;
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(static_cast<unsigned char>(d[i]), c.expected[i]) << c.name << " sample " << i;
    EXPECT_EQ(d.find_first_not_of('\0', n), std::string::npos) << c.name << ": zero fill";
  }
}

TEST_F(ConvertTest, CardsAreRewritten) {
  controls.use_datamin = false;
  const std::string source =
      file(imageFile(16, 2, 1, {0, 0},
                     {fixedCard("BZERO", 32768), card("DATAMIN = -1234 / lowest"),
                      fixedCard("DATAMAX", 65535), card("SWMOD   = 'tile compression' / how"),
                      fixedCard("BSCALE", 1), card("CHECKSUM= 'hcHjjc9ghcEghc9g'   / HDU checksum"),
                      fixedCard("DATASUM", "'1234'"), fixedCard("BLANK", -32768)}));
  ASSERT_EQ(convert(source).kind, Kind::converted);
  const std::string out = readAll(target);
  EXPECT_EQ(cardOf(out, "BITPIX"), fixedCard("BITPIX", 8));
  EXPECT_EQ(cardOf(out, "BZERO"), fixedCard("BZERO", 0));
  // A free-format value with its comment becomes a fixed-format one that
  // keeps the comment; SWMOD's columns 11-50 are blanked.
  EXPECT_EQ(cardOf(out, "DATAMIN"), card("DATAMIN =                    0 / lowest"));
  EXPECT_EQ(cardOf(out, "DATAMAX"), fixedCard("DATAMAX", 255));
  EXPECT_EQ(cardOf(out, "SWMOD"), card("SWMOD   ="));
  EXPECT_EQ(cardOf(out, "BSCALE"), fixedCard("BSCALE", "1.0"));
  // What describes the source's data goes, the header keeping its length.
  for (const char* gone : {"CHECKSUM", "DATASUM", "BLANK"})
    EXPECT_EQ(cardOf(out, gone), "") << gone;
  EXPECT_EQ(out.substr(10 * 80, 3 * 80), std::string(3 * 80, ' '));
  EXPECT_EQ(cardOf(out, "NAXIS1"), fixedCard("NAXIS1", 2));
  EXPECT_EQ(out.size(), 2 * 2880u);
}

TEST_F(ConvertTest, FreeFormatBitpixReadsEightAfterwards) {
  // Value in columns 11-12: blanking only 28-29 would leave "16 ... 8".
  const std::string source =
      file(test::header({card("SIMPLE  =                    T"), card("BITPIX", "16"),
                         fixedCard("NAXIS", 2), fixedCard("NAXIS1", 1), fixedCard("NAXIS2", 1)}) +
           test::padToBlock(test::samples(16, {65535 / 2}), '\0'));
  ASSERT_EQ(convert(source).kind, Kind::converted);
  EXPECT_EQ(cardOf(readAll(target), "BITPIX"), card("BITPIX  =                    8"));
  FitsState scanned;
  auto reader = FitsReader::open(target);
  ASSERT_TRUE(reader);
  ASSERT_TRUE(ScanFitsHeader(*reader, scanned, controls));
  EXPECT_EQ(scanned.header.bitpix, 8);
}

TEST_F(ConvertTest, HeaderFillFollowsTheSourceBlocks) {
  struct Case {
    const char* name;
    int extraCards;
    std::size_t headerBlocks;
  };
  // imageHeader writes 5 cards and END: 30 more make 36 (one block), 31 make 37.
  const Case cases[] = {{"36 cards: no fill", 30, 1}, {"37 cards: 2800 bytes of fill", 31, 2}};
  for (const Case& c : cases) {
    std::vector<std::string> extra(c.extraCards, card("COMMENT x"));
    std::string bytes = imageHeader(-32, 3, 1, extra);
    // Mark the source's fill so the copy can be told from fresh blanks.
    const std::size_t end = static_cast<std::size_t>(6 + c.extraCards) * 80;
    for (std::size_t i = end; i < bytes.size(); ++i) bytes[i] = 'f';
    bytes += test::padToBlock(test::samples(-32, {0, 0, 65535}), '\0');
    ASSERT_EQ(convert(file(bytes)).kind, Kind::converted) << c.name;
    const std::string out = readAll(target);
    ASSERT_EQ(out.size(), (c.headerBlocks + 1) * 2880) << c.name;
    EXPECT_EQ(out.substr(end, 2880 * c.headerBlocks - end),
              bytes.substr(end, 2880 * c.headerBlocks - end))
        << c.name;
    EXPECT_EQ(static_cast<unsigned char>(out[2880 * c.headerBlocks + 2]), 255) << c.name;
  }
}

TEST_F(ConvertTest, CardStartingWithEndEndsTheHeader) {
  const std::string bytes =
      test::padToBlock(
          test::cards({fixedCard("SIMPLE", "T"), fixedCard("BITPIX", -32), fixedCard("NAXIS", 2),
                       fixedCard("NAXIS1", 1), fixedCard("NAXIS2", 1), card("ENDTIME = 5"),
                       fixedCard("BITPIX", 8)})) +
      test::padToBlock(test::samples(-32, {65535}), '\0');
  ASSERT_EQ(convert(file(bytes)).kind, Kind::converted);
  EXPECT_EQ(static_cast<unsigned char>(data()[0]), 255);
}

TEST_F(ConvertTest, ThreeAxesWriteTheFirstPlaneAsTwoAxes) {
  const std::string source = file(
      test::header({fixedCard("SIMPLE", "T"), fixedCard("BITPIX", -32), fixedCard("NAXIS", 3),
                    fixedCard("NAXIS1", 2), fixedCard("NAXIS2", 2), fixedCard("NAXIS3", 2)}) +
      test::padToBlock(test::samples(-32, {0, 65535, 65535, 0, 1000, 1000, 1000, 1000}), '\0'));
  ASSERT_EQ(convert(source).kind, Kind::converted);
  const std::string out = readAll(target);
  EXPECT_EQ(cardOf(out, "NAXIS "), fixedCard("NAXIS", 2));
  EXPECT_EQ(cardOf(out, "NAXIS3"), "");
  EXPECT_EQ(out.substr(5 * 80, 80), std::string(80, ' '));
  EXPECT_EQ(out.size(), 2 * 2880u);
  EXPECT_EQ(data().substr(0, 5), std::string("\0\xff\xff\0\0", 5));
}

// Values read from column 11 up to the comment, and rewritten so that no
// digit of the old value stays.
TEST_F(ConvertTest, FreeFormatValuesReadWholeAndRewriteClean) {
  controls.use_datamin = true;
  const std::string source =
      file(test::header(
               {fixedCard("SIMPLE", "T"), card("BITPIX  = 16 / bits"), fixedCard("NAXIS", 2),
                fixedCard("NAXIS1", 2), fixedCard("NAXIS2", 1), card("DATAMIN = -0.0 / lowest"),
                card("DATAMAX =                     1000"), card("BZERO   = 1.0E+00 / offset")}) +
           test::padToBlock(test::samples(16, {999, 499}), '\0'));
  ASSERT_EQ(convert(source).kind, Kind::converted);
  const std::string out = readAll(target);
  EXPECT_EQ(cardOf(out, "BITPIX"), card("BITPIX  =                    8 / bits"));
  EXPECT_EQ(cardOf(out, "DATAMIN"), card("DATAMIN =                    0 / lowest"));
  EXPECT_EQ(cardOf(out, "DATAMAX"), fixedCard("DATAMAX", 255));
  EXPECT_EQ(cardOf(out, "BZERO"), card("BZERO   =                    0 / offset"));
  // (999 + 1) x 256 / 1000 = 256 -> 255; (499 + 1) x 256 / 1000 = 128.
  EXPECT_EQ(data().substr(0, 2), std::string("\xff\x80", 2));
}

TEST_F(ConvertTest, AdjustAppliesTheScrollPositions) {
  controls.background_position = 10;
  controls.brightness_position = 50;
  const std::string source =
      file(imageFile(16, 3, 1, {6554, 19661, 32767}, {fixedCard("BZERO", 1)}));
  ASSERT_EQ(convert(source, true).kind, Kind::converted);
  EXPECT_EQ(data().substr(0, 3), std::string("\0\x80\xff", 3));
  EXPECT_EQ(state.displayRange.low, 0) << "DisplayRange is left alone";
  EXPECT_EQ(state.displayRange.high, 0);
}

TEST_F(ConvertTest, SizesOfTheConvertedFileStayInTheSummary) {
  state.header.naxis1 = 640;
  state.header.naxis2 = 480;
  state.header.subsample = 3;
  ASSERT_EQ(convert(file(imageFile(16, 5, 4, std::vector<double>(20, 0)))).kind, Kind::converted);
  EXPECT_EQ(state.header.naxis1, 5);
  EXPECT_EQ(state.header.naxis2, 4);
  EXPECT_EQ(state.header.bitpix, 16);
  EXPECT_EQ(state.header.subsample, 3);
}

// A source shorter than its header says is refused, on the row path and on
// the block path alike (a file declaring 20000 x 2^31 - 1 samples in a few
// kilobytes would otherwise fill the disk), and the target stays as it was.
TEST_F(ConvertTest, ShortSourceIsRefused) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"one sample of six", imageHeader(-32, 2, 3) + test::samples(-32, {65535})},
      {"all but the last sample", imageHeader(-32, 2, 3) + test::samples(-32, {1, 2, 3, 4, 5})},
      {"ends inside the header fill", imageHeader(16, 2, 1).substr(0, 1000)},
      {"huge declared image", imageHeader(16, 20000, 2147483647) + std::string(10000, '\1')},
      {"block path, one row short",
       imageHeader(16, 4000, 2000) + std::string(std::size_t{2} * 4000 * 1999, '\1')},
  };
  for (const Case& c : cases) {
    const std::string source = file(c.bytes);
    target = source + "8";
    { std::ofstream(target) << "kept"; }
    const ConversionOutcome out = convertTo8BitFits(source, target, false, state, controls);
    EXPECT_EQ(out.kind, Kind::refused) << c.name;
    EXPECT_EQ(out.text, kShorterThanHeader) << c.name;
    EXPECT_EQ(out.caption, source) << c.name;
    EXPECT_EQ(readAll(target), "kept") << c.name;
  }
}

// A FIFO would block the open until a writer comes; a device would never
// end. Neither is read.
TEST_F(ConvertTest, SourceThatIsNotARegularFileIsRefused) {
  const std::string fifo = (dir.path() / "fifo.fits").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& source : {fifo, std::string("/dev/zero"), dir.path().string()}) {
    const ConversionOutcome out =
        convertTo8BitFits(source, (dir.path() / "out.fits").string(), false, state, controls);
    EXPECT_EQ(out.kind, Kind::refused) << source;
    EXPECT_EQ(out.text, kNotRegularFile) << source;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.fits"));
}

TEST_F(ConvertTest, Refusals) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"8-bit too wide", imageHeader(8, 40001, 1), "Too large FITS file !"},
      {"8-bit", imageFile(8, 2, 1, {1, 2}), "Already an 8 bit FITS file !"},
      {"16-bit one wider than 20000", imageHeader(16, 20001, 1), "Too large FITS file !"},
      {"-64 wider than 5000", imageHeader(-64, 5001, 1), "Too large FITS file !"},
      {"no END card", test::cards({fixedCard("BITPIX", 16), fixedCard("NAXIS1", 1)}), kNoEndCard},
      {"no BITPIX card",
       test::header({fixedCard("NAXIS", 2), fixedCard("NAXIS1", 1), fixedCard("NAXIS2", 1)}),
       kNoBitpixCard},
      {"other BITPIX", imageHeader(24, 2, 2), kUnsupportedBitpix},
      {"BITPIX 64", imageFile(64, 1, 1, {}) + std::string(8, '\1'), kSixtyFourBitNotRead},
      {"NAXIS1 = 0", imageFile(16, 0, 7, {}), kEmptyAxisNoImage},
      {"NAXIS2 = 0", imageFile(16, 3, 0, {}), kEmptyAxisNoImage},
      {"NAXIS3 = 0",
       test::header({fixedCard("SIMPLE", "T"), fixedCard("BITPIX", 16), fixedCard("NAXIS", 3),
                     fixedCard("NAXIS1", 1), fixedCard("NAXIS2", 1), fixedCard("NAXIS3", 0)}) +
           std::string(2, '\1'),
       kEmptyAxisNoImage},
      {"NAXIS10 is not NAXIS1",
       test::header({fixedCard("SIMPLE", "T"), fixedCard("BITPIX", 16), fixedCard("NAXIS", 2),
                     fixedCard("NAXIS1", 20001), fixedCard("NAXIS2", 1), fixedCard("NAXIS10", 1)}),
       "Too large FITS file !"},
      {"no NAXIS2 card", test::header({fixedCard("BITPIX", 16), fixedCard("NAXIS1", 1)}),
       kNoImageSize},
  };
  for (const Case& c : cases) {
    const std::string source = file(c.bytes);
    std::ofstream(source + "8") << "old target";
    const ConversionOutcome out = convert(source);
    EXPECT_EQ(out.kind, Kind::refused) << c.name;
    EXPECT_TRUE(out.warns()) << c.name;
    EXPECT_EQ(out.caption, source) << c.name;
    EXPECT_EQ(out.text, c.text) << c.name;
    EXPECT_EQ(state.header.bitpix, 8) << c.name;
    EXPECT_EQ(readAll(target), "old target") << c.name << ": an existing target stays";
  }
  EXPECT_EQ(folder().size(), 2 * std::size(cases)) << "no temporary file left";
}

TEST_F(ConvertTest, WidestRowsAreConverted) {
  for (auto [bitpix, width] : {std::pair{16, 20000}, {-32, 10000}, {32, 10000}, {-64, 5000}}) {
    const std::string row(static_cast<std::size_t>(width) * std::abs(bitpix) / 8, '\0');
    EXPECT_EQ(convert(file(imageHeader(bitpix, width, 1) + row)).kind, Kind::converted) << bitpix;
    EXPECT_EQ(readAll(target).size(), 2880u * (1 + (width + 2879) / 2880)) << bitpix;
  }
}

TEST_F(ConvertTest, TargetThatIsTheSourceIsRefused) {
  const std::string bytes = imageFile(16, 2, 1, {1, 2});
  const std::string source = file(bytes);
  const std::string name = std::filesystem::path(source).filename().string();
  std::filesystem::create_symlink(source, dir.path() / "link.fits");
  const std::string spellings[] = {source, dir.path().string() + "/./" + name,
                                   dir.path().string() + "//" + name,
                                   (dir.path() / "link.fits").string()};
  for (const std::string& t : spellings) {
    const ConversionOutcome out = convertTo8BitFits(source, t, false, state, controls);
    EXPECT_EQ(out.kind, Kind::refused) << t;
    EXPECT_EQ(out.caption, source) << t;
    EXPECT_EQ(out.text, kTargetIsSource) << t;
    EXPECT_EQ(readAll(source), bytes) << t;
  }
}

// Images large enough to be read and written by blocks on several threads:
// every sample must land where the one-row-at-a-time rule puts it, also in
// the last, shorter block and after a header of more than one block.
TEST_F(ConvertTest, LargeImagesConvertSampleForSample) {
  if (std::thread::hardware_concurrency() < 2)
    GTEST_SKIP() << "one processor: the conversion takes the row path";
  struct Case {
    int bitpix, width, height;
    int extraCards;  // 31 more make the header two blocks long
  };
  const Case cases[] = {
      {16, 3000, 1500, 0}, {16, 4099, 1031, 31}, {-32, 2001, 1100, 0}, {-64, 1000, 1101, 31}};
  controls.use_datamin = true;
  for (const Case& c : cases) {
    SCOPED_TRACE("BITPIX " + std::to_string(c.bitpix) + ", " + std::to_string(c.width) + " x " +
                 std::to_string(c.height));
    std::vector<double> values(static_cast<std::size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        values[static_cast<std::size_t>(y) * c.width + x] =
            ((y * 7919 + x * 104729) % 69000) - 2000 + (c.bitpix < 0 ? 0.5 : 0.0);
    if (c.bitpix == 16)
      for (double& v : values) v = std::max(-32768.0, std::min(32767.0, v));
    std::vector<std::string> cards = {fixedCard("DATAMIN", -1000), fixedCard("DATAMAX", 30000)};
    for (int k = 0; k < c.extraCards; ++k) cards.push_back(fixedCard("HISTORY", k));
    const std::string source = file(imageFile(c.bitpix, c.width, c.height, values, cards));

    auto reader = FitsReader::open(source);
    ASSERT_TRUE(reader);
    const std::size_t headerBytes = c.extraCards > 0 ? 5760 : 2880;
    const std::size_t rowBytes = static_cast<std::size_t>(std::abs(c.bitpix) / 8) * c.width;
    ASSERT_TRUE(
        rowsSuitParallel(RowSpan{reader->descriptor(), headerBytes, c.width, c.height, rowBytes}))
        << "the image is meant to take the threaded path";

    const ConversionOutcome out = convert(source);
    ASSERT_EQ(out.kind, Kind::converted) << out.text;
    const std::string d = data(headerBytes / 2880);
    const std::size_t n = values.size();
    ASSERT_EQ(d.size(), (n + 2879) / 2880 * 2880);
    const SampleScaling scaling(-1000, 30000, 0);
    std::size_t wrong = 0, firstWrong = n;
    for (std::size_t i = 0; i < n; ++i) {
      const int want = c.bitpix == 16 ? scaleIntegerSample(static_cast<int>(values[i]), scaling)
                                      : scaleFloatSample(values[i], scaling);
      if (static_cast<unsigned char>(d[i]) != want && wrong++ == 0) firstWrong = i;
    }
    EXPECT_EQ(wrong, 0u) << "first at sample " << firstWrong;
    EXPECT_EQ(d.find_first_not_of('\0', n), std::string::npos) << "zero fill";
  }
}

// A NAXIS2 near 2^31: the block count and offsets of the threaded path must
// not overflow. The rows come from a short file (zeros past its end) and go
// to /dev/full, so the first block written fails at once; an overflowed block
// count would write nothing and report success.
TEST_F(ConvertTest, RowCountNear2To31ReachesTheBlocks) {
  const std::string source = file(std::string(100, '\1'));
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  const RowScaler scaler(SampleFormat::signed16, SampleScaling(0, 65535, 0));
  for (const int width : {1, 20000}) {  // 524288 and 26 rows a block
    const RowSpan span{in, 0, width, std::numeric_limits<int>::max(), std::size_t{2} * width};
    EXPECT_EQ(scaleRowsInParallel(ImageRows(span), scaler, out, 0), ENOSPC) << width;
  }
  ::close(in);
  ::close(out);
}

TEST_F(ConvertTest, FailedWriteLeavesNoShortFile) {
  // A small image is written row by row, a large one by blocks on threads.
  for (const int height : {20, 2200}) {
    SCOPED_TRACE(height);
    const std::string source =
        file(imageFile(16, 2000, height, std::vector<double>(2000 * std::size_t(height), 7)));
    std::ofstream(source + "8") << "old target";
    // A file size limit makes the write fail part-way, as a full disk would.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 10000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ConversionOutcome out = convert(source);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(out.kind, Kind::writeFailed);
    EXPECT_TRUE(out.warns());
    EXPECT_EQ(out.caption, target);
    EXPECT_EQ(out.text, "Cannot write " + target + ": File too large");
    EXPECT_EQ(readAll(target), "old target");
    EXPECT_EQ(folder().size(), 2u) << "no temporary file left";
    std::filesystem::remove(source);
    std::filesystem::remove(target);
  }
}

TEST_F(ConvertTest, TargetThatCannotBeMadeOrReplaced) {
  const std::string source = file(imageFile(16, 2, 1, {1, 2}));
  ConversionOutcome out =
      convertTo8BitFits(source, (dir.path() / "no/such/dir/x8").string(), false, state, controls);
  EXPECT_EQ(out.kind, Kind::targetUncreatable);
  EXPECT_FALSE(out.warns());
  EXPECT_EQ(out.text, "No such file or directory");

  std::filesystem::create_directory(dir.path() / "adir");
  out = convertTo8BitFits(source, (dir.path() / "adir").string(), false, state, controls);
  EXPECT_EQ(out.kind, Kind::writeFailed);
  EXPECT_EQ(out.text, "Cannot write " + (dir.path() / "adir").string() + ": Is a directory");
  EXPECT_EQ(folder().size(), 2u) << "no temporary file left";

  out = convertTo8BitFits((dir.path() / "missing").string(), target, false, state, controls);
  EXPECT_EQ(out.kind, Kind::sourceUnreadable);
  EXPECT_FALSE(out.warns());
}

}  // namespace
}  // namespace vv
