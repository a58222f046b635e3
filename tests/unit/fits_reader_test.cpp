#include "fits/fits_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "fits/image_display.h"
#include "fits/plain_image.h"
#include "support/fits_bytes.h"
#include "support/gzip_bytes.h"
#include "support/temp_dir.h"

namespace vv {
namespace {

using test::gzipped;

class NoCanvas : public LineCanvas {
 public:
  void setPenColour(unsigned char, unsigned char, unsigned char) override {}
  void moveTo(int, int) override {}
  void lineTo(int, int) override {}
};

// Records what a load reports, in order.
class RecordingDisplay : public ImageDisplay {
 public:
  void setCaption(const std::string& caption) override { events.push_back("caption " + caption); }
  void beep() override { events.push_back("beep"); }
  void paintText(const std::string& text) override { events.push_back("text " + text); }
  void setClientSize(int, int) override { events.push_back("client size"); }
  void setPictureSize(int, int) override { events.push_back("picture size"); }
  void replacePicture(Raster) override { events.push_back("picture"); }
  LineCanvas& pictureCanvas() override { return canvas; }
  void repaint() override { events.push_back("repaint"); }

  std::vector<std::string> events;
  NoCanvas canvas;
};

std::string pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

TEST(FitsReader, ReadsInAnyPiecesAcrossTheBuffer) {
  const std::size_t size = 3 * FitsReader::kBufferSize + 1234;
  const std::string bytes = pattern(size);
  test::TempDir dir;
  const std::string path = dir.write("data", bytes);
  struct Case {
    const char* name;
    std::vector<std::size_t> pieces;  // repeated until the file ends
  };
  const Case cases[] = {
      {"cards", {80}},
      {"odd small reads", {7, 1, 13}},
      {"buffer size", {FitsReader::kBufferSize}},
      {"larger than the buffer after a small read", {100, 40000}},
      {"across a refill", {16380, 10}},
      {"the whole file at once", {size + 500}},
  };
  for (const Case& c : cases) {
    auto reader = FitsReader::open(path);
    ASSERT_TRUE(reader) << c.name;
    std::string got;
    for (std::size_t k = 0;; ++k) {
      const std::size_t n = c.pieces[k % c.pieces.size()];
      std::string piece(n, '\x5a');
      const std::size_t stored = reader->read(piece.data(), n);
      ASSERT_LE(stored, n) << c.name;
      // What the file did not fill keeps its content.
      EXPECT_EQ(piece.substr(stored), std::string(n - stored, '\x5a')) << c.name;
      got += piece.substr(0, stored);
      if (stored < n) break;
    }
    EXPECT_EQ(got.size(), size) << c.name;
    EXPECT_TRUE(got == bytes) << c.name << ": the bytes come in file order";
    char more = 'q';
    EXPECT_EQ(reader->read(&more, 1), 0u) << c.name << ": nothing after the end";
    EXPECT_EQ(more, 'q') << c.name;
  }
}

TEST(FitsReader, OpenFailsForWhatCannotBeOpened) {
  test::TempDir dir;
  for (const std::string& path : {(dir.path() / "missing.fits").string(), std::string("")}) {
    EXPECT_EQ(FitsReader::open(path), nullptr) << "'" << path << "'";
  }
}

TEST(OpenFitsFile, FailureBeepsThenPaintsTheMessage) {
  test::TempDir dir;
  RecordingDisplay display;
  EXPECT_EQ(OpenFitsFile((dir.path() / "missing.fits").string(), display), nullptr);
  const std::vector<std::string> expected = {"beep", "text Error loading FITS file !"};
  EXPECT_EQ(display.events, expected);
}

TEST(OpenFitsFile, SuccessReportsNothing) {
  test::TempDir dir;
  RecordingDisplay display;
  auto reader = OpenFitsFile(dir.write("a.fits", test::header({})), display);
  EXPECT_NE(reader, nullptr);
  EXPECT_TRUE(display.events.empty());
}

}  // namespace
}  // namespace vv

namespace vv {
namespace {

std::string readWhole(FitsReader& reader) {
  std::string bytes;
  char buffer[4096];
  for (std::size_t got; (got = reader.read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  return bytes;
}

// Files the own reader does not read as they stand come out as one plain
// image; what cannot be decoded fails with the load's message, never worse.
TEST(FitsReaderOpen, DecodesGzipAndImageExtensions) {
  using test::card;
  test::TempDir dir;
  const std::string data = test::padToBlock(pattern(2 * 3 * 2), '\0');
  const std::string plain =
      test::header({card("SIMPLE  =                    T"), card("BITPIX  =                   16"),
                    card("NAXIS   =                    2"), card("NAXIS1  =                    3"),
                    card("NAXIS2  =                    2")}) +
      data;
  const std::string empty = test::header(
      {card("SIMPLE  =                    T"), card("BITPIX  =                    8"),
       card("NAXIS   =                    0"), card("EXTEND  =                    T")});
  const std::string image =
      test::header({card("XTENSION= 'IMAGE   '"), card("BITPIX  =                   16"),
                    card("NAXIS   =                    2"), card("NAXIS1  =                    3"),
                    card("NAXIS2  =                    2"), card("PCOUNT  =                    0"),
                    card("GCOUNT  =                    1"), card("OBJECT  = 'M31     '")});
  const std::string table =
      test::header({card("XTENSION= 'BINTABLE'"), card("BITPIX  =                    8"),
                    card("NAXIS   =                    2"), card("NAXIS1  =                    4"),
                    card("NAXIS2  =                    1"), card("PCOUNT  =                    0"),
                    card("GCOUNT  =                    1"), card("TFIELDS =                    1"),
                    card("TFORM1  = 'J       '")}) +
      test::padToBlock(std::string(4, '\1'), '\0');
  const std::string gz = gzipped(plain);

  const std::string same = dir.write("gz.fits.gz", gz);
  std::string failure = "unset";
  auto reader = FitsReader::open(same, &failure);
  ASSERT_TRUE(reader) << failure;
  EXPECT_TRUE(reader->decoded());
  EXPECT_EQ(readWhole(*reader), plain) << "the inflated bytes as they are";
  EXPECT_EQ(failure, "");

  reader = FitsReader::open(
      dir.write("two members.fits.gz", gzipped(plain.substr(0, 100)) + gzipped(plain.substr(100))));
  ASSERT_TRUE(reader);
  EXPECT_EQ(readWhole(*reader), plain) << "gzip members one after the other";

  reader = FitsReader::open(dir.write("ext.fits", empty + image + data), &failure);
  ASSERT_TRUE(reader) << failure;
  const std::string decoded = readWhole(*reader);
  ASSERT_GE(decoded.size(), 2 * 2880u);
  ASSERT_EQ(decoded.size() % 2880, 0u);
  EXPECT_EQ(decoded.substr(0, 30), card("SIMPLE  =                    T").substr(0, 30));
  EXPECT_NE(decoded.find("OBJECT  = 'M31     '"), std::string::npos) << "the extension's cards";
  EXPECT_EQ(decoded.find("XTENSION"), std::string::npos);
  EXPECT_EQ(decoded.substr(decoded.size() - 2880), data) << "the samples as stored";

  struct Refused {
    const char* name;
    std::string bytes;
    const char* failure;
  };
  const Refused refused[] = {
      {"table only", empty + table, kNoImageInFile},
      {"primary without image alone", empty, kNoImageInFile},
      {"damaged gzip", gz.substr(0, gz.size() / 2) + std::string(50, '\x55'),
       kErrorLoadingFitsFile},
      {"gzip signature alone", "\x1f\x8b", kErrorLoadingFitsFile},
      {"extension cut short", empty + image.substr(0, 500), kErrorLoadingFitsFile},
  };
  for (const Refused& r : refused) {
    failure.clear();
    EXPECT_FALSE(FitsReader::open(dir.write("refused.fits", r.bytes), &failure)) << r.name;
    EXPECT_EQ(failure, r.failure) << r.name;
  }

  // A plain primary image keeps the own path: the file itself.
  reader = FitsReader::open(dir.write("plain.fits", plain));
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->decoded());
}

}  // namespace
}  // namespace vv
