// The telescope server with plain sockets as Stellarium's clients.
#include "links/stellarium_server.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <numbers>
#include <vector>

#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include "links/stellarium_message.h"

namespace {
constexpr double kPi = std::numbers::pi;

QByteArray gotoBytes(double ra, double dec) {
  const auto m = vv::stellariumGotoToBytes(ra, dec, 0);
  return QByteArray(reinterpret_cast<const char*>(m.data()), qsizetype(m.size()));
}
}  // namespace

class StellariumServerTest : public QObject {
  Q_OBJECT

 private:
  vv::StellariumServer server_;

  std::unique_ptr<QTcpSocket> connectClient() {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, server_.port());
    if (!socket->waitForConnected(5000)) return nullptr;
    return socket;
  }
  // The next CurrentPosition a client reads: ra, dec [rad].
  static bool readPosition(QTcpSocket& socket, double* ra, double* dec, int* status) {
    QDeadlineTimer deadline(5000);
    while (socket.bytesAvailable() < 24 && !deadline.hasExpired()) QTest::qWait(5);
    const QByteArray m = socket.read(24);
    if (m.size() != 24 || m[0] != 24 || m[1] != 0 || m[2] != 0 || m[3] != 0) return false;
    auto word = [&](int at) {
      return quint32(quint8(m[at])) | quint32(quint8(m[at + 1])) << 8 |
             quint32(quint8(m[at + 2])) << 16 | quint32(quint8(m[at + 3])) << 24;
    };
    *ra = word(12) * (2 * kPi / 4294967296.0);
    *dec = qint32(word(16)) * ((kPi / 2) / 1073741824.0);
    *status = qint32(word(20));
    return true;
  }

 private slots:
  void initTestCase() {
    QVERIFY(server_.listen(QHostAddress::LocalHost, 0));
    QVERIFY(server_.statusText().startsWith(QLatin1String("listening on 127.0.0.1:")));
  }

  void positionsGoToEveryClient() {
    server_.setPosition(kPi / 2, kPi / 4);
    auto a = connectClient();
    auto b = connectClient();
    QVERIFY(a && b);
    QTRY_COMPARE(server_.clientCount(), 2);
    QVERIFY(server_.statusText().endsWith(QLatin1String(", 2 clients")));
    double ra = 0, dec = 0;
    int status = -1;
    for (QTcpSocket* s : {a.get(), b.get()}) {
      QVERIFY(readPosition(*s, &ra, &dec, &status));  // at once on connecting
      QCOMPARE(ra, kPi / 2);
      QCOMPARE(dec, kPi / 4);
      QCOMPARE(status, 0);
    }
    server_.setPosition(kPi, -kPi / 4);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(readPosition(*a, &ra, &dec, &status));  // the next period's
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(ra, kPi);
    QCOMPARE(dec, -kPi / 4);
  }

  // Gotos in any split over the stream; a bad client goes, the others stay.
  void gotosAndBadClients() {
    QSignalSpy gotos(&server_, &vv::StellariumServer::gotoReceived);
    auto good = connectClient();
    QVERIFY(good);
    const QByteArray two = gotoBytes(1.0, 0.5) + gotoBytes(2.0, -0.5);
    for (qsizetype i = 0; i < two.size(); i += 7) {
      good->write(two.mid(i, 7));
      good->flush();
      QTest::qWait(2);
    }
    QTRY_COMPARE(gotos.size(), 2);
    QVERIFY(std::abs(gotos[0][0].toDouble() - 1.0) < 1e-9 &&
            std::abs(gotos[0][1].toDouble() - 0.5) < 1e-9);
    QVERIFY(std::abs(gotos[1][0].toDouble() - 2.0) < 1e-9 &&
            std::abs(gotos[1][1].toDouble() + 0.5) < 1e-9);

    const struct {
      const char* name;
      QByteArray bytes;
    } bad[] = {
        {"length 24", QByteArray("\x18\x00\x00\x00", 4) + QByteArray(20, 0)},
        {"length 19", QByteArray("\x13\x00\x00\x00", 4) + QByteArray(15, 0)},
        {"type 2", QByteArray("\x14\x00\x02\x00", 4) + QByteArray(16, 0)},
        {"text", QByteArray("GET / HTTP/1.0\r\n\r\n")},
        {"a good Goto, then garbage", gotoBytes(3.0, 0.1) + QByteArray("\xff\xff")},
    };
    for (const auto& c : bad) {
      const int before = server_.clientCount();
      auto client = connectClient();
      QVERIFY2(client, c.name);
      QTRY_COMPARE(server_.clientCount(), before + 1);
      client->write(c.bytes);
      QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
      QTRY_COMPARE(server_.clientCount(), before);
    }
    QCOMPARE(gotos.size(), 3);  // the good Goto before the garbage counts
    QCOMPARE(good->state(), QAbstractSocket::ConnectedState);
    good->write(gotoBytes(0.25, 0.125));
    QTRY_COMPARE(gotos.size(), 4);
  }

  // Stellarium is told nothing until the viewer has a position of its own.
  void noPositionBeforeTheFirst() {
    vv::StellariumServer fresh;
    QVERIFY(fresh.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, fresh.port());
    QVERIFY(client.waitForConnected(5000));
    QTRY_COMPARE(fresh.clientCount(), 1);
    QTest::qWait(1000);  // more than two periods
    QCOMPARE(client.bytesAvailable(), 0);
    fresh.setPosition(1.0, 0.5);
    double ra = 0, dec = 0;
    int status = -1;
    QVERIFY(readPosition(client, &ra, &dec, &status));
    QVERIFY(std::abs(ra - 1.0) < 1e-9);
  }

  // A client that sends nothing for the idle time is let go; one that sends
  // Gotos stays.
  void idleClientsGo() {
    vv::StellariumServer server;
    server.setIdleTimeout(600);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket idle, busy;
    for (QTcpSocket* s : {&idle, &busy}) {
      s->connectToHost(QHostAddress::LocalHost, server.port());
      QVERIFY(s->waitForConnected(5000));
    }
    QTRY_COMPARE(server.clientCount(), 2);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500) {
      busy.write(gotoBytes(1.0, 0.5));
      QTest::qWait(200);
    }
    QCOMPARE(idle.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(busy.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(server.clientCount(), 1);
  }

  // 1100 idle clients at the usual limit of 1024 descriptors, most of them
  // taken: the server holds at most kMaxClients, backs off while accept
  // fails instead of spinning, and takes clients again once descriptors are
  // free.
  void manyClientsAtTheDescriptorLimit() {
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = std::min<rlim_t>(1024, before.rlim_max);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    vv::StellariumServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    server.setPosition(1.0, 0.5);
    // All descriptors but ten taken.
    std::vector<int> filler;
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      filler.push_back(fd);
    }
    for (int i = 0; i < 10 && !filler.empty(); ++i) {
      ::close(filler.back());
      filler.pop_back();
    }
    QProcess clients;
    clients.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    clients.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import resource, socket, sys
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(max(soft, 4096), hard), hard))
held = []
for i in range(1100):
    s = socket.socket()
    s.setblocking(False)
    s.connect_ex(("127.0.0.1", int(sys.argv[1])))
    held.append(s)
print("connected", flush=True)
sys.stdin.read()
)"),
                                                       QString::number(server.port())});
    QVERIFY(clients.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(clients.canReadLine(), 20000);
    rusage r0{}, r1{};
    ::getrusage(RUSAGE_THREAD, &r0);  // the thread the server runs on
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(10000);
    ::getrusage(RUSAGE_THREAD, &r1);
    auto seconds = [](const rusage& r) {
      return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
             double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    const double cpu = (seconds(r1) - seconds(r0)) / (double(clock.elapsed()) / 1000);
    qInfo("CPU %.1f %% with %d clients held", cpu * 100, server.clientCount());
    QVERIFY(server.clientCount() <= vv::StellariumServer::kMaxClients);
    for (const int fd : filler) ::close(fd);
    QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), vv::StellariumServer::kMaxClients, 10000);
    QTest::qWait(500);
    QCOMPARE(server.clientCount(), vv::StellariumServer::kMaxClients);
    clients.closeWriteChannel();
    clients.waitForFinished(5000);
    server.stop();
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &before), 0);
    QVERIFY2(cpu < 0.05, qPrintable(QString::number(cpu)));
  }

  void portInUseIsReported() {
    vv::StellariumServer second;
    QVERIFY(!second.listen(QHostAddress::LocalHost, server_.port()));
    QVERIFY(!second.isListening());
    QVERIFY2(second.statusText().startsWith(
                 QStringLiteral("port %1 on 127.0.0.1 not available: ").arg(server_.port())),
             qPrintable(second.statusText()));
  }
};

QTEST_GUILESS_MAIN(StellariumServerTest)
#include "stellarium_server_test.moc"
