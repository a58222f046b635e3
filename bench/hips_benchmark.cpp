// A 30' x 30' cut-out at subsampling 1 from a local HiPS tree of 512 x 512
// 16-bit tiles at order 9 (0.8" pixels, as CDS's DSS2 trees), against reading
// the tile files the field needs from the page cache. The tree (only the
// tiles around the field) is made in a temporary folder at the first run. The
// cut-out's counter "vs_reading" is its time per cut over the baseline's;
// "vs_reading_writing" over the baseline's and that of writing a file of the
// cut-out's size from memory as the result is written (AtomicFile: temporary
// file, flushed to the disk, renamed), which no cut-out can do without.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <healpix_base.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "fits/atomic_file.h"
#include "getdss.h"
#include "hips_cutout.h"
#include "hips_tree.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOrder = 9, kBits = 9, kWidth = 1 << kBits;
constexpr double kRa = 1.2, kDec = 0.7, kFieldArcmin = 30;

struct Tree {
  fs::path dir;
  std::string result;
  std::vector<std::string> tiles;  // those the cut-out reads
  std::size_t resultBytes = 0;     // of the cut-out's file
  bool ok = false;

  Tree() {
    std::string t = (fs::temp_directory_path() / "getdss-hips-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) return;
    dir = t;
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    fs::create_directories(dir / "config/veskavue");
    std::ofstream(dir / "config/veskavue/surveys.conf")
        << "[bench]\ntitle = Bench\nhips = " << (dir / "tree").string() << "\n";
    fs::create_directories(dir / "tree");
    std::ofstream(dir / "tree/properties")
        << "hips_order = " << kOrder << "\nhips_tile_width = " << kWidth
        << "\nhips_tile_format = fits\nhips_frame = equatorial\n";
    result = (dir / "cut.fits").string();
    // Every tile within the field's half diagonal and a tile's size.
    const Healpix_Base2 base(kOrder, NEST);
    const double radius =
        kFieldArcmin / 60 * std::numbers::pi / 180 * std::sqrt(0.5) + 2 * base.max_pixrad();
    std::vector<int64> found;
    base.query_disc_inclusive(pointing(std::numbers::pi / 2 - kDec, kRa), radius, found);
    std::string header;
    for (const char* card :
         {"SIMPLE  =                    T", "BITPIX  =                   16",
          "NAXIS   =                    2", "NAXIS1  =                  512",
          "NAXIS2  =                  512", "BZERO   =                32768", "END"})
      header += std::string(card).append(80 - std::string(card).size(), ' ');
    header.resize(2880, ' ');
    std::string data(static_cast<std::size_t>(kWidth) * kWidth * 2, '\0');
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < data.size(); i += 2) {
      h ^= h >> 29;
      h *= 0xbf58476d1ce4e5b9ull;
      data[i] = static_cast<char>(0x90 + (h >> 60));
      data[i + 1] = static_cast<char>(h >> 52);
    }
    for (int64 tile : found) {
      const fs::path path = dir / "tree" / getdss::hipsTilePath(kOrder, tile);
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << header << data;
    }
    std::string error;
    const auto p = getdss::parseHipsProperties(
        "hips_order = 9\nhips_tile_width = 512\nhips_tile_format = fits\n", error);
    int order = 0;
    for (std::int64_t tile : getdss::hipsTilesFor(request(), *p, order))
      tiles.push_back((dir / "tree" / getdss::hipsTilePath(order, tile)).string());
    const long side =
        std::lround(kFieldArcmin / 60 * std::numbers::pi / 180 / getdss::hipsPixelSize(*p, kOrder));
    resultBytes = (static_cast<std::size_t>(side * side) * 4 + 2 * 2880 - 1) / 2880 * 2880;
    ok = !tiles.empty();
  }
  ~Tree() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  ImageRequest request() const {
    ImageRequest r{};
    r.supplementDir = r.dataDir = "";
    r.resultFile = result.c_str();
    r.subsample = 1;
    r.ra = kRa;
    r.dec = kDec;
    r.width = r.height = kFieldArcmin;
    return r;
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

double baselineSeconds = 0, writeSeconds = 0;

void BM_ReadTilesFromPageCache(benchmark::State& state) {
  Tree& t = tree();
  if (!t.ok) {
    state.SkipWithError("no tree");
    return;
  }
  std::vector<char> buffer(static_cast<std::size_t>(kWidth) * kWidth * 2 + 2880);
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (const std::string& path : t.tiles) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        bytes += static_cast<std::size_t>(n);
      ::close(fd);
      benchmark::DoNotOptimize(buffer.data());
    }
  baselineSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["tiles"] = static_cast<double>(t.tiles.size());
}
BENCHMARK(BM_ReadTilesFromPageCache)->Unit(benchmark::kMillisecond);

void BM_WriteResultSizedFile(benchmark::State& state) {
  Tree& t = tree();
  if (!t.ok) {
    state.SkipWithError("no tree");
    return;
  }
  const std::vector<unsigned char> bytes(t.resultBytes, 0x5a);
  const std::string target = t.result + ".floor";
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    vv::AtomicFile file(target);
    if (!file.write(bytes.data(), bytes.size()) || !file.commit()) state.SkipWithError("no file");
  }
  writeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                 static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_WriteResultSizedFile)->Unit(benchmark::kMillisecond);

void BM_HipsCutout30ArcminS1(benchmark::State& state) {
  Tree& t = tree();
  const ImageRequest r = t.request();
  if (!t.ok) {
    state.SkipWithError("no tree");
    return;
  }
  // Warm: the tree's files and the survey list read once before the clock.
  if (ImageExtractFromSurvey(&r, "bench", nullptr) != GETDSS_OK) {
    state.SkipWithError("cut-out failed");
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (ImageExtractFromSurvey(&r, "bench", nullptr) != GETDSS_OK)
      state.SkipWithError("cut-out failed");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  if (baselineSeconds > 0) state.counters["vs_reading"] = seconds / baselineSeconds;
  if (baselineSeconds + writeSeconds > 0)
    state.counters["vs_reading_writing"] = seconds / (baselineSeconds + writeSeconds);
}
// The cut-out runs on several threads: the wall clock is its time.
BENCHMARK(BM_HipsCutout30ArcminS1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
