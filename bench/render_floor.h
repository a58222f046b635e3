// The figure other passes over a file are put beside: the standard render
// pass of the viewer over it (north arrow off), best of five after one run
// that warms the page cache.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "fits/headless_display.h"
#include "fits/render.h"

namespace vv::bench {

inline double renderFloor(const std::string& path) {
  using Clock = std::chrono::steady_clock;
  FitsState fits;
  SimpleControls controls;
  controls.north_arrow = false;
  double best = 1e9;
  for (int i = 0; i < 6; ++i) {
    HeadlessDisplay display;
    const auto t0 = Clock::now();
    LoadFitsImage(path, fits, display, controls);
    benchmark::DoNotOptimize(display.picture().data());
    if (i > 0) best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace vv::bench
