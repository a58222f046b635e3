// The main window's SAMP link against Aladin (Debian's aladin) and its own
// internal hub, Aladin driven by AladinPartner.java on the test's X display:
// the viewer registers with Aladin's hub, an image Aladin broadcasts (a
// file://localhost URL of a file Aladin wrote) opens in the viewer with its
// pixels, and a position Aladin sends runs a request there; jsamp's message
// sender calls through that hub. Then TOPCAT (Debian's topcat, driven by
// TopcatPartner.java) with its own hub: a table row's position it sends runs
// a request.
#include <cmath>
#include <memory>
#include <numbers>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "gui_test_support.h"
#include "links/links_window.h"
#include "ui/app_state.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

namespace {

using vv::testing::RecordingLink;
constexpr double kPi = std::numbers::pi;
const QString kAladinJar = QStringLiteral("/usr/share/java/aladin.jar");
const QString kJsampJar = QStringLiteral("/usr/share/java/jsamp.jar");
const QString kTopcatJar = QStringLiteral("/usr/share/java/starlink-topcat.jar");
// Java and Aladin start slowly on a small, busy machine; each wait ends as
// soon as its event is there. Once both run, messages take milliseconds.
constexpr int kStartWait = 90000;
constexpr int kWait = 20000;

}  // namespace

class AladinTopcatMainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QProcess partner_;
  QByteArray partnerOut_;
  vv::test::LinksWindow ui_;
  vv::Tmainwindow* window_ = nullptr;
  RecordingLink* link_ = nullptr;

  QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
  // The next line AladinPartner answers; empty when it ended or none came.
  QString answer() {
    QDeadlineTimer deadline(kStartWait);
    for (;;) {
      const qsizetype lf = partnerOut_.indexOf('\n');
      if (lf >= 0) {
        const QString line = QString::fromUtf8(partnerOut_.left(lf));
        partnerOut_.remove(0, lf + 1);
        return line;
      }
      if (deadline.hasExpired() || partner_.state() == QProcess::NotRunning) return {};
      QTest::qWait(20);
    }
  }
  // jsamp's message sender, registered with Aladin's hub: a synchronous
  // coord.pointAt.sky call to the viewer; what it prints of the answer.
  QByteArray callPointAt(const char* ra, const char* dec) {
    QProcess sender;
    sender.setProcessEnvironment(partner_.processEnvironment());
    sender.setProcessChannelMode(QProcess::MergedChannels);
    sender.start(
        QStringLiteral("java"),
        {QStringLiteral("-cp"), kJsampJar, QStringLiteral("org.astrogrid.samp.JSamp"),
         QStringLiteral("messagesender"), QStringLiteral("-mode"), QStringLiteral("sync"),
         QStringLiteral("-targetname"), QStringLiteral("VESKAVUE"), QStringLiteral("-mtype"),
         QStringLiteral("coord.pointAt.sky"), QStringLiteral("-param"), QStringLiteral("ra"),
         QLatin1String(ra), QStringLiteral("-param"), QStringLiteral("dec"), QLatin1String(dec)});
    QDeadlineTimer deadline(kStartWait);
    while (sender.state() != QProcess::NotRunning && !deadline.hasExpired()) QTest::qWait(20);
    if (sender.state() != QProcess::NotRunning) sender.kill();
    sender.waitForFinished(5000);
    return sender.readAll();
  }
  // Starts a Java partner (source run by java's source launcher) with the
  // test's HOME; false when java did not run.
  bool startPartner(const QString& classPath, const QString& source, const QStringList& args,
                    const char* log) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JAVA_TOOL_OPTIONS"),
               QStringLiteral("-Duser.home=") + path("home") + QStringLiteral(" -Xmx512m"));
    partner_.setProcessEnvironment(env);
    partner_.setProcessChannelMode(QProcess::SeparateChannels);
    partner_.setStandardErrorFile(path(log));
    partnerOut_.clear();
    partner_.start(QStandardPaths::findExecutable(QStringLiteral("java")),
                   QStringList{QStringLiteral("-cp"), classPath, source} + args);
    return partner_.waitForStarted(10000);
  }
  void quitPartner() {
    if (partner_.state() == QProcess::NotRunning) return;
    partner_.write("quit\n");
    if (!partner_.waitForFinished(20000)) partner_.kill();
  }
  // The tail of a partner's log, for a failure's message.
  QByteArray logTail(const char* log) const {
    QFile f(path(log));
    return f.open(QIODevice::ReadOnly) ? f.readAll().right(3000) : QByteArray();
  }
  QString tell(const QString& command) {
    partner_.write(command.toUtf8() + '\n');
    return answer();
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    const QString java = QStandardPaths::findExecutable(QStringLiteral("java"));
    if (java.isEmpty() || !QFile::exists(kAladinJar))
      QSKIP("Aladin cannot start: no java or no /usr/share/java/aladin.jar (Debian: aladin)");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
      QSKIP("Aladin cannot start: no X display (run under_openbox.sh)");
    QDir().mkpath(path("home"));
    // The viewer and Aladin share HOME, where Aladin's hub writes ~/.samp.
    qputenv("HOME", QFile::encodeName(path("home")));
    qunsetenv("SAMP_HUB");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(path("cache")));
    connect(&partner_, &QProcess::readyReadStandardOutput, this,
            [this] { partnerOut_ += partner_.readAllStandardOutput(); });
    if (!startPartner(kAladinJar, QStringLiteral(ALADIN_PARTNER), {}, "aladin.log"))
      QSKIP("Aladin cannot start: java did not run");
    const QString registered = answer();
    if (registered.isEmpty()) {
      qWarning("%s", logTail("aladin.log").constData());
      QSKIP("Aladin cannot start: it ended or did not register with its own hub");
    }
    // Aladin names files of this machine file://localhost/...: the form the
    // viewer must take.
    QCOMPARE(registered, QStringLiteral("registered file://localhost/tmp/x.fits"));
    QVERIFY(QFile::exists(path("home/.samp")));

    QVERIFY(ui_.open(dir_, "[stellarium]\nenabled = false\n[kstars]\nenabled = false\n"));
    window_ = ui_.window.get();
    link_ = ui_.link;
    QLabel* samp = window_->findChild<QLabel*>(QStringLiteral("LabelSAMP"));
    QVERIFY(samp);
    QTRY_VERIFY_WITH_TIMEOUT(samp->toolTip().startsWith(QLatin1String("SAMP: registered")),
                             kStartWait);
  }

  void cleanupTestCase() {
    ui_.window.reset();
    quitPartner();
  }

  // Aladin writes the plane to a file of its own and broadcasts its
  // file://localhost URL: the viewer shows that file, with the pixels
  // Aladin loaded (a 24 x 16 ramp: every grey level once or twice).
  void imageFromAladinIsShown() {
    std::vector<std::uint8_t> ramp(24 * 16);
    for (std::size_t i = 0; i < ramp.size(); ++i)
      ramp[i] = std::uint8_t(i * 255 / (ramp.size() - 1));
    vv::testing::writeEightBitFits(path("ramp.fits").toStdString(), 24, 16, ramp);
    const std::size_t messages = ui_.dialogs->messages.size();
    QCOMPARE(tell(QStringLiteral("image %1 ramp").arg(path("ramp.fits"))), QStringLiteral("sent"));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->shown().file.empty(), kWait);
    const QString shown = QString::fromStdString(window_->shown().file);
    // Aladin's own copy, not the file it loaded.
    QVERIFY2(shown != path("ramp.fits") && QFileInfo(shown).isFile(), qPrintable(shown));
    QVERIFY2(ui_.dialogs->messages.size() == messages,
             qPrintable(ui_.dialogs->messages.back().text));
    const vv::FitsHeaderSummary& header = window_->shown().fits.header;
    QCOMPARE(header.naxis1, 24);
    QCOMPARE(header.naxis2, 16);
    // The histogram of what was shown: 256 grey levels over 384 pixels.
    int levels = 0, pixels = 0;
    for (std::int32_t n : window_->shown().fits.histogram) {
      levels += n > 0;
      pixels += n;
    }
    QCOMPARE(pixels, 24 * 16);
    QVERIFY2(levels > 200, qPrintable(QString::number(levels)));
  }

  // A position Aladin sends runs a request at it.
  void positionFromAladinRunsARequest() {
    vv::widgetsOf(*window_).Edit8->setText(path("pointed.fits"));
    const int before = int(link_->requests.size());
    QCOMPARE(tell(QStringLiteral("point 83.6331 22.0145")), QStringLiteral("pointed"));
    QTRY_COMPARE_WITH_TIMEOUT(int(link_->requests.size()), before + 1, kWait);
    QVERIFY(std::abs(link_->requests.back().ra - 83.6331 * kPi / 180) < 1e-9);
    QVERIFY(std::abs(link_->requests.back().dec - 22.0145 * kPi / 180) < 1e-9);
  }

  // A call through Aladin's hub from jsamp's message sender is answered once
  // its request ran: samp.ok, or samp.error naming why the field failed.
  void pointAtCallsFromJsamp() {
    if (!QFile::exists(kJsampJar)) QSKIP("jsamp cannot start: no jsamp.jar (Debian: jsamp)");
    vv::widgetsOf(*window_).Edit8->setText(path("pointed.fits"));
    const int before = int(link_->requests.size());
    const QByteArray ok = callPointAt("201.365", "-43.019");
    QVERIFY2(ok.contains("samp.ok"), ok.constData());
    QCOMPARE(int(link_->requests.size()), before + 1);
    QVERIFY(std::abs(link_->requests.back().ra - 201.365 * kPi / 180) < 1e-9);

    link_->result = 3;
    const QByteArray refused = callPointAt("10.5", "-89.5");
    link_->result = 0;
    QCOMPARE(int(link_->requests.size()), before + 2);
    QVERIFY2(refused.contains("samp.error") &&
                 refused.contains("Error: 3: no plate of the chosen source covers the field"),
             refused.constData());
  }

  // Aladin ends, its hub with it; TOPCAT starts with a table and its own
  // hub, the viewer registers there, and TOPCAT's "Send Sky Coordinates"
  // action on a row sends the row's position, which runs a request.
  void positionOfATopcatRow() {
    quitPartner();
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path("home/.samp")), kWait);
    if (!QFile::exists(kTopcatJar))
      QSKIP("TOPCAT cannot start: no /usr/share/java/starlink-topcat.jar (Debian: topcat)");
    QFile table(path("table.csv"));
    QVERIFY(table.open(QIODevice::WriteOnly));
    table.write("name,ra,dec\nCrab,83.6331,22.0145\nM31,10.6847,41.2687\n");
    table.close();
    if (!startPartner(kTopcatJar, QStringLiteral(TOPCAT_PARTNER), {table.fileName()}, "topcat.log"))
      QSKIP("TOPCAT cannot start: java did not run");
    if (answer() != QLatin1String("registered")) {
      qWarning("%s", logTail("topcat.log").constData());
      QSKIP("TOPCAT cannot start: it ended or did not register with its own hub");
    }
    QLabel* samp = window_->findChild<QLabel*>(QStringLiteral("LabelSAMP"));
    // Registered again, with TOPCAT's hub (the viewer looks every 3 s).
    QTRY_VERIFY_WITH_TIMEOUT(samp->toolTip().startsWith(QLatin1String("SAMP: registered")) &&
                                 QFile::exists(path("home/.samp")),
                             kStartWait);
    vv::widgetsOf(*window_).Edit8->setText(path("row.fits"));
    const int before = int(link_->requests.size());
    const QString sent = tell(QStringLiteral("row 1"));
    QVERIFY2(sent.startsWith(QLatin1String("sent")), qPrintable(sent));
    QTRY_COMPARE_WITH_TIMEOUT(int(link_->requests.size()), before + 1, kWait);
    // TOPCAT reads the CSV's numbers as 32-bit floats: 1e-5 deg.
    QVERIFY(std::abs(link_->requests.back().ra - 10.6847 * kPi / 180) < 1e-5 * kPi / 180);
    QVERIFY(std::abs(link_->requests.back().dec - 41.2687 * kPi / 180) < 1e-5 * kPi / 180);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  AladinTopcatMainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "aladin_topcat_main_window_test.moc"
