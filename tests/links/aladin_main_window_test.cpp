// The main window's SAMP link against Aladin (Debian's aladin) and its own
// internal hub, Aladin driven by AladinPartner.java on the test's X display:
// the viewer registers with Aladin's hub, an image Aladin broadcasts (a
// file://localhost URL of a file Aladin wrote) opens in the viewer with its
// pixels, and a position Aladin sends runs a request there.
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
// Java and Aladin start slowly on a small, busy machine; each wait ends as
// soon as its event is there. Once both run, messages take milliseconds.
constexpr int kStartWait = 90000;
constexpr int kWait = 20000;

}  // namespace

class AladinMainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QProcess aladin_;
  QByteArray aladinOut_;
  vv::test::LinksWindow ui_;
  vv::Tmainwindow* window_ = nullptr;
  RecordingLink* link_ = nullptr;

  QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
  // The next line AladinPartner answers; empty when it ended or none came.
  QString answer() {
    QDeadlineTimer deadline(kStartWait);
    for (;;) {
      const qsizetype lf = aladinOut_.indexOf('\n');
      if (lf >= 0) {
        const QString line = QString::fromUtf8(aladinOut_.left(lf));
        aladinOut_.remove(0, lf + 1);
        return line;
      }
      if (deadline.hasExpired() || aladin_.state() == QProcess::NotRunning) return {};
      QTest::qWait(20);
    }
  }
  // jsamp's message sender, registered with Aladin's hub: a synchronous
  // coord.pointAt.sky call to the viewer; what it prints of the answer.
  QByteArray callPointAt(const char* ra, const char* dec) {
    QProcess sender;
    sender.setProcessEnvironment(aladin_.processEnvironment());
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
  QString tell(const QString& command) {
    aladin_.write(command.toUtf8() + '\n');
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JAVA_TOOL_OPTIONS"),
               QStringLiteral("-Duser.home=") + path("home") + QStringLiteral(" -Xmx512m"));
    aladin_.setProcessEnvironment(env);
    aladin_.setProcessChannelMode(QProcess::SeparateChannels);
    aladin_.setStandardErrorFile(path("aladin.log"));
    connect(&aladin_, &QProcess::readyReadStandardOutput, this,
            [this] { aladinOut_ += aladin_.readAllStandardOutput(); });
    aladin_.start(java, {QStringLiteral("-cp"), kAladinJar, QStringLiteral(ALADIN_PARTNER)});
    if (!aladin_.waitForStarted(10000)) QSKIP("Aladin cannot start: java did not run");
    const QString registered = answer();
    if (registered.isEmpty()) {
      QFile log(path("aladin.log"));
      log.open(QIODevice::ReadOnly);
      qWarning("%s", log.readAll().right(3000).constData());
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
    if (aladin_.state() != QProcess::NotRunning) {
      aladin_.write("quit\n");
      if (!aladin_.waitForFinished(20000)) aladin_.kill();
    }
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
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  AladinMainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "aladin_main_window_test.moc"
