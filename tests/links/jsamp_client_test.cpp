// The SAMP client against jsamp's hub and jsamp's message sender (Java
// programs from Debian's jsamp), as another SAMP program would drive it: a
// position and an image sent with a file://localhost URL, each a synchronous
// call whose answer the sender prints.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "links/samp_client.h"

namespace {
const QString kJar = QStringLiteral("/usr/share/java/jsamp.jar");
// Java starts slowly on a small, busy machine.
constexpr int kWait = 60000;
}  // namespace

class JsampClientTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  QProcess hub_;
  std::unique_ptr<vv::SampClient> client_;

  QProcessEnvironment javaEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("JAVA_TOOL_OPTIONS"), QStringLiteral("-Duser.home=") + home_.path());
    env.remove(QStringLiteral("SAMP_HUB"));
    return env;
  }
  // jsamp's message sender: a synchronous call to the viewer; its output.
  QByteArray send(const QStringList& args) {
    QProcess sender;
    sender.setProcessEnvironment(javaEnvironment());
    sender.setProcessChannelMode(QProcess::MergedChannels);
    sender.start(
        QStringLiteral("java"),
        QStringList{QStringLiteral("-cp"), kJar, QStringLiteral("org.astrogrid.samp.JSamp"),
                    QStringLiteral("messagesender"), QStringLiteral("-mode"),
                    QStringLiteral("sync"), QStringLiteral("-targetname"),
                    QStringLiteral("VESKAVUE")} +
            args);
    QDeadlineTimer deadline(kWait);
    while (sender.state() != QProcess::NotRunning && !deadline.hasExpired()) QTest::qWait(20);
    if (sender.state() != QProcess::NotRunning) sender.kill();
    sender.waitForFinished(5000);
    return sender.readAll();
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    QVERIFY2(QFile::exists(kJar), "jsamp is needed (Debian: jsamp)");
    qputenv("HOME", QFile::encodeName(home_.path()));
    qunsetenv("SAMP_HUB");
    hub_.setProcessEnvironment(javaEnvironment());
    hub_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hub_.setStandardOutputFile(QProcess::nullDevice());
    hub_.start(QStringLiteral("java"),
               {QStringLiteral("-cp"), kJar, QStringLiteral("org.astrogrid.samp.JSamp"),
                QStringLiteral("hub"), QStringLiteral("-mode"), QStringLiteral("no-gui"),
                QStringLiteral("-profiles"), QStringLiteral("std")});
    QVERIFY(hub_.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home_.filePath(QStringLiteral(".samp"))), kWait);
    client_ = std::make_unique<vv::SampClient>(home_.filePath(QStringLiteral("cache")));
    client_->setPollInterval(200);
    client_->setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(client_->isRegistered(), kWait);
  }

  void cleanupTestCase() {
    client_.reset();
    hub_.terminate();
    if (!hub_.waitForFinished(10000)) hub_.kill();
  }

  void positionAndImageFromJsamp() {
    QSignalSpy points(client_.get(), &vv::SampClient::pointAtReceived);
    QSignalSpy loads(client_.get(), &vv::SampClient::loadFitsRequested);
    const QByteArray pointed =
        send({QStringLiteral("-mtype"), QStringLiteral("coord.pointAt.sky"),
              QStringLiteral("-param"), QStringLiteral("ra"), QStringLiteral("10.5"),
              QStringLiteral("-param"), QStringLiteral("dec"), QStringLiteral("41.25")});
    QVERIFY2(pointed.contains("samp.ok"), pointed.constData());
    QTRY_COMPARE_WITH_TIMEOUT(points.size(), 1, kWait);
    QVERIFY(std::abs(points[0][0].toDouble() - 10.5 * M_PI / 180) < 1e-12);
    QVERIFY(std::abs(points[0][1].toDouble() - 41.25 * M_PI / 180) < 1e-12);

    const QString fits = home_.filePath(QStringLiteral("sent by jsamp.fits"));
    QFile f(fits);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2880, 'J'));
    f.close();
    const QString url = QStringLiteral("file://localhost") +
                        QString::fromLatin1(QUrl::toPercentEncoding(fits, "/"));
    const QByteArray loaded = send({QStringLiteral("-mtype"), QStringLiteral("image.load.fits"),
                                    QStringLiteral("-param"), QStringLiteral("url"), url});
    QVERIFY2(loaded.contains("samp.ok"), loaded.constData());
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 1, kWait);
    QCOMPARE(loads[0][0].toString(), fits);

    const QByteArray refused =
        send({QStringLiteral("-mtype"), QStringLiteral("image.load.fits"), QStringLiteral("-param"),
              QStringLiteral("url"), QStringLiteral("file://elsewhere.example/x.fits")});
    QVERIFY2(refused.contains("file URL host elsewhere.example is not this computer"),
             refused.constData());
    QCOMPARE(loads.size(), 1);
  }
};

QTEST_GUILESS_MAIN(JsampClientTest)
#include "jsamp_client_test.moc"
