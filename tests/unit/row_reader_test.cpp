#include "fits/row_reader.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fits/convert8.h"
#include "fits/fits_reader.h"
#include "fits/headless_display.h"
#include "fits/parallel_rows.h"
#include "fits/render.h"
#include "support/fake_viewer_controls.h"
#include "support/fits_bytes.h"
#include "support/temp_dir.h"

namespace vv {
namespace {

using test::imageHeader;
using Kind = ConversionOutcome::Kind;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

// A 16-bit image of width x height samples whose data the file holds in
// full; the data are a hole (zeros) so a large one costs no disk.
std::string sparseImage(const test::TempDir& dir, const std::string& name, int width, int height) {
  const std::string path = dir.write(name, imageHeader(16, width, height));
  const auto bytes = static_cast<off_t>(2880 + std::uint64_t{2} * width * height);
  if (::truncate(path.c_str(), bytes) != 0) throw std::runtime_error("cannot size " + path);
  return path;
}

// What a file of 3 rows of 6 bytes, 2 bytes in front, holds at each length:
// whole rows, the bytes of the row it ends in, and what each read gives.
TEST(ImageRows, SettleWhatTheFileHolds) {
  struct Case {
    const char* name;
    std::size_t length;
    int whole;
    std::size_t part;
  };
  const Case cases[] = {
      {"every row", 20, 3, 0},
      {"longer than the rows", 27, 3, 0},
      {"ends inside row 1", 12, 1, 4},
      {"ends at row 2's start", 14, 2, 0},
      {"one byte of row 0", 3, 0, 1},
      {"nothing past the offset", 2, 0, 0},
      {"shorter than the offset", 1, 0, 0},
  };
  test::TempDir dir;
  std::string bytes(27, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("rows", bytes.substr(0, c.length));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const ImageRows rows(RowSpan{fd, 2, 3, 3, 6});
    EXPECT_EQ(rows.whole(), c.whole);
    EXPECT_EQ(rows.partBytes(), c.part);
    for (int first = 0; first < 3; ++first) {
      std::vector<std::uint8_t> got(19, 0xEE);  // one byte past the most a read gives
      const std::size_t n = rows.read(got.data(), first, 3 - first);
      EXPECT_EQ(n, rows.heldBytes(first, 3 - first)) << first;
      const std::size_t from = 2 + 6 * static_cast<std::size_t>(first);
      const std::size_t expected =
          c.length > from ? std::min<std::size_t>(c.length - from, 18 - 6 * first) : 0;
      EXPECT_EQ(n, expected) << first;
      for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(got[k], from + k) << first << " " << k;
      EXPECT_EQ(got[n], 0xEE) << "nothing past what is held, from row " << first;
    }
    EXPECT_FALSE(rows.changed());
    ::close(fd);
  }
}

TEST(ImageRows, ShrinkingOrGrowingIsAChange) {
  test::TempDir dir;
  for (const off_t to : {off_t{8}, off_t{40}}) {
    SCOPED_TRACE(to);
    const std::string path = dir.write("rows", std::string(20, 'x'));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const ImageRows rows(RowSpan{fd, 2, 3, 3, 6});
    ASSERT_EQ(::truncate(path.c_str(), to), 0);
    std::vector<std::uint8_t> buffer(18);
    rows.read(buffer.data(), 0, 3);
    EXPECT_TRUE(rows.changed());
    ::close(fd);
  }
}

// A source cut to half its length from another thread once the conversion
// writes its samples: refused as short, nothing written, the old target
// kept. Both the threaded path (large file) and the row-by-row one (small).
// The cut must come while the samples are being read; a run where the
// conversion was past half of them first is made again.
TEST(ShrinkingFile, ConversionIsRefusedAndTheOldTargetStays) {
  struct Case {
    const char* name;
    int width, height;
    bool sizedAtOnce;  // the temporary file takes its full size before the samples
  };
  const Case cases[] = {{"by blocks on threads", 8000, 6000, true},
                        {"row by row", 2000, 1900, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string source = sparseImage(dir, "in.fits", c.width, c.height);
    const std::string target = (dir.path() / "out.fits").string();
    const std::uint64_t dataBytes = std::uint64_t{2} * c.width * c.height;
    bool cutWhileRunning = false;
    for (int attempt = 0; attempt < 20 && !cutWhileRunning; ++attempt) {
      ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(2880 + dataBytes)), 0);
      std::ofstream(target) << "old target";
      std::atomic<bool> done{false}, cut{false};
      std::thread cutter([&] {
        // The temporary file past its header block and short of half its
        // samples: they are on their way, and far from all read.
        const std::uint64_t half = 2880 + dataBytes / 4;
        while (!done.load()) {
          for (const std::string& name : namesIn(dir.path())) {
            struct stat st {};
            if (name[0] != '.' || ::stat((dir.path() / name).c_str(), &st) != 0 ||
                st.st_size <= 2880)
              continue;
            // The threaded path sizes the file at once, right before the
            // samples; row by row, the file grows with them.
            if ((c.sizedAtOnce || static_cast<std::uint64_t>(st.st_size) < half) &&
                ::truncate(source.c_str(), static_cast<off_t>(2880 + dataBytes / 2)) == 0)
              cut = true;
            return;
          }
        }
      });
      FitsState state;
      test::FakeViewerControls controls;
      const ConversionOutcome out = convertTo8BitFits(source, target, false, state, controls);
      done = true;
      cutter.join();
      if (!cut) continue;
      cutWhileRunning = true;
      EXPECT_EQ(out.kind, Kind::refused);
      EXPECT_EQ(out.text, kShorterThanHeader);
      EXPECT_TRUE(readAll(target) == "old target") << "the old target is kept";
      EXPECT_EQ(namesIn(dir.path()).size(), 2u) << "no temporary file left";
    }
    EXPECT_TRUE(cutWhileRunning) << "the cut never came while the conversion ran";
  }
}

// A display whose rows, once the first block of them is done, lose the
// second half of their file.
class CuttingDisplay : public HeadlessDisplay, PictureRowSink {
 public:
  explicit CuttingDisplay(std::string path, off_t to) : path_(std::move(path)), to_(to) {}
  PictureRowSink* pictureRowSink(const Raster&, unsigned) override { return this; }
  void rowsDone(const Raster&, unsigned, int, int) override {
    if (!cut_.exchange(true)) ::truncate(path_.c_str(), to_);
  }

 private:
  std::string path_;
  off_t to_;
  std::atomic<bool> cut_{false};
};

TEST(ShrinkingFile, RenderKeepsThePreviousPictureAndSaysSo) {
  test::TempDir dir;
  const int width = 4000, height = 3000;
  const std::string source = sparseImage(dir, "in.fits", width, height);
  CuttingDisplay display(source, static_cast<off_t>(2880 + std::uint64_t{width} * height));
  FitsState state;
  test::FakeViewerControls controls;
  setRowThreads(2);
  LoadFitsImage(source, state, display, controls);
  setRowThreads(0);
  EXPECT_EQ(display.beeps(), 1);
  ASSERT_FALSE(display.paintedTexts().empty());
  EXPECT_EQ(display.paintedTexts().back(), kShorterThanHeader);
  // The samples are zeros, black in the picture; a failed load shows white.
  ASSERT_EQ(display.picture().height(), height);
  EXPECT_EQ(display.picture().row(height - 1)[width - 1], 255) << "the rows read are not shown";
  EXPECT_EQ(state.header.bitpix, 8) << "no 8-bit conversion offered";
}

}  // namespace
}  // namespace vv
