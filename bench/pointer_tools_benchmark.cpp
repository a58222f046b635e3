// Pointer moves over a 20000 x 20000 16-bit picture with the readout bar, the
// pixel table (9 x 9) and the magnifier open, against the picture's paint
// alone (the part in view, 1920 x 1080 at most, repainted), both measured
// here in the same run: x_paint is a move's whole time (readout, caption,
// status line, bar, table, magnifier and every paint they ask for) over the
// picture's paint; x_bare the same move with the tools closed over it;
// cross_hair_us the paint of the cross-hair's two places alone.
// Reported, not asserted.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScrollArea>

#include "driven_viewer.h"
#include "fits/render.h"
#include "support/fake_dialogs.h"
#include "noise_image_file.h"
#include "ui/app_state.h"
#include "ui/image_window.h"
#include "ui/main_window_widgets.h"
#include "ui/picture_control.h"
#include "ui/pixel_tools_window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSize = 20000;

// One pointer move over Image1 to control pixel at, and every paint it asks for.
void moveTo(vv::TRealsky& window, QPoint at) {
  const QPointF local(at);
  QMouseEvent move(QEvent::MouseMove, local, window.Image1->mapToGlobal(local), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window.Image1, &move);
  QApplication::processEvents();
}

void BM_PointerMovesWithTools(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "veskavue-pointer-benchmark.fit").string();
  if (!vv::bench::writeNoiseImage(path, kSize, 3, false)) {
    state.SkipWithError("the 800 MB picture file cannot be written in the temporary folder");
    return;
  }
  vv::AppState app;
  vv::test::FakeDialogs dialogs;
  vv::bench::DrivenViewer viewer(app, dialogs);
  viewer.widgets().auto_adjust->setChecked(false);
  viewer.widgets().north_arrow->setChecked(true);
  vv::TRealsky& window = viewer.imageWindow();
  window.document().file = path;
  window.show();
  vv::LoadFitsImage(path, window.document().fits, window, viewer.controls());
  QApplication::processEvents();
  const QSize shown = window.scrollArea()->viewport()->size();
  // A path of moves over the shown part, a pixel or a few apart.
  std::vector<QPoint> moves;
  for (int i = 0; i < 400; ++i)
    moves.emplace_back(40 + (i * 3) % (shown.width() - 80), 40 + (i * 7) % (shown.height() - 80));
  const auto timed = [&](auto&& each) {
    const auto t0 = Clock::now();
    for (QPoint p : moves) each(p);
    return std::chrono::duration<double>(Clock::now() - t0).count() / moves.size();
  };
  auto* tools = viewer.window().findChild<QAction*>("PixelTools1");
  auto* bar = viewer.window().findChild<QAction*>("StatusBar1");
  for (auto _ : state) {
    tools->setChecked(false);
    bar->setChecked(false);
    QApplication::processEvents();
    // The picture's paint: the part of it in view, repainted.
    const QRect inView(-window.Image1->pos(), shown);
    const double paint = timed([&](QPoint) { window.Image1->repaint(inView); });
    const double crossHair = timed([&](QPoint p) {
      window.Image1->repaint(QRect(p - QPoint(16, 16), QSize(32, 32)));
      window.Image1->repaint(QRect(p + QPoint(-13, -13), QSize(32, 32)));
    });
    const double bare = timed([&](QPoint p) { moveTo(window, p); });
    tools->setChecked(true);
    bar->setChecked(true);
    if (auto* w = viewer.window().findChild<vv::PixelToolsWindow*>("PixelTools"))
      w->setTableSize(9);
    QApplication::processEvents();
    const double withTools = timed([&](QPoint p) { moveTo(window, p); });
    bar->setChecked(false);
    QApplication::processEvents();
    state.counters["table_magnifier_us"] = 1e6 * timed([&](QPoint p) { moveTo(window, p); });
    state.counters["paint_us"] = 1e6 * paint;
    state.counters["cross_hair_us"] = 1e6 * crossHair;
    state.counters["move_us"] = 1e6 * bare;
    state.counters["tools_us"] = 1e6 * withTools;
    state.counters["x_paint"] = withTools / paint;
    state.counters["x_bare"] = bare / paint;
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_PointerMovesWithTools)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vv::bench::runOffscreenBenchmarks(argc, argv, "veskavue-pointer-benchmark");
}
