#include "ui/online_request.h"

#include <atomic>
#include <thread>

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include "ui/extraction_link.h"
#include "viewer/data_source.h"
#include "viewer/request_queue.h"

namespace vv {

OnlineResult runOnline(QWidget* parent, const QString& title, const QString& what,
                       const std::function<OnlineResult(const SurveyProgress&)>& work) {
  std::atomic<bool> cancelled{false};
  std::atomic<std::int64_t> received{0}, total{-1};
  OnlineResult result;
  QEventLoop loop;
  const SurveyProgress progress = [&](std::int64_t now, std::int64_t announced) {
    received = now;
    total = announced;
    return !cancelled.load();
  };
  std::thread worker([&] {
    try {
      result = work(progress);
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
      QString label = what + QStringLiteral(": %1 bytes received").arg(n);
      if (t > 0) label += QStringLiteral(" of %1").arg(t);
      dialog.setLabelText(label);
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
