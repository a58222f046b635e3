// A zoom-out by 8 of a 20000 x 20000 16-bit picture: the load and the first
// paint of the zoomed-out view, box-filtered (fits/box_average.h, as the
// image window shows it) against the nearest-pixel decimation the window
// showed before, measured in the same run. x_decimated is the box-filtered
// view's time (render, shrink, paint copy) over the decimated one's (render,
// nearest copy); box_x_copy the shrink alone over the nearest copy alone.
// Best of three each, after a run that warms the page cache. Reported, not
// asserted.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fits/box_average.h"
#include "fits/headless_display.h"
#include "fits/render.h"
#include "noise_image_file.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSize = 20000, kFactor = 8;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// kSize x kSize 16-bit samples: a sky of noise and single-pixel stars.
class StarFile {
 public:
  StarFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vv-zoom-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    path_ = dir_ + "/stars.fits";
    written_ = vv::bench::writeNoiseImage(path_, kSize, 7, true);
  }
  ~StarFile() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& path() const { return path_; }
  bool written() const { return written_; }

 private:
  std::string dir_, path_;
  bool written_ = false;
};

// The picture control's nearest-pixel rule: the source pixel under the
// centre of control pixel i.
int sourceIndex(int i, int control, int picture) {
  return static_cast<int>((2LL * i + 1) * picture / (2LL * control));
}

// What the paint makes of a grey raster shown at width x height: 32-bit
// pixels, each the grey of its nearest source pixel (the decimated view), or
// of the pixel itself when the sizes agree (the box-filtered view's paint).
void paintCopy(const vv::Raster& shown, int width, int height, std::vector<std::uint32_t>& out) {
  std::vector<int> columns(static_cast<std::size_t>(width));
  for (int i = 0; i < width; ++i)
    columns[static_cast<std::size_t>(i)] = sourceIndex(i, width, shown.width());
  for (int j = 0; j < height; ++j) {
    const std::uint8_t* src = shown.row(sourceIndex(j, height, shown.height()));
    std::uint32_t* dst = out.data() + static_cast<std::size_t>(j) * width;
    for (int c : columns) *dst++ = 0xff000000u | (std::uint32_t{src[c]} * 0x010101u);
  }
}

template <typename F>
double bestOfThree(F&& run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    run();
    best = std::min(best, seconds(Clock::now() - t0));
  }
  return best;
}

void BM_ZoomOutByEight(benchmark::State& state) {
  static const StarFile file;
  if (!file.written()) {
    state.SkipWithError("the 800 MB picture file cannot be written in the temporary folder");
    return;
  }
  vv::FitsState fits;
  vv::SimpleControls controls;
  controls.north_arrow = false;
  vv::HeadlessDisplay display;
  vv::LoadFitsImage(file.path(), fits, display, controls);  // warms the page cache
  const int w = kSize / kFactor, h = kSize / kFactor;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
  for (auto _ : state) {
    const double render = bestOfThree([&] {
      vv::HeadlessDisplay again;
      vv::LoadFitsImage(file.path(), fits, again, controls);
      benchmark::DoNotOptimize(again.picture().data());
    });
    const vv::Raster& picture = display.picture();
    const double decimated = bestOfThree([&] { paintCopy(picture, w, h, out); });
    vv::Raster shrunk;
    const double box = bestOfThree([&] { shrunk = vv::boxAveraged(picture, w, h); });
    const double copy = bestOfThree([&] { paintCopy(shrunk, w, h, out); });
    benchmark::DoNotOptimize(out.data());
    state.counters["render_s"] = render;
    state.counters["box_s"] = box;
    state.counters["nearest_s"] = decimated;
    state.counters["x_decimated"] = (render + box + copy) / (render + decimated);
    state.counters["box_x_copy"] = box / decimated;
  }
}
BENCHMARK(BM_ZoomOutByEight)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
