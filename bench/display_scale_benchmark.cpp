// The limits of the display scales against the standard render pass of the
// same file, measured in the same run: x_render is the limit computation's
// mean time over the render pass's (best of five), best_x_render its best
// time over the same. min/max and the percentiles
// read every sample once; zscale reads a sample only.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fits/display_scale.h"
#include "fits/headless_display.h"
#include "render_floor.h"
#include "fits/render.h"
#include "support/fits_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSize = 8192;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class Files {
 public:
  ~Files() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  // kSize x kSize samples of a sky with a gradient and noise, around 10^6 for
  // the 32-bit file, below 1 for the float file.
  const std::string& file(int bitpix) {
    if (auto it = paths_.find(bitpix); it != paths_.end()) return it->second;
    if (dir_.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "vv-scale-XXXXXX").string();
      if (!mkdtemp(pattern.data())) std::abort();
      dir_ = pattern;
    }
    const int bytes = std::abs(bitpix) / 8;
    const std::string path = dir_ + "/s" + std::to_string(bitpix + 100) + ".fits";
    using vv::test::fixedCard;
    std::string header = fixedCard("SIMPLE", "T") + fixedCard("BITPIX", bitpix) +
                         fixedCard("NAXIS", 2) + fixedCard("NAXIS1", kSize) +
                         fixedCard("NAXIS2", kSize) + "END";
    header.resize(2880, ' ');
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), f);
    std::vector<unsigned char> row(static_cast<std::size_t>(kSize) * bytes);
    std::uint32_t seed = 1;
    const double base = bitpix == 32 ? 1.0e6 : bitpix < 0 ? 0.1 : 1000.0;
    const double step = bitpix < 0 ? 1e-5 : 0.01;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const double v = base + (x + y) * step + ((seed >> 24) % 64) * step * 10;
        vv::test::putSample(bitpix, v, &row[static_cast<std::size_t>(x) * bytes]);
      }
      std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
    return paths_[bitpix] = path;
  }

 private:
  std::string dir_;
  std::map<int, std::string> paths_;
};

Files files;

using vv::bench::renderFloor;

void BM_Limits(benchmark::State& state) {
  const int bitpix = static_cast<int>(state.range(0));
  const auto rule = static_cast<vv::ScaleLimits>(state.range(1));
  const std::string& path = files.file(bitpix);
  const double floor = renderFloor(path);
  const int fd = ::open(path.c_str(), O_RDONLY);
  const vv::ImageLayout image{fd,    2880,  vv::sampleFormatFor(bitpix),
                              kSize, kSize, vv::readPhysicalScaling(fd, 2880)};
  double total = 0, best = 1e9;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const vv::ValueLimits limits = vv::computeValueLimits(rule, image);
    const double took = seconds(Clock::now() - t0);
    total += took;
    best = std::min(best, took);
    benchmark::DoNotOptimize(limits);
  }
  ::close(fd);
  state.SetLabel(vv::scaleLimitsName(rule));
  state.counters["x_render"] = total / static_cast<double>(state.iterations()) / floor;
  state.counters["best_x_render"] = best / floor;
  state.counters["render_ms"] = floor * 1e3;
}

void rules(benchmark::internal::Benchmark* b) {
  for (const int bitpix : {16, 32, -32})
    for (const auto rule :
         {vv::ScaleLimits::minmax, vv::ScaleLimits::percentile995, vv::ScaleLimits::zscale})
      b->Args({bitpix, static_cast<int>(rule)});
}
BENCHMARK(BM_Limits)->Apply(rules)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
