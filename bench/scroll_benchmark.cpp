// A user scroll of background or brightness on a 2048 x 2048 16-bit image:
// the whole re-render from the file plus the repaint of the picture, as a
// ratio to the render pass alone, both measured here in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>

#include "driven_viewer.h"
#include "fits/render.h"
#include "ui/dialog_provider.h"
#include "ui/app_state.h"
#include "ui/image_window.h"
#include "ui/main_window_widgets.h"
#include "support/fake_dialogs.h"
#include "support/fits_bytes.h"

namespace {

std::string writeImage(int side) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "veskavue-scroll-benchmark.fit").string();
  const std::string header = vv::test::imageHeader(16, side, side);
  std::string data(static_cast<std::size_t>(side) * side * 2, '\0');
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < data.size(); i += 2) {
    seed = seed * 1664525u + 1013904223u;
    const std::uint16_t v = static_cast<std::uint16_t>(1000 + (seed >> 20));
    data[i] = static_cast<char>(v >> 8);
    data[i + 1] = static_cast<char>(v & 0xff);
  }
  data.resize((data.size() + 2879) / 2880 * 2880, '\0');
  std::ofstream(path, std::ios::binary) << header << data;
  return path;
}

void BM_ScrollRerenderAndRepaint(benchmark::State& state) {
  const std::string path = writeImage(2048);
  vv::AppState app;
  app.extractionLibraryPath = VV_GETDSS_LIBRARY;
  vv::test::FakeDialogs dialogs;
  vv::bench::DrivenViewer viewer(app, dialogs);
  viewer.widgets().auto_adjust->setChecked(false);
  vv::TRealsky& window = viewer.imageWindow();
  window.document().file = path;
  window.show();
  vv::LoadFitsImage(path, window.document().fits, window, viewer.controls());
  window.Image1->repaint();
  QApplication::processEvents();

  using Clock = std::chrono::steady_clock;
  double renderSeconds = 0, scrollSeconds = 0, paintSeconds = 0;
  int step = 0;
  for (auto _ : state) {
    // The render pass alone: decode, scale, picture handed to the window.
    const auto t0 = Clock::now();
    vv::LoadFitsImage(path, window.document().fits, window, viewer.controls());
    const auto t1 = Clock::now();
    // A user scroll: the bar's action, the re-render, then the paint it asks for.
    viewer.widgets().background->triggerAction(step++ % 2 ? QAbstractSlider::SliderSingleStepSub
                                                          : QAbstractSlider::SliderSingleStepAdd);
    const auto tp = Clock::now();
    window.Image1->repaint();
    const auto t2 = Clock::now();
    paintSeconds += std::chrono::duration<double>(t2 - tp).count();
    renderSeconds += std::chrono::duration<double>(t1 - t0).count();
    const double scroll = std::chrono::duration<double>(t2 - t1).count();
    scrollSeconds += scroll;
    state.SetIterationTime(scroll);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["render_ms"] = 1000 * renderSeconds / n;
  state.counters["scroll_repaint_ms"] = 1000 * scrollSeconds / n;
  state.counters["ratio_to_render"] = scrollSeconds / renderSeconds;
  state.counters["repaint_ms"] = 1000 * paintSeconds / n;
  state.counters["shown_width"] = window.scrollArea()->viewport()->width();
  state.counters["shown_height"] = window.scrollArea()->viewport()->height();
  std::filesystem::remove(path);
}
BENCHMARK(BM_ScrollRerenderAndRepaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vv::bench::runOffscreenBenchmarks(argc, argv, "veskavue-scroll-benchmark");
}
