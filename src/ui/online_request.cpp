#include "ui/online_request.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include "ui/extraction_link.h"
#include "viewer/data_source.h"
#include "viewer/request_queue.h"

namespace vv {

QString byteSizeText(std::int64_t bytes) {
  if (bytes < 1000000) return QStringLiteral("%1 kB").arg((bytes + 500) / 1000);
  return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / 1e6, 0, 'f', 1);
}

OnlineResult runOnline(QWidget* parent, const QString& title, const QString& what,
                       const std::function<OnlineResult(const SurveyProgress&)>& work) {
  return runOnline(parent, title, what, [&](const SurveyProgress& progress, const TileProgress&) {
    return work(progress);
  });
}

OnlineResult runOnline(
    QWidget* parent, const QString& title, const QString& what,
    const std::function<OnlineResult(const SurveyProgress&, const TileProgress&)>& work) {
  std::atomic<bool> cancelled{false};
  std::atomic<std::int64_t> received{0}, total{-1};
  std::atomic<int> tilesDone{0}, tilesTotal{0};
  OnlineResult result;
  QEventLoop loop;
  const SurveyProgress progress = [&](std::int64_t now, std::int64_t announced) {
    received = now;
    total = announced;
    return !cancelled.load();
  };
  const TileProgress tiles = [&](int done, int all) {
    tilesDone = done;
    tilesTotal = all;
    return !cancelled.load();
  };
  std::thread worker([&] {
    try {
      result = work(progress, tiles);
    } catch (...) {
      result = {GETDSS_INTERNAL, "internal failure", ""};
    }
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });

  // The first half second: no user input reaches any window.
  QTimer delay;
  delay.setSingleShot(true);
  QObject::connect(&delay, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
  delay.start(kOnlineProgressDelayMs);
  if (loop.exec(QEventLoop::ExcludeUserInputEvents) == 1) {
    QProgressDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("onlineProgress"));
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setRange(0, 0);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    auto update = [&] {
      const std::int64_t n = received, t = total;
      const int done = tilesDone, all = tilesTotal;
      if (all > 0) {
        dialog.setRange(0, all);
        dialog.setValue(done);
        dialog.setLabelText(what + QStringLiteral(": %1 of %2 tiles").arg(done).arg(all));
      } else if (t > 0) {
        dialog.setRange(0, 1000);
        dialog.setValue(static_cast<int>(std::min<std::int64_t>(1000, n * 1000 / t)));
        dialog.setLabelText(what +
                            QStringLiteral(": %1 of %2").arg(byteSizeText(n), byteSizeText(t)));
      } else {
        dialog.setRange(0, 0);
        dialog.setLabelText(what + QStringLiteral(": %1 bytes received").arg(n));
      }
    };
    update();
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
      cancelled = true;
      dialog.setLabelText(what + QStringLiteral(": cancelling"));
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
      if (!cancelled) update();
    });
    tick.start(100);
    dialog.show();
    loop.exec();
  }
  worker.join();
  return result;
}

OnlineResolver onlineObjectResolver(QWidget* parent, ExtractionLink& link, RequestQueue& queue) {
  return [parent, &link, &queue](const std::string& name,
                                 std::string& message) -> std::optional<SkyPositionDegrees> {
    SkyPositionDegrees p;
    const RequestQueue::Online running(queue, RequestQueue::AfterOnline::callerDrains);
    const OnlineResult r =
        runOnline(parent, QStringLiteral("VESKAVUE"),
                  QStringLiteral("Looking up %1").arg(QString::fromStdString(name)),
                  [&](const SurveyProgress& progress) {
                    return link.resolveObjectName(name, p.ra, p.dec, progress);
                  });
    if (r.status == 0) return p;
    message = libraryErrorWithWords(r.status, r.message);
    return std::nullopt;
  };
}

}  // namespace vv
