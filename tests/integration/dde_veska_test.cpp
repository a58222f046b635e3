// DdeClient against the real veska program on a private session bus.
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "dde/dde_client.h"
#include "dde/dde_protocol.h"

namespace {

const QString kVeska = QStringLiteral(VESKA_BIN_DIR "/veska");
const QString kBusName = QStringLiteral("dde.veska");

QDBusConnectionInterface* daemon() { return QDBusConnection::sessionBus().interface(); }

}  // namespace

class DdeVeskaTest : public QObject {
  Q_OBJECT

 private:
  QProcess* veska_ = nullptr;
  QByteArray out_;
  QByteArray err_;
  QByteArray originalPath_ = qgetenv("PATH");

  bool startVeska(const QStringList& extra = {}) {
    veska_ = new QProcess(this);
    connect(veska_, &QProcess::readyReadStandardOutput, this,
            [this] { out_ += veska_->readAllStandardOutput(); });
    connect(veska_, &QProcess::readyReadStandardError, this,
            [this] { err_ += veska_->readAllStandardError(); });
    veska_->start(kVeska, QStringList{QStringLiteral("output")} + extra);
    if (!veska_->waitForStarted(5000)) return false;
    QDeadlineTimer deadline(5000);
    while (!daemon()->isServiceRegistered(kBusName) && !deadline.hasExpired()) QTest::qWait(10);
    return daemon()->isServiceRegistered(kBusName);
  }

  // Waits until veska has printed `lines` lines on stdout and returns them.
  QList<QByteArray> printed(int lines) {
    QDeadlineTimer deadline(10000);
    while (out_.count('\n') < lines && !deadline.hasExpired()) QTest::qWait(10);
    QList<QByteArray> all = out_.split('\n');
    all.removeLast();
    return all;
  }

 private slots:
  void init() {
    out_.clear();
    err_.clear();
    qputenv("PATH", originalPath_);
  }

  void cleanup() {
    if (veska_) {
      veska_->kill();
      veska_->waitForFinished(5000);
      delete veska_;
      veska_ = nullptr;
    }
    // A veska that the client started is not our child: end it by its pid.
    if (daemon()->isServiceRegistered(kBusName)) {
      const uint pid = daemon()->servicePid(kBusName);
      if (pid > 0) ::kill(pid_t(pid), SIGTERM);
    }
    QDeadlineTimer deadline(5000);
    while (daemon()->isServiceRegistered(kBusName) && !deadline.hasExpired()) QTest::qWait(10);
    QVERIFY(!daemon()->isServiceRegistered(kBusName));
  }

  void adviseDeliversTheServedTarget_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("value");
    QTest::newRow("default target") << QStringList{} << "0.663225,1.557997\r\n";
    QTest::newRow("target from the command line")
        << QStringList{"--target", "0.5,-0.1"} << "0.5,-0.1\r\n";
  }
  void adviseDeliversTheServedTarget() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, value);
    QVERIFY(startVeska(arguments));
    vv::DdeClient client(QStringLiteral("veska"), QStringLiteral("output"));
    QSignalSpy opened(&client, &vv::DdeClient::opened);
    QSignalSpy changed(&client, &vv::DdeClient::changed);
    QVERIFY(client.open());
    QCOMPARE(opened.count(), 1);
    QTRY_VERIFY(err_.contains("veska: conversation opened\n"));
    QVERIFY(client.advise(QStringLiteral("target")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), value);
  }

  void adviseOfAnUnknownItemFails() {
    QVERIFY(startVeska());
    vv::DdeClient client(QStringLiteral("veska"), QStringLiteral("output"));
    QSignalSpy changed(&client, &vv::DdeClient::changed);
    QVERIFY(client.open());
    QVERIFY(!client.advise(QStringLiteral("mouse_pos")));
    QVERIFY(!client.request(QStringLiteral("mouse_pos")).has_value());
    QCOMPARE(changed.count(), 0);
  }

  // Each way of moving veska's target reaches the advised client.
  void movedTargetReachesTheAdvisedClient() {
    QVERIFY(startVeska());
    vv::DdeClient client(QStringLiteral("veska"), QStringLiteral("output"));
    QSignalSpy changed(&client, &vv::DdeClient::changed);
    QVERIFY(client.open());
    QVERIFY(client.advise(QStringLiteral("target")));

    QDBusMessage poke =
        QDBusMessage::createMethodCall(kBusName, QStringLiteral("/output"),
                                       QLatin1String(vv::kDdeInterface), QStringLiteral("Poke"));
    poke << QStringLiteral("target") << QStringLiteral("3.141593,-1.570796");
    QCOMPARE(QDBusConnection::sessionBus().call(poke, QDBus::Block, 5000).type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("3.141593,-1.570796\r\n"));

    // A second veska hands its --target to the running one and ends.
    QCOMPARE(QProcess::execute(kVeska, {QStringLiteral("output"), QStringLiteral("--target"),
                                        QStringLiteral("1.0,0.2")}),
             0);
    QTRY_COMPARE(changed.count(), 3);
    QCOMPARE(changed.at(2).at(0).toString(), QStringLiteral("1.0,0.2\r\n"));

    // Changes of other items and of the link's own pokes are not followed.
    client.poke(QStringLiteral("telescope"), QStringLiteral("0.1,0.2"));
    QCOMPARE(printed(1).value(0), QByteArray("0.1,0.2"));
    QTest::qWait(100);
    QCOMPARE(changed.count(), 3);
  }

  void secondVeskaWithoutTargetRefusesToStart() {
    QVERIFY(startVeska());
    QProcess second;
    second.start(kVeska, {QStringLiteral("output")});
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(second.readAllStandardError(), QByteArray("veska: dde.veska is already owned\n"));
  }

  // The pokes: one printed line each, in order, the first line of the text,
  // control characters untouched, a megabyte as well as a burst.
  void pokesToTelescopeArePrinted() {
    QVERIFY(startVeska());
    vv::DdeClient client(QStringLiteral("veska"), QStringLiteral("output"));
    QVERIFY(client.open());
    const QString megabyte(1 << 20, QLatin1Char('7'));
    struct Case {
      const char* name;
      QString poked;
      QByteArray printed;
    };
    QList<Case> cases = {
        {"viewer's form", QStringLiteral("0.500000,-0.100000"), "0.500000,-0.100000"},
        {"blank-padded declination", QStringLiteral("0.663225, 1.557997"), "0.663225, 1.557997"},
        {"only the first line", QStringLiteral("first\r\nsecond"), "first"},
        {"control characters", QStringLiteral("\x01\t\x1b,\x7f"), "\x01\t\x1b,\x7f"},
        {"one megabyte", megabyte, megabyte.toLatin1()},
    };
    for (int i = 0; i < 200; ++i)
      cases.append({"burst", QStringLiteral("%1,%1").arg(i),
                    QByteArray::number(i) + ',' + QByteArray::number(i)});
    for (const Case& c : cases) client.poke(QStringLiteral("telescope"), c.poked);
    const QList<QByteArray> lines = printed(int(cases.size()));
    QCOMPARE(lines.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) QVERIFY2(lines[i] == cases[i].printed, cases[i].name);
  }

  void closeSendsDisconnectOnce() {
    QVERIFY(startVeska());
    vv::DdeClient client(QStringLiteral("veska"), QStringLiteral("output"));
    QSignalSpy closed(&client, &vv::DdeClient::closed);
    QVERIFY(client.open());
    client.close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!client.isOpen());
    QTRY_VERIFY(err_.contains("veska: conversation closed\n"));
    client.close();
    QCOMPARE(closed.count(), 1);
    client.poke(QStringLiteral("telescope"), QStringLiteral("dropped"));
    QTest::qWait(200);
    QCOMPARE(out_, QByteArray());
  }

  void partnerLeavingClosesTheConversation() {
    QVERIFY(startVeska());
    vv::DdeClient client(QStringLiteral("veska"), QStringLiteral("output"));
    QSignalSpy closed(&client, &vv::DdeClient::closed);
    QSignalSpy changed(&client, &vv::DdeClient::changed);
    QVERIFY(client.open());
    QVERIFY(client.advise(QStringLiteral("target")));
    veska_->kill();
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!client.isOpen());
    QVERIFY(!client.request(QStringLiteral("target")).has_value());
    client.poke(QStringLiteral("telescope"), QStringLiteral("dropped"));

    // A new veska is not taken up by the closed conversation.
    veska_->waitForFinished(5000);
    delete veska_;
    veska_ = nullptr;
    QVERIFY(startVeska({QStringLiteral("--target"), QStringLiteral("2,2")}));
    QTest::qWait(200);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!client.isOpen());
  }

  void openStartsThePartnerFoundOnPath() {
    QVERIFY(!daemon()->isServiceRegistered(kBusName));
    qputenv("PATH", QByteArray(VESKA_BIN_DIR));
    vv::DdeClient client(QStringLiteral("veska"), QStringLiteral("output"));
    QSignalSpy changed(&client, &vv::DdeClient::changed);
    QVERIFY(client.open());
    QVERIFY(daemon()->isServiceRegistered(kBusName));
    QVERIFY(client.advise(QStringLiteral("target")));
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("0.663225,1.557997\r\n"));
  }

  void openWithoutAStartablePartnerFails() {
    QTemporaryDir emptyDir;
    qputenv("PATH", emptyDir.path().toLocal8Bit());
    vv::DdeClient client(QStringLiteral("veska"), QStringLiteral("output"));
    QSignalSpy opened(&client, &vv::DdeClient::opened);
    QSignalSpy closed(&client, &vv::DdeClient::closed);
    QVERIFY(!client.open());
    QVERIFY(!client.isOpen());
    QVERIFY(!client.advise(QStringLiteral("target")));
    client.poke(QStringLiteral("telescope"), QStringLiteral("dropped"));
    client.close();
    QCOMPARE(opened.count(), 0);
    QCOMPARE(closed.count(), 0);
  }
};

QTEST_GUILESS_MAIN(DdeVeskaTest)
#include "dde_veska_test.moc"
