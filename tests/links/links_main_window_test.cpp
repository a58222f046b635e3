// The main window with its links: Stellarium's telescope protocol over a
// socket, a stand-in for KStars on the private session bus, the state labels
// and the one-request-at-a-time rule.
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <numbers>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "gui_test_support.h"
#include "integration/dde_conversation_call.h"
#include "links/kstars_link.h"
#include "links/stellarium_message.h"
#include "links/telescope_position.h"
#include "ui/app_state.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

namespace {

using vv::test::lastPosition;
using vv::testing::FakeDialogs;
using vv::testing::RecordingLink;
constexpr double kPi = std::numbers::pi;
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kRed(0xff, 0x00, 0x00);

// KStars as far as the viewer uses it.
class KStarsStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.kstars")
 public:
  QList<QPair<double, double>> centred;
 public slots:
  Q_SCRIPTABLE void setRaDecJ2000(double hours, double degrees) {
    centred.append({hours, degrees});
  }
};

// A request that takes a while and lets events through meanwhile, as one
// with an error box open would; it must never be entered twice.
class SlowLink : public RecordingLink {
 public:
  int imageExtract(const vv::ExtractionRequest& request) override {
    if (inside) nested = true;
    inside = true;
    const int r = RecordingLink::imageExtract(request);
    QTest::qWait(150);
    inside = false;
    return r;
  }
  bool inside = false, nested = false;
};

quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

QByteArray gotoBytes(double ra, double dec) {
  const auto m = vv::stellariumGotoToBytes(ra, dec, 0);
  return QByteArray(reinterpret_cast<const char*>(m.data()), qsizetype(m.size()));
}

}  // namespace

class LinksMainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<vv::AppState> state_;
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<vv::Tmainwindow> window_;
  SlowLink* link_ = nullptr;
  quint16 port_ = 0;

  void makeWindow(const QByteArray& conf) {
    window_.reset();
    QFile f(dir_.filePath(QStringLiteral("veskavue.conf")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(conf);
    f.close();
    state_ = std::make_unique<vv::AppState>();
    dialogs_ = std::make_unique<FakeDialogs>();
    window_ = std::make_unique<vv::Tmainwindow>(*state_, *dialogs_);
    auto link = std::make_unique<SlowLink>();
    link_ = link.get();
    window_->setExtractionLink(std::move(link));
    vv::widgetsOf(*window_).showpicture->setChecked(false);
    window_->setUpLinks(f.fileName().toStdString());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_VERIFY(vv::ddeReadyOf(*window_));
  }
  QLabel* label(const char* name) { return window_->findChild<QLabel*>(QLatin1String(name)); }
  QAction* action(const char* text) {
    for (QAction* a : window_->menuBar()->findChildren<QAction*>())
      if (a->text() == QLatin1String(text)) return a;
    return nullptr;
  }
  QByteArray savedConf() {
    QFile f(dir_.filePath(QStringLiteral("veskavue.conf")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static QColor colourOf(QLabel* l) { return l->palette().color(QPalette::WindowText); }

 private slots:
  void initTestCase() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    port_ = freePort();
  }
  void cleanup() { window_.reset(); }

  // A lockfile that is a FIFO (as ~/.samp may be made by another program):
  // the SAMP label names it and the viewer keeps answering its own
  // conversation on the session bus through several searches for a hub.
  void aFifoLockfileLeavesTheViewerAnswering() {
    const QString fifo = dir_.filePath(QStringLiteral("fifo.lock"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray hubBefore = qgetenv("SAMP_HUB");
    qputenv("SAMP_HUB", "std-lockurl:file://" + QFile::encodeName(fifo));
    makeWindow(
        "[stellarium]\nenabled = false\n[samp]\nenabled = true\n[kstars]\nenabled = false\n");
    vv::test::ConversationProber prober(QStringLiteral("dde.veskavue"), QStringLiteral("target"));
    QTRY_COMPARE_WITH_TIMEOUT(
        label("LabelSAMP")->toolTip(),
        QStringLiteral("SAMP: no hub: lockfile: %1 is not a regular file").arg(fifo), 10000);
    QTest::qWait(3500);  // the viewer looks again every 3 s
    prober.stop([] { QTest::qWait(10); });
    qputenv("SAMP_HUB", hubBefore);
    qInfo("%d calls, the slowest %lld ms", prober.calls.load(),
          static_cast<long long>(prober.slowest.load()));
    QCOMPARE(prober.failures.load(), 0);
    QVERIFY(prober.calls > 20);
    QVERIFY2(prober.slowest < 500, qPrintable(QString::number(prober.slowest)));
    QCOMPARE(label("LabelSAMP")->toolTip(),
             QStringLiteral("SAMP: no hub: lockfile: %1 is not a regular file").arg(fifo));
  }

  void gotosRunRequestsAndPositionsGoBack() {
    KStarsStandIn kstars;
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("kstars"));
    QVERIFY(bus.registerObject(QStringLiteral("/KStars"), &kstars,
                               QDBusConnection::ExportScriptableSlots));
    QVERIFY(bus.registerService(QLatin1String(vv::kKStarsBusName)));
    makeWindow("[stellarium]\nport = " + QByteArray::number(port_) + "\n[samp]\nenabled = false\n");

    QLabel* stellarium = label("LabelStellarium");
    QVERIFY(stellarium);
    QCOMPARE(stellarium->toolTip(),
             QStringLiteral("Stellarium telescope server: listening on 127.0.0.1:%1, 0 clients")
                 .arg(port_));
    QTRY_COMPARE(colourOf(label("LabelKStars")), kGreen);
    QVERIFY(colourOf(label("LabelSAMP")) != kGreen);

    QTcpSocket client;
    QByteArray read;
    connect(&client, &QTcpSocket::readyRead, this, [&] { read += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, port_);
    QVERIFY(client.waitForConnected(5000));
    QTRY_COMPARE(colourOf(stellarium), kGreen);
    // Before any request the telescope is where the controls point
    // ("02: 32", "+89: 16"), not at RA 0, Dec 0.
    {
      double ra = 0, dec = 0;
      QTRY_VERIFY(lastPosition(read, &ra, &dec));
      QVERIFY(std::abs(ra - (2 + 32.0 / 60) * kPi / 12) < 1e-8);
      QVERIFY(std::abs(dec - (89 + 16.0 / 60) * kPi / 180) < 1e-8);
    }

    // A Goto runs a request centred there.
    client.write(gotoBytes(10.5 * kPi / 12, 41.25 * kPi / 180));
    QTRY_COMPARE(int(link_->requests.size()), 1);
    QCOMPARE(vv::widgetsOf(*window_).Edit1->text(), QStringLiteral("10: 30  00.00"));
    QVERIFY(std::abs(link_->requests[0].ra - 10.5 * kPi / 12) < 1e-4);
    QVERIFY(std::abs(link_->requests[0].dec - 41.25 * kPi / 180) < 1e-4);
    // The field's centre comes back as the telescope's position.
    double ra = 0, dec = 0;
    QTRY_VERIFY(lastPosition(read, &ra, &dec) && std::abs(ra - link_->requests[0].ra) < 1e-8);
    QVERIFY(std::abs(dec - link_->requests[0].dec) < 1e-8);

    // A left click goes to Stellarium and to KStars, in hours and degrees.
    window_->shown().lastMousePosition = {3 * kPi / 12, -20 * kPi / 180};
    emit window_->imageWindow()->positionClicked();
    QTRY_COMPARE(kstars.centred.size(), 1);
    QVERIFY(std::abs(kstars.centred[0].first - 3) < 1e-12 &&
            std::abs(kstars.centred[0].second + 20) < 1e-12);
    read.clear();
    QTRY_VERIFY(lastPosition(read, &ra, &dec) && std::abs(ra - 3 * kPi / 12) < 1e-8);
    QVERIFY(std::abs(dec + 20 * kPi / 180) < 1e-8);

    // KStars gone: the label says so and a click is not sent.
    bus.unregisterService(QLatin1String(vv::kKStarsBusName));
    QTRY_VERIFY(colourOf(label("LabelKStars")) != kGreen);
    emit window_->imageWindow()->positionClicked();
    QTest::qWait(50);
    QCOMPARE(kstars.centred.size(), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("kstars"));
  }

  // A Goto's position goes to the request as asked, and the boxes show it in
  // their seconds texts (a minute text would round it by up to 45" in right
  // ascension, 30" in declination); a text typed over them is the request's
  // again.
  void aGotoIsRequestedExactly() {
    makeWindow("[stellarium]\nport = " + QByteArray::number(port_) + "\n[samp]\nenabled = false\n");
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port_);
    QVERIFY(client.waitForConnected(5000));
    const double ra = (10 + 30 / 60.0 + 17.37 / 3600) * kPi / 12;
    const double dec = (41 + 15 / 60.0 + 44.6 / 3600) * kPi / 180;
    client.write(gotoBytes(ra, dec));
    QTRY_COMPARE(int(link_->requests.size()), 1);
    QCOMPARE(vv::widgetsOf(*window_).Edit1->text(), QStringLiteral("10: 30  17.37"));
    QCOMPARE(vv::widgetsOf(*window_).Edit2->text(), QStringLiteral("+41: 15  44.6"));
    // The telescope protocol's steps are 2^-31 of a half turn (0.0003").
    constexpr double kArcsec = kPi / 180 / 3600;
    QVERIFY2(std::abs(link_->requests[0].ra - ra) * std::cos(dec) < 0.001 * kArcsec,
             qPrintable(QString::number((link_->requests[0].ra - ra) / kArcsec)));
    QVERIFY(std::abs(link_->requests[0].dec - dec) < 0.001 * kArcsec);

    vv::widgetsOf(*window_).Edit2->setText(QStringLiteral("+41: 15"));
    vv::widgetsOf(*window_).Button1->click();
    QTRY_COMPARE(int(link_->requests.size()), 2);
    // The right ascension as its box shows it, to a hundredth of a second.
    QVERIFY(std::abs(link_->requests[1].ra - (10 + 30 / 60.0 + 17.37 / 3600) * kPi / 12) < 1e-12);
    QVERIFY(std::abs(link_->requests[1].dec - 41.25 * kPi / 180) < 1e-12);
  }

  // 10 000 Gotos at once, and more while a request runs: one request at a
  // time, never nested, and the last position is the last one requested.
  void aFloodOfGotosRunsOnlyTheLatest() {
    makeWindow("[stellarium]\nport = " + QByteArray::number(port_) + "\n[samp]\nenabled = false\n");
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port_);
    QVERIFY(client.waitForConnected(5000));
    QByteArray flood;
    // Each position once (a repeat of a field just shown would be its echo),
    // on the controls' grid of tenths of a minute of time.
    for (int i = 0; i < 10000; ++i)
      flood += gotoBytes(i * (2 * kPi / 14400), ((i % 170) - 85) * kPi / 180);
    client.write(flood);
    QTRY_VERIFY(!link_->requests.empty());
    const double lastRa = 9999 * (2 * kPi / 14400), lastDec = ((9999 % 170) - 85) * kPi / 180;
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(link_->requests.back().ra - lastRa) < 1e-4 &&
                                 std::abs(link_->requests.back().dec - lastDec) < 1e-4,
                             20000);
    QTest::qWait(400);
    QVERIFY2(link_->requests.size() <= 5, qPrintable(QString::number(link_->requests.size())));
    QVERIFY(!link_->nested);
    QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
  }

  // A position the viewer told its partners coming straight back (the
  // clicked one, the centre of its field) runs no request; another does.
  void echoesRunNoRequest() {
    makeWindow("[stellarium]\nport = " + QByteArray::number(port_) + "\n[samp]\nenabled = false\n");
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port_);
    QVERIFY(client.waitForConnected(5000));
    auto echoThen = [&](double echoRa, double echoDec, double ra, double dec) {
      client.write(gotoBytes(echoRa, echoDec));
      // Time for a request the echo would start; then a position of its own.
      QTest::qWait(200);
      client.write(gotoBytes(ra, dec));
    };
    window_->shown().lastMousePosition = {3 * kPi / 12, -20 * kPi / 180};
    emit window_->imageWindow()->positionClicked();
    echoThen(3 * kPi / 12, -20 * kPi / 180, 5 * kPi / 12, 10 * kPi / 180);
    QTRY_COMPARE(int(link_->requests.size()), 1);
    QVERIFY(std::abs(link_->requests[0].ra - 5 * kPi / 12) < 1e-4);
    QVERIFY(std::abs(link_->requests[0].dec - 10 * kPi / 180) < 1e-4);
    echoThen(link_->requests[0].ra, link_->requests[0].dec, 6 * kPi / 12, 12 * kPi / 180);
    QTRY_COMPARE(int(link_->requests.size()), 2);
    QVERIFY(std::abs(link_->requests[1].ra - 6 * kPi / 12) < 1e-4);
  }

  void portInUseIsShown() {
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    makeWindow("[stellarium]\nport = " + QByteArray::number(taken.serverPort()) +
               "\n[samp]\nenabled = false\n");
    QLabel* stellarium = label("LabelStellarium");
    QCOMPARE(colourOf(stellarium), kRed);
    QVERIFY2(stellarium->toolTip().startsWith(
                 QStringLiteral("Stellarium telescope server: port %1 on 127.0.0.1 not available: ")
                     .arg(taken.serverPort())),
             qPrintable(stellarium->toolTip()));
    // The rest works: a request from the window itself.
    vv::widgetsOf(*window_).Button1->click();
    QCOMPARE(int(link_->requests.size()), 1);
  }

  // The Links menu switches a link off and back on and keeps the choice in
  // veskavue.conf, beside what else the file holds.
  void menuSwitchesLinksAndSaves() {
    makeWindow("# mine\n[display]\nscale = 2\n[stellarium]\nport = " + QByteArray::number(port_) +
               "\n[samp]\nenabled = false\n");
    QAction* server = action("&Stellarium telescope server");
    QVERIFY(server);
    QVERIFY(server->isChecked());
    server->trigger();
    QVERIFY(!server->isChecked());
    QCOMPARE(label("LabelStellarium")->toolTip(),
             QStringLiteral("Stellarium telescope server: off"));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port_);
    QVERIFY(!client.waitForConnected(1000));
    const QByteArray saved = savedConf();
    QVERIFY2(saved.startsWith("# mine\n[display]\nscale = 2\n[stellarium]\nport = "),
             saved.constData());
    QVERIFY2(
        saved.contains("[stellarium]\nport = " + QByteArray::number(port_) + "\nenabled = false\n"),
        saved.constData());
    server->trigger();
    QVERIFY(label("LabelStellarium")->toolTip().contains(QLatin1String("listening")));
  }

  // The address dialog asks through the window's dialogs, preset to the
  // address in use: a bad answer is named and changes nothing, Cancel changes
  // nothing, a good one moves the server and is saved.
  void addressDialogMovesTheServer() {
    makeWindow("[stellarium]\nport = " + QByteArray::number(port_) + "\n[samp]\nenabled = false\n");
    QAction* address = action("Stellarium &address and port...");
    QVERIFY(address);
    dialogs_->forget();
    const QString listening =
        QStringLiteral("Stellarium telescope server: listening on 127.0.0.1:%1, 0 clients");
    const QStringList bad = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1:0"),
                             QStringLiteral("127.0.0.1:65536"), QStringLiteral("127.0.0.1:x"),
                             QStringLiteral("localhost:10001")};
    for (const QString& answer : bad) dialogs_->textAnswers.push_back(answer);
    dialogs_->textAnswers.push_back(std::nullopt);
    const quint16 other = freePort();
    dialogs_->textAnswers.push_back(QStringLiteral(" 127.0.0.1 : %1").arg(other));
    for (int i = 0; i < bad.size() + 1; ++i) address->trigger();
    QCOMPARE(int(dialogs_->asks.size()), bad.size() + 1);
    QCOMPARE(dialogs_->asks[0].title, QStringLiteral("Stellarium telescope server"));
    for (const FakeDialogs::TextCall& ask : dialogs_->asks)
      QCOMPARE(ask.initial, QStringLiteral("127.0.0.1:%1").arg(port_));
    QVERIFY2(dialogs_->texts().size() == bad.size(), qPrintable(dialogs_->texts().join('|')));
    for (int i = 0; i < bad.size(); ++i)
      QCOMPARE(
          dialogs_->messages[size_t(i)].text,
          QStringLiteral("\"%1\" is not an address and port (e.g. 127.0.0.1:10001)").arg(bad[i]));
    QCOMPARE(label("LabelStellarium")->toolTip(), listening.arg(port_));
    QVERIFY(!savedConf().contains("address"));

    address->trigger();
    QCOMPARE(label("LabelStellarium")->toolTip(), listening.arg(other));
    const QByteArray saved = savedConf();
    QVERIFY2(saved.startsWith("[stellarium]\nport = " + QByteArray::number(other) +
                              "\nenabled = true\naddress = 127.0.0.1\n"),
             saved.constData());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, other);
    QVERIFY(client.waitForConnected(5000));
    address->trigger();
    QCOMPARE(dialogs_->asks.back().initial, QStringLiteral("127.0.0.1:%1").arg(other));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  LinksMainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "links_main_window_test.moc"
