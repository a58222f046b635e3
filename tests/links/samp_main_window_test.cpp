// The main window's SAMP link against astropy's hub and an astropy client
// (samp_peer.py): a pointAt runs a request, each finished request goes to the
// hub as image.load.fits unless switched off, a click goes back as a pointAt,
// the echoes of what the viewer sent change nothing, and exit unregisters.
#include <cmath>
#include <memory>
#include <numbers>

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMenu>
#include <QMouseEvent>
#include <QtTest>

#include "gui_test_support.h"
#include "links/links_window.h"
#include "links/samp_peer.h"
#include "ui/app_state.h"
#include "chart/catalogue_markers.h"
#include "ui/catalogue_pointer.h"
#include "ui/image_window.h"
#include "ui/picture_overlay.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

namespace {

using vv::test::SampPeer;
using vv::testing::RecordingLink;
constexpr double kPi = std::numbers::pi;
constexpr int kWait = SampPeer::kWait;

}  // namespace

class SampMainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  SampPeer peer_;
  vv::test::LinksWindow ui_;
  vv::Tmainwindow* window_ = nullptr;
  RecordingLink* link_ = nullptr;

  QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
  QString fileUrl(const char* name) const {
    return QUrl::fromLocalFile(path(name)).toString(QUrl::FullyEncoded);
  }
  // "Get It" with the result written to name.
  void request(const char* name) {
    vv::widgetsOf(*window_).Edit8->setText(path(name));
    vv::widgetsOf(*window_).Button1->click();
  }
  // The parameters of the next image.load.fits the peer received.
  QJsonObject nextImageParams() {
    for (;;) {
      const QJsonObject got = peer_.waitFor(QStringLiteral("received"));
      if (got.isEmpty()) return {};
      if (got.value(QStringLiteral("mtype")).toString() == QLatin1String("image.load.fits"))
        return got.value(QStringLiteral("params")).toObject();
    }
  }
  QString nextImageUrl() { return nextImageParams().value(QStringLiteral("url")).toString(); }
  // Whether url is the viewer's own copy of the result file name (each image
  // sent is a file of its own), with the bytes the file has now.
  bool isCopyOf(const QString& url, const char* name) {
    const QString copy = QUrl(url).toLocalFile();
    QFile sent(copy), result(path(name));
    if (!copy.startsWith(path("cache/veskavue/samp/sent/")) ||
        !copy.endsWith(QLatin1Char('-') + QLatin1String(name)) || !sent.open(QIODevice::ReadOnly) ||
        !result.open(QIODevice::ReadOnly)) {
      qWarning("not a copy of %s: %s", name, qPrintable(url));
      return false;
    }
    return sent.readAll() == result.readAll();
  }
  QAction* action(const char* text) {
    for (QAction* a : window_->menuBar()->findChildren<QAction*>())
      if (a->text() == QLatin1String(text)) return a;
    return nullptr;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("SAMP_HUB", "std-lockurl:file://" + QFile::encodeName(path("lock")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(path("cache")));
    QVERIFY2(peer_.start(), "python3 with astropy is needed (Debian: python3-astropy)");
    peer_.send("hub-start");
    QVERIFY(!peer_.waitFor(QStringLiteral("hub-started")).isEmpty());
    peer_.send("client");
    QVERIFY(!peer_.waitFor(QStringLiteral("client")).isEmpty());

    QVERIFY(ui_.open(dir_, "[stellarium]\nenabled = false\n[kstars]\nenabled = false\n"));
    window_ = ui_.window.get();
    link_ = ui_.link;
    // Registered once the viewer says so and the peer sees its subscriptions
    // (the last step of the registration).
    QDeadlineTimer deadline(kWait);
    for (;;) {
      peer_.send("viewer");
      const QJsonObject viewer = peer_.waitFor(QStringLiteral("viewer"));
      QLabel* samp = window_->findChild<QLabel*>(QStringLiteral("LabelSAMP"));
      if (samp && samp->toolTip().startsWith(QLatin1String("SAMP: registered")) &&
          viewer.value(QStringLiteral("subscriptions"))
              .toObject()
              .contains(QLatin1String("coord.pointAt.sky")))
        break;
      QVERIFY2(!deadline.hasExpired(), "the viewer did not register with the hub");
      QTest::qWait(100);
    }
  }

  void cleanupTestCase() { ui_.window.reset(); }

  // Both directions of coord.pointAt.sky, and the image of the request the
  // peer's pointAt ran.
  void pointAtBothWays() {
    vv::widgetsOf(*window_).Edit8->setText(path("pointed.fits"));
    const QJsonObject ok =
        peer_.call("coord.pointAt.sky", "{\"ra\": \"187.5\", \"dec\": \"-12.25\"}");
    QCOMPARE(ok.value(QStringLiteral("samp.status")).toString(), QStringLiteral("samp.ok"));
    QTRY_COMPARE_WITH_TIMEOUT(int(link_->requests.size()), 1, kWait);
    QVERIFY(std::abs(link_->requests[0].ra - 187.5 * kPi / 180) < 1e-4);
    QVERIFY(std::abs(link_->requests[0].dec + 12.25 * kPi / 180) < 3e-4);
    QVERIFY(isCopyOf(nextImageUrl(), "pointed.fits"));

    window_->shown().lastMousePosition = {60 * kPi / 180, -30 * kPi / 180};
    emit window_->imageWindow()->positionClicked();
    const QJsonObject got = peer_.waitFor(QStringLiteral("received"));
    QCOMPARE(got.value(QStringLiteral("mtype")).toString(), QStringLiteral("coord.pointAt.sky"));
    const QJsonObject params = got.value(QStringLiteral("params")).toObject();
    QCOMPARE(params.value(QStringLiteral("ra")).toString().toDouble(), 60.0);
    QCOMPARE(params.value(QStringLiteral("dec")).toString().toDouble(), -30.0);
  }

  // The peer passes the viewer's pointAt straight back: no request. A
  // position of its own still runs one.
  void theEchoOfAClickRunsNoRequest() {
    const int before = int(link_->requests.size());
    window_->shown().lastMousePosition = {83.8 * kPi / 180, -5.4 * kPi / 180};
    emit window_->imageWindow()->positionClicked();
    const QJsonObject got = peer_.waitFor(QStringLiteral("received"));
    QCOMPARE(got.value(QStringLiteral("mtype")).toString(), QStringLiteral("coord.pointAt.sky"));
    const QByteArray echo = QJsonDocument(got.value(QStringLiteral("params")).toObject())
                                .toJson(QJsonDocument::Compact);
    // The call returns once the viewer has taken the position in; a request
    // it started would run before the next call comes.
    QCOMPARE(peer_.call("coord.pointAt.sky", echo).value(QStringLiteral("samp.status")).toString(),
             QStringLiteral("samp.ok"));
    QCOMPARE(peer_.call("coord.pointAt.sky", "{\"ra\": \"10.5\", \"dec\": \"41.25\"}")
                 .value(QStringLiteral("samp.status"))
                 .toString(),
             QStringLiteral("samp.ok"));
    QTRY_COMPARE_WITH_TIMEOUT(int(link_->requests.size()), before + 1, kWait);
    QVERIFY(std::abs(link_->requests.back().ra - 10.5 * kPi / 180) < 1e-4);
    QVERIFY(isCopyOf(nextImageUrl(), "pointed.fits"));
  }

  // Each finished request is sent, until the Links menu switches it off
  // (kept in veskavue.conf); switched on again, the next one is sent.
  void eachImageIsSentUnlessSwitchedOff() {
    request("first.fits");
    QVERIFY(isCopyOf(nextImageUrl(), "first.fits"));
    request("second.fits");
    QVERIFY(isCopyOf(nextImageUrl(), "second.fits"));

    QAction* sendImages = action("Send each &image by SAMP");
    QVERIFY(sendImages && sendImages->isChecked());
    sendImages->trigger();
    QVERIFY(!sendImages->isChecked());
    QFile conf(path("veskavue.conf"));
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QVERIFY(conf.readAll().contains("[samp]\nenabled = true\nsend_images = false\n"));
    request("unsent.fits");
    sendImages->trigger();
    // A request that failed has no image to send.
    link_->result = 5;
    request("failed.fits");
    link_->result = 0;
    request("third.fits");
    // The hub delivers from several threads: a message sent just before this
    // one may come just after it.
    QVERIFY(isCopyOf(nextImageUrl(), "third.fits"));
    QTest::qWait(200);
    for (const QJsonObject& e : peer_.events()) {
      const QByteArray text = QJsonDocument(e).toJson();
      QVERIFY2(!text.contains("unsent.fits") && !text.contains("failed.fits"), text.constData());
    }
  }

  // A call's answer comes after its request ran: a field the survey does
  // not cover is an error that says so; a notification gets no answer.
  void pointAtCallsAreAnsweredByTheirRequest() {
    vv::widgetsOf(*window_).Edit8->setText(path("pointed.fits"));
    const int before = int(link_->requests.size());
    link_->result = 3;
    const QJsonObject failed =
        peer_.call("coord.pointAt.sky", "{\"ra\": \"200.5\", \"dec\": \"-80.25\"}");
    link_->result = 0;
    QCOMPARE(int(link_->requests.size()), before + 1);  // answered after it ran
    QCOMPARE(failed.value(QStringLiteral("samp.status")).toString(), QStringLiteral("samp.error"));
    QCOMPARE(failed.value(QStringLiteral("samp.error"))
                 .toObject()
                 .value(QStringLiteral("samp.errortxt"))
                 .toString(),
             QStringLiteral("Error: 3: no plate of the chosen source covers the field"));
    peer_.send("notify coord.pointAt.sky {\"ra\": \"201.5\", \"dec\": \"-80.25\"}");
    QVERIFY(!peer_.waitFor(QStringLiteral("notified")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(int(link_->requests.size()), before + 2, kWait);
    QVERIFY(isCopyOf(nextImageUrl(), "pointed.fits"));
  }

  // A pointAt's position goes to the request as sent, not as the boxes'
  // minute texts round it (0.1 minute of time, 1 arc minute).
  void pointAtIsRequestedExactly() {
    vv::widgetsOf(*window_).Edit8->setText(path("pointed.fits"));
    const int before = int(link_->requests.size());
    const QJsonObject ok =
        peer_.call("coord.pointAt.sky", "{\"ra\": \"187.123456\", \"dec\": \"-12.345678\"}");
    QCOMPARE(ok.value(QStringLiteral("samp.status")).toString(), QStringLiteral("samp.ok"));
    QCOMPARE(int(link_->requests.size()), before + 1);
    QVERIFY(std::abs(link_->requests.back().ra - 187.123456 * kPi / 180) < 1e-12);
    QVERIFY(std::abs(link_->requests.back().dec + 12.345678 * kPi / 180) < 1e-12);
    QVERIFY(isCopyOf(nextImageUrl(), "pointed.fits"));
  }

  // image.load.fits from the peer opens the file in the viewer; the echo of
  // the image the viewer itself just sent does not.
  void imageFromThePeerIsShown() {
    auto load = [&](const char* name) {
      return peer_.call("image.load.fits", "{\"url\": \"" + fileUrl(name).toUtf8() + "\"}")
          .value(QStringLiteral("samp.status"))
          .toString();
    };
    request("echoed.fits");
    QVERIFY(isCopyOf(nextImageUrl(), "echoed.fits"));
    QCOMPARE(load("field.fit"), QStringLiteral("samp.ok"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(window_->shown().file), path("field.fit"),
                              kWait);
    // The call returns once the viewer has taken the url in and acted on it.
    QCOMPARE(load("echoed.fits"), QStringLiteral("samp.ok"));
    QCOMPARE(QString::fromStdString(window_->shown().file), path("field.fit"));
  }

  // Each image sent has an image-id of its own and a name: the object's when
  // a name gave the field, else the position, and the chosen source.
  void sentImagesAreNamed() {
    window_->selectDataSource(0);
    vv::widgetsOf(*window_).Edit1->setText(QStringLiteral(" 0: 42.7"));
    vv::widgetsOf(*window_).Edit2->setText(QStringLiteral("+41: 16"));
    request("named.fits");
    const QJsonObject byPosition = nextImageParams();
    QCOMPARE(byPosition.value(QStringLiteral("name")).toString(),
             QStringLiteral("00 42 42.0 +41 16 00 \u2014 RealSky N"));
    QVERIFY(isCopyOf(byPosition.value(QStringLiteral("url")).toString(), "named.fits"));
    ui_.dialogs->textAnswers.push_back(QStringLiteral("m 31"));
    vv::widgetsOf(*window_).FindObject1->trigger();
    const QJsonObject byName = nextImageParams();
    QCOMPARE(byName.value(QStringLiteral("name")).toString(),
             QStringLiteral("M31 \u2014 RealSky N"));
    // A position typed over the name's is named by itself again.
    vv::widgetsOf(*window_).Edit2->setText(QStringLiteral("+41: 17"));
    request("named.fits");
    const QJsonObject typed = nextImageParams();
    QCOMPARE(typed.value(QStringLiteral("name")).toString(),
             QStringLiteral("00 42 44.3 +41 17 00 \u2014 RealSky N"));
    const QString ids[] = {byPosition.value(QStringLiteral("image-id")).toString(),
                           byName.value(QStringLiteral("image-id")).toString(),
                           typed.value(QStringLiteral("image-id")).toString()};
    QVERIFY(!ids[0].isEmpty() && ids[0] != ids[1] && ids[1] != ids[2] && ids[0] != ids[2]);
    window_->selectDataSource(-1);
  }

  // The Links menu lists the hub's clients by name and sends the last
  // image and position to the one chosen.
  void sendToOneClient() {
    vv::widgetsOf(*window_).Edit8->setText(path("pointed.fits"));
    request("pointed.fits");
    QVERIFY(isCopyOf(nextImageUrl(), "pointed.fits"));
    QMenu* links = window_->menuBar()->findChild<QMenu*>(QStringLiteral("Links"));
    QMenu* images = window_->findChild<QMenu*>(QStringLiteral("SendImageTo"));
    QMenu* positions = window_->findChild<QMenu*>(QStringLiteral("SendPositionTo"));
    QVERIFY(links && images && positions);
    emit links->aboutToShow();
    auto entry = [](QMenu* m) -> QAction* {
      for (QAction* a : m->actions())
        if (a->text() == QLatin1String("peer")) return a;
      return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(entry(images) && entry(positions), kWait);
    QCOMPARE(images->actions().size(), 1);  // neither the viewer nor the hub
    // The client's home page and documentation, from its metadata.
    for (QMenu* m : {images, positions})
      QCOMPARE(entry(m)->toolTip(),
               QStringLiteral("https://peer.example/\nhttps://peer.example/doc"));
    QVERIFY(images->isEnabled() && positions->isEnabled());
    entry(images)->trigger();
    QVERIFY(isCopyOf(nextImageUrl(), "pointed.fits"));
    entry(positions)->trigger();
    const QJsonObject got = peer_.waitFor(QStringLiteral("received"));
    QCOMPARE(got.value(QStringLiteral("mtype")).toString(), QStringLiteral("coord.pointAt.sky"));
    const QJsonObject params = got.value(QStringLiteral("params")).toObject();
    QVERIFY(std::abs(params.value(QStringLiteral("ra")).toString().toDouble() -
                     link_->requests.back().ra * 180 / kPi) < 1e-6);
  }

  // A VOTable the peer sends is drawn over the picture; its highlighted row
  // is selected (another table's is not); a click on one of its sources
  // goes back as table.highlight.row and the source's coord.pointAt.sky.
  void tablesBothWays() {
    peer_.send("field " + path("field.fits").toUtf8());
    QVERIFY(!peer_.waitFor(QStringLiteral("field")).isEmpty());
    peer_.send("votable " + path("stars.xml").toUtf8());
    QVERIFY(!peer_.waitFor(QStringLiteral("votable")).isEmpty());
    QCOMPARE(peer_.call("image.load.fits", "{\"url\": \"" + fileUrl("field.fits").toUtf8() + "\"}")
                 .value(QStringLiteral("samp.status"))
                 .toString(),
             QStringLiteral("samp.ok"));
    vv::TRealsky* picture = window_->imageWindow();
    QTRY_COMPARE_WITH_TIMEOUT(picture->overlay().pictureWidth(), 200, kWait);
    const QByteArray table =
        "\"table-id\": \"t1\", \"url\": \"" + fileUrl("stars.xml").toUtf8() + '"';
    QCOMPARE(peer_.call("table.load.votable", '{' + table + ", \"name\": \"stars\"}")
                 .value(QStringLiteral("samp.status"))
                 .toString(),
             QStringLiteral("samp.ok"));
    // A and B in the field, C far outside it.
    QTRY_COMPARE_WITH_TIMEOUT(picture->overlay().markers().size(), std::size_t{2}, kWait);
    QCOMPARE(window_->shown().catalogue.rows.size(), std::size_t{3});

    QCOMPARE(peer_.call("table.highlight.row", '{' + table + ", \"row\": \"1\"}")
                 .value(QStringLiteral("samp.status"))
                 .toString(),
             QStringLiteral("samp.ok"));
    QTRY_COMPARE_WITH_TIMEOUT(window_->shown().catalogueView.selectedRow,
                              std::optional<std::size_t>(1), kWait);
    peer_.call("table.highlight.row",
               "{\"table-id\": \"other\", \"url\": \"file:///x.xml\", \"row\": \"0\"}");
    QTest::qWait(200);
    QCOMPARE(window_->shown().catalogueView.selectedRow, std::optional<std::size_t>(1));

    // A click on A (row 0, the picture's centre at zoom 1).
    vv::CatalogueMarker a{};
    for (const vv::CatalogueMarker& m : picture->overlay().markers())
      if (m.row == 0) a = m;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(int(a.at.x), int(a.at.y)),
                      picture->Image1->mapToGlobal(QPointF(int(a.at.x), int(a.at.y))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(picture->Image1, &press);
    QCOMPARE(window_->shown().catalogueView.selectedRow, std::optional<std::size_t>(0));
    bool highlighted = false, pointed = false;
    QDeadlineTimer deadline(kWait);
    while (!(highlighted && pointed) && !deadline.hasExpired()) {
      const QJsonObject got =
          peer_.waitFor(QStringLiteral("received"), int(deadline.remainingTime()));
      const QJsonObject params = got.value(QStringLiteral("params")).toObject();
      const QString mtype = got.value(QStringLiteral("mtype")).toString();
      if (mtype == QLatin1String("table.highlight.row")) {
        QCOMPARE(params.value(QStringLiteral("table-id")).toString(), QStringLiteral("t1"));
        QCOMPARE(params.value(QStringLiteral("url")).toString(), fileUrl("stars.xml"));
        QCOMPARE(params.value(QStringLiteral("row")).toString(), QStringLiteral("0"));
        highlighted = true;
      }
      // The source's own position (the click's own position goes out too).
      if (mtype == QLatin1String("coord.pointAt.sky") &&
          std::abs(params.value(QStringLiteral("ra")).toString().toDouble() - 10.6847) < 1e-6 &&
          std::abs(params.value(QStringLiteral("dec")).toString().toDouble() - 41.2687) < 1e-6)
        pointed = true;
    }
    QVERIFY(highlighted);
    QVERIFY(pointed);
  }

  // The window's end (the program's exit) unregisters the viewer.
  void exitUnregisters() {
    ui_.window.reset();
    peer_.send("viewer");
    const QJsonObject viewer = peer_.waitFor(QStringLiteral("viewer"));
    QVERIFY(viewer.contains(QStringLiteral("id")));
    QVERIFY(viewer.value(QStringLiteral("id")).isNull());
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SampMainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "samp_main_window_test.moc"
