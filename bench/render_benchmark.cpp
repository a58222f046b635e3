// The render pass, the histogram pass and the 8-bit conversion of large files
// of each sample type, each beside a plain read of the same file (in the page
// cache) measured in the same run. The counter x_read is the operation's time
// over the read's time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fits/convert8.h"
#include "fits/headless_display.h"
#include "fits/render.h"
#include "support/fits_bytes.h"

namespace {

using vv::test::fixedCard;

using Clock = std::chrono::steady_clock;

class Files {
 public:
  ~Files() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  // 8192 x 8192 samples (5000 x 8192 for -64, whose rows hold at most 5000),
  // a sky with a gradient and noise so every table entry and branch is used.
  const std::string& file(int bitpix) {
    auto it = paths_.find(bitpix);
    if (it != paths_.end()) return it->second;
    if (dir_.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "vv-bench-XXXXXX").string();
      if (!mkdtemp(pattern.data())) std::abort();
      dir_ = pattern;
    }
    const int width = bitpix == -64 ? 5000 : 8192, height = 8192, bytes = std::abs(bitpix) / 8;
    const std::string path = dir_ + "/b" + std::to_string(bitpix + 100) + ".fits";
    std::string header = fixedCard("SIMPLE", "T") + fixedCard("BITPIX", std::to_string(bitpix)) +
                         fixedCard("NAXIS", "2") + fixedCard("NAXIS1", std::to_string(width)) +
                         fixedCard("NAXIS2", std::to_string(height)) + "END";
    header.resize(2880, ' ');
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), f);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * bytes);
    std::uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const double v = (bitpix == 8 ? 0.0 : 1000.0) + (x + y) * (bitpix == 8 ? 0.015 : 3.5) +
                         (seed >> 24) % 64;
        vv::test::putSample(bitpix, v, &row[static_cast<std::size_t>(x) * bytes]);
      }
      std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
    return paths_[bitpix] = path;
  }
  std::string target(int bitpix) const {
    return dir_ + "/out" + std::to_string(bitpix + 100) + ".fits8";
  }

 private:
  std::string dir_;
  std::map<int, std::string> paths_;
};

Files files;

// A plain read of the whole file into one 1 MiB buffer.
void plainRead(const std::string& path) {
  static std::vector<char> buffer(1 << 20);
  const int fd = ::open(path.c_str(), O_RDONLY);
  while (::read(fd, buffer.data(), buffer.size()) > 0) benchmark::ClobberMemory();
  ::close(fd);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The best of five plain reads: the floor the operation is compared with.
double readFloor(const std::string& path) {
  plainRead(path);  // into the page cache
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    plainRead(path);
    best = std::min(best, seconds(Clock::now() - t0));
  }
  return best;
}

template <typename Op>
void measure(benchmark::State& state, const std::string& path, Op op) {
  const double floor = readFloor(path);
  // One untimed run first, so every sample type meets the state a re-render
  // meets (file pages cached, the last picture's memory kept for the next),
  // not only the type that happens to run first.
  op();
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    op();
    total += seconds(Clock::now() - t0);
  }
  state.counters["x_read"] = total / static_cast<double>(state.iterations()) / floor;
  state.counters["read_ms"] = floor * 1e3;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void BM_PlainRead(benchmark::State& state) {
  const std::string& path = files.file(static_cast<int>(state.range(0)));
  plainRead(path);
  for (auto _ : state) plainRead(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void BM_RenderPass(benchmark::State& state) {
  const std::string& path = files.file(static_cast<int>(state.range(0)));
  vv::FitsState fits;
  vv::SimpleControls controls;
  measure(state, path, [&] {
    vv::HeadlessDisplay display;  // a fresh picture each time, as a new file gets
    vv::LoadFitsImage(path, fits, display, controls);
    benchmark::DoNotOptimize(display.picture().data());
  });
}

void BM_HistogramPass(benchmark::State& state) {
  const std::string& path = files.file(static_cast<int>(state.range(0)));
  vv::FitsState fits;
  vv::SimpleControls controls;
  vv::HeadlessDisplay display;
  measure(state, path, [&] { vv::AutoRangeFitsImage(path, fits, display, controls); });
}

void BM_Conversion(benchmark::State& state) {
  const int bitpix = static_cast<int>(state.range(0));
  const std::string& path = files.file(bitpix);
  vv::FitsState fits;
  vv::SimpleControls controls;
  const std::string target = files.target(bitpix);
  measure(state, path, [&] { vv::convertTo8BitFits(path, target, false, fits, controls); });
}

#define VV_SAMPLE_TYPES Arg(8)->Arg(16)->Arg(32)->Arg(-32)->Arg(-64)
BENCHMARK(BM_PlainRead)->VV_SAMPLE_TYPES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPass)->VV_SAMPLE_TYPES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistogramPass)->VV_SAMPLE_TYPES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Conversion)
    ->Arg(16)
    ->Arg(32)
    ->Arg(-32)
    ->Arg(-64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
