// Aligning a 4096 x 4096 image bilinearly onto another's grid (reading it
// into physical values and resampling it through both solutions) beside one
// render pass over the reference, measured in the same run. The counter
// x_render is the alignment's time over the render pass's. Two cases: plain
// TAN headers (the closed-form linear solution) and SIN headers (WCSLIB).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fits/headless_display.h"
#include "render_floor.h"
#include "fits/physical_image.h"
#include "fits/render.h"
#include "fits/resample.h"
#include "support/fits_bytes.h"

namespace {

using vv::test::fixedCard;
using Clock = std::chrono::steady_clock;
constexpr int kSize = 4096;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.12G", v);
  return text;
}

class Files {
 public:
  ~Files() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  // A 16-bit image of a noisy gradient on a grid of 1"/px (rotated by angle
  // and scaled by scale) about (150, 30) degrees, in projection code.
  std::string file(const std::string& name, const char* code, double angle, double scale) {
    if (dir_.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "vv-bench-XXXXXX").string();
      if (!mkdtemp(pattern.data())) std::abort();
      dir_ = pattern;
    }
    const std::string path = dir_ + "/" + name + ".fits";
    if (std::filesystem::exists(path)) return path;
    const double a = angle * 3.14159265358979 / 180, s = scale / 3600;
    std::string header =
        fixedCard("SIMPLE", "T") + fixedCard("BITPIX", "16") + fixedCard("NAXIS", "2") +
        fixedCard("NAXIS1", kSize) + fixedCard("NAXIS2", kSize) +
        fixedCard("CTYPE1", std::string("'RA---") + code + "'") +
        fixedCard("CTYPE2", std::string("'DEC--") + code + "'") + fixedCard("CRVAL1", "150.0") +
        fixedCard("CRVAL2", "30.0") + fixedCard("CRPIX1", number(kSize / 2 + 0.5)) +
        fixedCard("CRPIX2", number(kSize / 2 + 0.5)) +
        fixedCard("CD1_1", number(-s * std::cos(a))) + fixedCard("CD1_2", number(s * std::sin(a))) +
        fixedCard("CD2_1", number(s * std::sin(a))) + fixedCard("CD2_2", number(s * std::cos(a))) +
        "END";
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), f);
    std::vector<unsigned char> row(2 * kSize);
    std::uint32_t seed = 1;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        seed = seed * 1664525u + 1013904223u;
        vv::test::putSample(16, 1000.0 + (x + y) * 3.5 + (seed >> 24) % 64, &row[2 * x]);
      }
      std::fwrite(row.data(), 1, row.size(), f);
    }
    std::vector<unsigned char> pad((2880 - (2 * kSize * kSize) % 2880) % 2880, 0);
    std::fwrite(pad.data(), 1, pad.size(), f);
    std::fclose(f);
    return path;
  }

 private:
  std::string dir_;
};

Files files;

using vv::bench::renderFloor;

void BM_AlignBilinear(benchmark::State& state) {
  const char* code = state.range(0) == 0 ? "TAN" : "SIN";
  const std::string reference = files.file(std::string("ref") + code, code, 0, 1.0);
  const std::string in = files.file(std::string("in") + code, code, 30, 1.2);
  std::string failure;
  const auto grid = vv::readPhysicalImage(reference, &failure);
  if (!grid) {
    state.SkipWithError(failure.c_str());
    return;
  }
  const double floor = renderFloor(reference);
  double total = 0, reading = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const auto image = vv::readPhysicalImage(in, &failure);
    const auto t1 = Clock::now();
    const vv::FloatBuffer out = vv::resampleOntoBuffer(*image, grid->width, grid->height,
                                                       grid->solution, vv::Interpolation::bilinear);
    benchmark::DoNotOptimize(out.data());
    const auto t2 = Clock::now();
    total += seconds(t2 - t0);
    reading += seconds(t1 - t0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["x_render"] = total / n / floor;
  // The two parts: reading the image into values, resampling them.
  state.counters["read_ms"] = reading / n * 1e3;
  state.counters["resample_ms"] = (total - reading) / n * 1e3;
  state.counters["render_ms"] = floor * 1e3;
  state.SetLabel(code);
}

}  // namespace

BENCHMARK(BM_AlignBilinear)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK_MAIN();
