// From a Stellarium Goto to the painted picture: a 30' field of the demo
// survey requested through the telescope server, as a ratio to the same
// request started from the window itself (the "Get It" path) and painted,
// both measured here in the same run. The ratio is the link's own cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>

#include "links/stellarium_message.h"
#include "sky/angle_text.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"
#include "support/fake_dialogs.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPi = std::numbers::pi;

// Counts the picture's paints.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void BM_GotoToPaintedField(benchmark::State& state) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / "veskavue-links-benchmark").string();
  std::filesystem::create_directories(dir);
  quint16 port = 0;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
  }
  std::ofstream(dir + "/veskavue.conf") << "[stellarium]\nport = " << port
                                        << "\n[samp]\nenabled = false\n[kstars]\nenabled = false\n";
  vv::AppState app;
  app.extractionLibraryPath = VV_GETDSS_LIBRARY;
  vv::test::FakeDialogs dialogs;
  vv::Tmainwindow mainwindow(app, dialogs);
  auto& ui = vv::widgetsOf(mainwindow);
  ui.Edit3->setText(QStringLiteral("30"));
  ui.Edit4->setText(QStringLiteral("30"));
  ui.Edit8->setText(QString::fromStdString(dir + "/field.fits"));
  mainwindow.setUpLinks(dir + "/veskavue.conf");
  mainwindow.show();
  while (!app.ddeReady) QApplication::processEvents(QEventLoop::AllEvents, 10);
  QTcpSocket telescope;
  telescope.connectToHost(QHostAddress::LocalHost, port);
  telescope.waitForConnected(5000);
  PaintCounter counter;

  auto waitForPaint = [&](int before) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (counter.paints == before && Clock::now() < deadline)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  // The first request makes the image window; the paint filter then watches it.
  mainwindow.Button1Click();
  QApplication::processEvents();
  mainwindow.imageWindow()->Image1->installEventFilter(&counter);

  double gotoSeconds = 0, directSeconds = 0;
  int step = 0;
  for (auto _ : state) {
    const double dec = (89.1 + 0.05 * (step++ % 4)) * kPi / 180,
                 ra = (2.5 + 0.1 * (step % 3)) * kPi / 12;
    // The floor: the same field requested from the window and painted.
    ui.Edit1->setText(QString::fromStdString(vv::raToMinutesText(ra, ':')));
    ui.Edit2->setText(QString::fromStdString(vv::decToMinutesText(dec, ':')));
    int before = counter.paints;
    const auto t0 = Clock::now();
    mainwindow.Button1Click();
    waitForPaint(before);
    const auto t1 = Clock::now();
    // Through the link: the Goto's bytes to the painted picture.
    const auto message = vv::stellariumGotoToBytes(ra + 0.01, dec, 0);
    before = counter.paints;
    const auto t2 = Clock::now();
    telescope.write(reinterpret_cast<const char*>(message.data()), qint64(message.size()));
    telescope.flush();
    waitForPaint(before);
    const auto t3 = Clock::now();
    directSeconds += std::chrono::duration<double>(t1 - t0).count();
    const double viaGoto = std::chrono::duration<double>(t3 - t2).count();
    gotoSeconds += viaGoto;
    state.SetIterationTime(viaGoto);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["goto_to_paint_ms"] = 1000 * gotoSeconds / n;
  state.counters["get_it_to_paint_ms"] = 1000 * directSeconds / n;
  state.counters["ratio_to_get_it"] = gotoSeconds / directSeconds;
  mainwindow.closeLinks();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GotoToPaintedField)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QGuiApplication::setApplicationDisplayName(QStringLiteral("VESKAVUE"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
