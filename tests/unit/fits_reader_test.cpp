#include "fits/fits_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fits/image_display.h"
#include "fits_test_file.h"

namespace vv {
namespace {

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
