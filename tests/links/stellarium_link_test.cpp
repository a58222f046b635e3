// The main window's telescope server with Stellarium itself as the client,
// driven through Stellarium's Remote Control HTTP API (stellarium_session.sh
// starts Stellarium and passes its address and the telescope's port).
#include <cmath>
#include <memory>
#include <numbers>

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include "gui_test_support.h"
#include "ui/app_state.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

namespace {

using vv::testing::FakeDialogs;
using vv::testing::RecordingLink;
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
// Stellarium renders in software under Xvfb: on a small, busy machine its
// answers take many seconds. The waits end as soon as the condition holds.
constexpr int kSlow = 90000;
// Stellarium's own arithmetic between its vectors and the protocol's units.
constexpr double kArcsecond = kDeg / 3600;

}  // namespace

class StellariumLinkTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString http_ = qEnvironmentVariable("STELLARIUM_HTTP");
  QByteArray port_ = qgetenv("STELLARIUM_TELESCOPE_PORT");
  QNetworkAccessManager net_;
  std::unique_ptr<vv::AppState> state_;
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<vv::Tmainwindow> window_;
  RecordingLink* link_ = nullptr;
  QString lastSeen_;

  QByteArray http(const QString& path, const QByteArray& post = {}, bool isPost = false) {
    QNetworkRequest request{QUrl(http_ + path)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = isPost ? net_.post(request, post) : net_.get(request);
    QDeadlineTimer deadline(10000);
    while (!reply->isFinished() && !deadline.hasExpired()) QTest::qWait(5);
    const QByteArray body = reply->isFinished() && reply->error() == QNetworkReply::NoError
                                ? reply->readAll()
                                : QByteArray();
    reply->deleteLater();
    return body;
  }
  // raJ2000, decJ2000 of an object as Stellarium reports it [rad].
  bool objectJ2000(const QString& name, double* ra, double* dec) {
    const QJsonObject info =
        QJsonDocument::fromJson(http(QStringLiteral("/api/objects/info?format=json&name=") +
                                     QUrl::toPercentEncoding(name)))
            .object();
    if (!info.value(QStringLiteral("found")).toBool()) return false;
    *ra = info.value(QStringLiteral("raJ2000")).toDouble() * kDeg;
    *dec = info.value(QStringLiteral("decJ2000")).toDouble() * kDeg;
    return true;
  }
  bool telescopeAt(double ra, double dec) {
    double r = 0, d = 0;
    if (!objectJ2000(QStringLiteral("VESKAVUE"), &r, &d)) return false;
    lastSeen_ = QStringLiteral("telescope at %1, %2 deg; expected %3, %4")
                    .arg(r / kDeg, 0, 'f', 6)
                    .arg(d / kDeg, 0, 'f', 6)
                    .arg(ra / kDeg, 0, 'f', 6)
                    .arg(dec / kDeg, 0, 'f', 6);
    return std::abs(std::remainder(r - ra, 2 * kPi)) * std::cos(dec) < kArcsecond &&
           std::abs(d - dec) < kArcsecond;
  }
  // Stellarium shows the telescope where the positions it interpolates
  // between say: there for a second and a half, read every 100 ms.
  bool steadilyAt(double ra, double dec) {
    for (int i = 0; i < 15; ++i) {
      if (!telescopeAt(ra, dec)) return false;
      QTest::qWait(100);
    }
    return true;
  }
  // Waits by the clock until `holds` is true once. QTRY_* evaluate their
  // condition again after it held and count only their own sleeps, so a
  // condition that takes seconds over HTTP and may read a slow answer as
  // "not yet" fails them after it was met.
  template <class Condition>
  static bool eventually(Condition holds) {
    const QDeadlineTimer deadline(kSlow);
    while (!holds()) {
      if (deadline.hasExpired()) return false;
      QTest::qWait(50);
    }
    return true;
  }

 private slots:
  void initTestCase() {
    QVERIFY2(!http_.isEmpty() && !port_.isEmpty(), "run through stellarium_session.sh");
    QFile conf(dir_.filePath(QStringLiteral("veskavue.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[stellarium]\nport = " + port_ +
               "\n[samp]\nenabled = false\n[kstars]\nenabled = false\n");
    conf.close();
    state_ = std::make_unique<vv::AppState>();
    dialogs_ = std::make_unique<FakeDialogs>();
    window_ = std::make_unique<vv::Tmainwindow>(*state_, *dialogs_);
    auto link = std::make_unique<RecordingLink>();
    link_ = link.get();
    window_->setExtractionLink(std::move(link));
    vv::widgetsOf(*window_).showpicture->setChecked(false);
    window_->setUpLinks(conf.fileName().toStdString());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_VERIFY_WITH_TIMEOUT(vv::ddeReadyOf(*window_), kSlow);
    // Stellarium tries its telescope's connection every few seconds.
    QLabel* label = window_->findChild<QLabel*>(QStringLiteral("LabelStellarium"));
    QTRY_VERIFY_WITH_TIMEOUT(label->toolTip().endsWith(QLatin1String(", 1 client")), kSlow);
  }

  // Stellarium's "move telescope to the selected object" runs a request at
  // that object; the field's centre is then where Stellarium shows the
  // telescope.
  void gotoFromStellariumRunsARequest() {
    QVERIFY(!http(QStringLiteral("/api/scripts/direct"),
                  "code=" + QUrl::toPercentEncoding(
                                QStringLiteral("core.selectObjectByName(\"M31\", true);")),
                  true)
                 .isEmpty());
    QVERIFY(
        eventually([&] { return http(QStringLiteral("/api/main/status")).contains("Andromeda"); }));
    double ra = 0, dec = 0;
    QVERIFY(objectJ2000(QStringLiteral("M31"), &ra, &dec));
    QCOMPARE(
        http(QStringLiteral("/api/stelaction/do"), "id=actionMove_Telescope_To_Selection_1", true),
        QByteArray("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(int(link_->requests.size()), 1, kSlow);
    // The request is centred on the text the Goto put in the controls
    // (tenths of a minute of time, minutes of arc).
    const vv::ExtractionRequest& request = link_->requests[0];
    QVERIFY2(std::abs(request.ra - ra) < 0.05 / 60 * 15 * kDeg,
             qPrintable(QString::number(request.ra - ra)));
    QVERIFY2(std::abs(request.dec - dec) < 1.0 / 60 * kDeg,
             qPrintable(QString::number(request.dec - dec)));
    const bool steady = eventually([&] { return steadilyAt(request.ra, request.dec); });
    QVERIFY2(steady, qPrintable(lastSeen_));
  }

  void leftClickMovesStellariumsTelescope() {
    window_->shown().lastMousePosition = {13.25 * 15 * kDeg, -33.5 * kDeg};
    emit window_->imageWindow()->positionClicked();
    const bool steady = eventually([&] { return steadilyAt(13.25 * 15 * kDeg, -33.5 * kDeg); });
    QVERIFY2(steady, qPrintable(lastSeen_));
    QCOMPARE(int(link_->requests.size()), 1);
  }

  void cleanupTestCase() { window_.reset(); }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  StellariumLinkTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "stellarium_link_test.moc"
