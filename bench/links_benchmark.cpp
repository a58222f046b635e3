// From a partner's position to the painted picture: a 30' field of the demo
// survey requested by a Stellarium Goto through the telescope server, and by
// a SAMP coord.pointAt.sky through astropy's hub, each as a ratio to the same
// request started from the window itself (the "Get It" path) and painted,
// measured in the same run. The ratio is the link's own cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include "driven_viewer.h"
#include "links/samp_client.h"
#include "links/stellarium_message.h"
#include "sky/angle_text.h"
#include "support/fake_dialogs.h"
#include "ui/app_state.h"
#include "ui/image_window.h"
#include "ui/main_window_widgets.h"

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

// Runs the event loop until done() or the deadline; false at the deadline.
bool waitUntil(const std::function<bool()>& done, int seconds = 30) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The main window on the demo survey with its links set up from conf, the
// image window made by a first request and watched for paints.
class LinkedWindow {
 public:
  LinkedWindow(const std::string& dir, const std::string& conf) {
    std::ofstream(dir + "/veskavue.conf") << conf;
    app_.extractionLibraryPath = VV_GETDSS_LIBRARY;
    ui().Edit3->setText(QStringLiteral("30"));
    ui().Edit4->setText(QStringLiteral("30"));
    ui().Edit8->setText(QString::fromStdString(dir + "/field.fits"));
    viewer_.setUpLinks(dir + "/veskavue.conf");
    viewer_.window().show();
    waitUntil([&] { return viewer_.ddeReady(); });
    viewer_.getIt();
    QApplication::processEvents();
    viewer_.imageWindow().Image1->installEventFilter(&counter_);
  }
  ~LinkedWindow() { viewer_.closeLinks(); }

  // Seconds from start() to the next paint of the picture (the request it
  // runs included).
  double timeToPaint(const std::function<void()>& start) {
    const int before = counter_.paints;
    const auto t0 = Clock::now();
    start();
    waitUntil([&] { return counter_.paints != before; });
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
  // The floor: the field at ra, dec requested from the window and painted.
  double getItSeconds(double ra, double dec) {
    ui().Edit1->setText(QString::fromStdString(vv::raToMinutesText(ra, ':')));
    ui().Edit2->setText(QString::fromStdString(vv::decToMinutesText(dec, ':')));
    return timeToPaint([&] { viewer_.getIt(); });
  }
  vv::MainWindowWidgets& ui() { return viewer_.widgets(); }
  // The hint of a link's state label ("SAMP: registered with hub ...").
  QString linkState(const char* label) {
    auto* w = viewer_.window().findChild<QWidget*>(QLatin1String(label));
    return w ? w->toolTip() : QString();
  }

 private:
  vv::AppState app_;
  vv::test::FakeDialogs dialogs_;
  vv::bench::DrivenViewer viewer_{app_, dialogs_};
  PaintCounter counter_;
};

// Fields near the demo survey's pole, a different one each step.
void fieldOf(int step, double* ra, double* dec) {
  *dec = (89.1 + 0.05 * (step % 4)) * kPi / 180;
  *ra = (2.5 + 0.1 * (step % 3)) * kPi / 12;
}

void report(benchmark::State& state, const char* name, double viaLink, double direct) {
  const double n = static_cast<double>(state.iterations());
  state.counters[name] = 1000 * viaLink / n;
  state.counters["get_it_to_paint_ms"] = 1000 * direct / n;
  state.counters["ratio_to_get_it"] = viaLink / direct;
}

std::string benchDir(const char* name) {
  const std::string dir = (std::filesystem::temp_directory_path() / name).string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void BM_GotoToPaintedField(benchmark::State& state) {
  const std::string dir = benchDir("veskavue-links-benchmark");
  quint16 port = 0;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
  }
  double gotoSeconds = 0, directSeconds = 0;
  {
    LinkedWindow window(dir, "[stellarium]\nport = " + std::to_string(port) +
                                 "\n[samp]\nenabled = false\n[kstars]\nenabled = false\n");
    QTcpSocket telescope;
    telescope.connectToHost(QHostAddress::LocalHost, port);
    telescope.waitForConnected(5000);
    int step = 0;
    for (auto _ : state) {
      double ra = 0, dec = 0;
      fieldOf(step++, &ra, &dec);
      directSeconds += window.getItSeconds(ra, dec);
      // Through the link: the Goto's bytes to the painted picture.
      const auto message = vv::stellariumGotoToBytes(ra + 0.01, dec, 0);
      const double viaGoto = window.timeToPaint([&] {
        telescope.write(reinterpret_cast<const char*>(message.data()), qint64(message.size()));
        telescope.flush();
      });
      gotoSeconds += viaGoto;
      state.SetIterationTime(viaGoto);
    }
  }
  report(state, "goto_to_paint_ms", gotoSeconds, directSeconds);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GotoToPaintedField)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// astropy's hub with its lockfile at lockfile, until the process ends.
const char* const kHub =
    "import sys\n"
    "from astropy.samp import SAMPHubServer\n"
    "hub = SAMPHubServer(lockfile=sys.argv[1], web_profile=False)\n"
    "hub.start()\n"
    "print('started', flush=True)\n"
    "sys.stdin.read()\n"
    "hub.stop()\n";

void BM_PointAtToPaintedField(benchmark::State& state) {
  const std::string dir = benchDir("veskavue-samp-benchmark");
  const std::string lockfile = dir + "/lock";
  qputenv("SAMP_HUB", QByteArray("std-lockurl:file://") + lockfile.c_str());
  qputenv("XDG_CACHE_HOME", QByteArray(dir.c_str()) + "/cache");
  QProcess hub;
  hub.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  hub.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(kHub), QString::fromStdString(lockfile)});
  // astropy's log lines come first on the same output.
  bool started = false;
  if (hub.waitForStarted(5000))
    waitUntil(
        [&] {
          while (hub.canReadLine()) started = started || hub.readLine().startsWith("started");
          return started || hub.state() == QProcess::NotRunning;
        },
        60);
  if (!started) {
    state.SkipWithError("astropy's SAMP hub did not start (Debian: python3-astropy)");
    return;
  }
  double pointAtSeconds = 0, directSeconds = 0;
  {
    // Images are not sent on: the figure is the pointAt's path alone.
    LinkedWindow window(dir,
                        "[stellarium]\nenabled = false\n[samp]\nsend_images = false\n"
                        "[kstars]\nenabled = false\n");
    // The partner: a second client of the same hub.
    vv::SampClient partner(QString::fromStdString(dir + "/partner"));
    partner.setEnabled(true);
    if (!waitUntil([&] {
          return partner.isRegistered() &&
                 window.linkState("LabelSAMP").startsWith(QLatin1String("SAMP: registered"));
        })) {
      state.SkipWithError("the viewer or its partner did not register with the hub");
      return;
    }
    int step = 0;
    for (auto _ : state) {
      double ra = 0, dec = 0;
      fieldOf(step++, &ra, &dec);
      directSeconds += window.getItSeconds(ra, dec);
      // Through the hub: the partner's pointAt to the painted picture.
      const double viaPointAt = window.timeToPaint([&] { partner.sendPointAt(ra + 0.01, dec); });
      pointAtSeconds += viaPointAt;
      state.SetIterationTime(viaPointAt);
    }
  }
  report(state, "pointat_to_paint_ms", pointAtSeconds, directSeconds);
  hub.closeWriteChannel();
  if (!hub.waitForFinished(10000)) hub.kill();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PointAtToPaintedField)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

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
