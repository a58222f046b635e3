// The SAMP client against astropy's hub and an astropy client (samp_peer.py),
// with a lockfile of its own named by SAMP_HUB.
#include "links/samp_client.h"
#include "support/sanitizer_memory.h"

#include <sys/stat.h>

#include <numbers>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "links/samp_lockfile.h"
#include "links/samp_peer.h"
#include "links/xmlrpc.h"

namespace {
using vv::test::SampPeer;
constexpr double kPi = std::numbers::pi;
constexpr int kWait = SampPeer::kWait;
}  // namespace

class SampClientTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  SampPeer peer_;
  std::unique_ptr<vv::SampClient> client_;

  void send(const QByteArray& line) { peer_.send(line); }
  QJsonObject waitFor(const QString& name) { return peer_.waitFor(name); }
  QJsonObject call(const QByteArray& mtype, const QByteArray& params) {
    return peer_.call(mtype, params);
  }
  static QString errorText(const QJsonObject& response) {
    return response.value(QStringLiteral("samp.error"))
        .toObject()
        .value(QStringLiteral("samp.errortxt"))
        .toString();
  }
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QByteArray readUrl(const QString& url) {
    QFile f(QUrl(url).toLocalFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
  }
  // The files directly in dir.
  static QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden);
  }
  // An XML-RPC call posted to the hub of the test's lockfile.
  QByteArray callHub(const QString& method, const QVariantList& params) {
    QFile lock(dir_.filePath(QStringLiteral("lock")));
    if (!lock.open(QIODevice::ReadOnly)) return {};
    vv::SampHubLocation hub;
    std::string error;
    if (!vv::sampHubFromLockfile(lock.readAll().toStdString(), &hub, &error)) return {};
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(QString::fromStdString(hub.xmlrpcUrl))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
    std::unique_ptr<QNetworkReply> reply(net.post(request, vv::xmlRpcCallToBytes(method, params)));
    QDeadlineTimer deadline(kWait);
    while (!reply->isFinished() && !deadline.hasExpired()) QTest::qWait(10);
    return reply->readAll();
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("SAMP_HUB",
            "std-lockurl:file://" + QFile::encodeName(dir_.filePath(QStringLiteral("lock"))));
    qputenv("HOME", QFile::encodeName(dir_.path()));
    QVERIFY2(peer_.start(), "python3 with astropy is needed (Debian: python3-astropy)");
    client_ = std::make_unique<vv::SampClient>(dir_.filePath(QStringLiteral("cache")));
    client_->setPollInterval(200);
    client_->setIcon(QByteArrayLiteral("\x89PNG\r\n\x1a\n"));
    QCOMPARE(::mkfifo(QFile::encodeName(dir_.filePath(QStringLiteral("fifo"))).constData(), 0600),
             0);
  }

  void cleanupTestCase() { client_.reset(); }

  // Started before the hub: it finds the hub once the lockfile appears.
  void registersWithALateHub() {
    client_->setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(client_->statusText().startsWith(QLatin1String("no hub: no lockfile")),
                             kWait);
    send("hub-start");
    QVERIFY(!waitFor(QStringLiteral("hub-started")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(client_->isRegistered(), kWait);
    QVERIFY(client_->callbackUrl().startsWith(QLatin1String("http://127.0.0.1:")));
    send("client");
    QVERIFY(!waitFor(QStringLiteral("client")).isEmpty());
    send("viewer");
    const QJsonObject viewer = waitFor(QStringLiteral("viewer"));
    QCOMPARE(viewer.value(QStringLiteral("id")).toString(), client_->selfId());
    const QJsonObject metadata = viewer.value(QStringLiteral("metadata")).toObject();
    QCOMPARE(metadata.value(QStringLiteral("samp.name")).toString(), QStringLiteral("VESKAVUE"));
    QVERIFY(!metadata.value(QStringLiteral("samp.description.text")).toString().isEmpty());
    const QStringList subscribed = viewer.value(QStringLiteral("subscriptions")).toObject().keys();
    for (const char* mtype :
         {"coord.pointAt.sky", "image.load.fits", "samp.app.ping", "samp.hub.event.shutdown"})
      QVERIFY2(subscribed.contains(QLatin1String(mtype)), mtype);

    QCOMPARE(call("samp.app.ping", "{}").value(QStringLiteral("samp.status")).toString(),
             QStringLiteral("samp.ok"));

    // The icon is served where the metadata says.
    QNetworkAccessManager net;
    QNetworkReply* icon =
        net.get(QNetworkRequest(QUrl(metadata.value(QStringLiteral("samp.icon.url")).toString())));
    QTRY_VERIFY_WITH_TIMEOUT(icon->isFinished(), kWait);
    QCOMPARE(icon->error(), QNetworkReply::NoError);
    QVERIFY(icon->readAll().startsWith("\x89PNG"));
    delete icon;
  }

  void pointAtBothWays() {
    QSignalSpy points(client_.get(), &vv::SampClient::pointAtReceived);
    const QJsonObject ok = call("coord.pointAt.sky", "{\"ra\": \"187.5\", \"dec\": \"-12.25\"}");
    QCOMPARE(ok.value(QStringLiteral("samp.status")).toString(), QStringLiteral("samp.ok"));
    QTRY_COMPARE_WITH_TIMEOUT(points.size(), 1, kWait);
    QVERIFY(std::abs(points[0][0].toDouble() - 187.5 * kPi / 180) < 1e-12);
    QVERIFY(std::abs(points[0][1].toDouble() + 12.25 * kPi / 180) < 1e-12);

    client_->sendPointAt(kPi / 3, -kPi / 6);
    const QJsonObject got = waitFor(QStringLiteral("received"));
    QCOMPARE(got.value(QStringLiteral("mtype")).toString(), QStringLiteral("coord.pointAt.sky"));
    QCOMPARE(got.value(QStringLiteral("sender")).toString(), client_->selfId());
    const QJsonObject params = got.value(QStringLiteral("params")).toObject();
    QCOMPARE(params.value(QStringLiteral("ra")).toString().toDouble(), 60.0);
    QCOMPARE(params.value(QStringLiteral("dec")).toString().toDouble(), -30.0);
  }

  void badCallsGetErrors_data() {
    QTest::addColumn<QByteArray>("mtype");
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QString>("error");
    QTest::newRow("dec missing") << QByteArray("coord.pointAt.sky")
                                 << QByteArray("{\"ra\": \"10\"}")
                                 << "coord.pointAt.sky needs ra and dec in degrees";
    QTest::newRow("ra not a number")
        << QByteArray("coord.pointAt.sky") << QByteArray("{\"ra\": \"ten\", \"dec\": \"1\"}")
        << "coord.pointAt.sky needs ra and dec in degrees";
    QTest::newRow("dec a list") << QByteArray("coord.pointAt.sky")
                                << QByteArray("{\"ra\": \"1\", \"dec\": [\"1\"]}")
                                << "coord.pointAt.sky needs ra and dec in degrees";
    QTest::newRow("dec past the pole")
        << QByteArray("coord.pointAt.sky") << QByteArray("{\"ra\": \"1\", \"dec\": \"90.5\"}")
        << "coord.pointAt.sky: dec 90.5 is not in [-90, 90]";
    QTest::newRow("url missing") << QByteArray("image.load.fits") << QByteArray("{\"name\": \"x\"}")
                                 << "image.load.fits needs a url";
    QTest::newRow("no such file") << QByteArray("image.load.fits")
                                  << QByteArray("{\"url\": \"file:///nonexistent/x.fits\"}")
                                  << "image.load.fits: no file /nonexistent/x.fits";
    QTest::newRow("file of another host")
        << QByteArray("image.load.fits")
        << QByteArray("{\"url\": \"file://example.org/tmp/x.fits\"}")
        << "image.load.fits: file URL host example.org is not this computer";
    // Opening a FIFO with no writer would wait forever.
    const QString fifo = dir_.filePath(QStringLiteral("fifo"));
    QTest::newRow("FIFO") << QByteArray("image.load.fits")
                          << "{\"url\": \"file://localhost" + QFile::encodeName(fifo) + "\"}"
                          << "image.load.fits: " + fifo + " is not a regular file";
    QTest::newRow("folder") << QByteArray("image.load.fits")
                            << "{\"url\": \"file://" + QFile::encodeName(dir_.path()) + "\"}"
                            << "image.load.fits: " + dir_.path() + " is not a regular file";
    QTest::newRow("other scheme")
        << QByteArray("image.load.fits") << QByteArray("{\"url\": \"ftp://127.0.0.1/x.fits\"}")
        << "image.load.fits: ftp://127.0.0.1/x.fits is not a file, http or https url";
  }
  void badCallsGetErrors() {
    QFETCH(QByteArray, mtype);
    QFETCH(QByteArray, params);
    QFETCH(QString, error);
    QSignalSpy points(client_.get(), &vv::SampClient::pointAtReceived);
    QSignalSpy loads(client_.get(), &vv::SampClient::loadFitsRequested);
    const QJsonObject r = call(mtype, params);
    QCOMPARE(r.value(QStringLiteral("samp.status")).toString(), QStringLiteral("samp.error"));
    QCOMPARE(r.value(QStringLiteral("samp.error"))
                 .toObject()
                 .value(QStringLiteral("samp.errortxt"))
                 .toString(),
             error);
    QTest::qWait(20);
    QCOMPARE(points.size() + loads.size(), 0);
    QVERIFY(client_->isRegistered());
  }

  void imagesBothWays() {
    const QString fits = dir_.filePath(QStringLiteral("field one.fits"));
    {
      QFile f(fits);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(2880, 'F'));
    }
    QSignalSpy loads(client_.get(), &vv::SampClient::loadFitsRequested);
    const QByteArray fileUrl = QUrl::fromLocalFile(fits).toEncoded();
    QCOMPARE(call("image.load.fits", "{\"url\": \"" + fileUrl + "\"}")
                 .value(QStringLiteral("samp.status"))
                 .toString(),
             QStringLiteral("samp.ok"));
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 1, kWait);
    QCOMPARE(loads[0][0].toString(), fits);
    // As Aladin writes them (RFC 8089), with the host named.
    const QByteArray localhostUrl = "file://localhost" + fileUrl.mid(7);
    QCOMPARE(call("image.load.fits", "{\"url\": \"" + localhostUrl + "\"}")
                 .value(QStringLiteral("samp.status"))
                 .toString(),
             QStringLiteral("samp.ok"));
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 2, kWait);
    QCOMPARE(loads[1][0].toString(), fits);

    // An http url is downloaded into the cache first.
    send("serve " + QFile::encodeName(dir_.path()));
    const int port = waitFor(QStringLiteral("serving")).value(QStringLiteral("port")).toInt();
    QVERIFY(port > 0);
    const QByteArray httpUrl = "http://127.0.0.1:" + QByteArray::number(port) + "/field%20one.fits";
    QCOMPARE(call("image.load.fits", "{\"url\": \"" + httpUrl + "\"}")
                 .value(QStringLiteral("samp.status"))
                 .toString(),
             QStringLiteral("samp.ok"));
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 3, kWait);
    const QString cached = loads[2][0].toString();
    QVERIFY2(cached.startsWith(dir_.filePath(QStringLiteral("cache/"))), qPrintable(cached));
    QFile copy(cached);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray(2880, 'F'));
    const QJsonObject missing =
        call("image.load.fits",
             "{\"url\": \"http://127.0.0.1:" + QByteArray::number(port) + "/none.fits\"}");
    QCOMPARE(missing.value(QStringLiteral("samp.status")).toString(), QStringLiteral("samp.error"));
    QCOMPARE(loads.size(), 3);
  }

  // Each image sent is a copy of its own: a peer that reads the pixels later
  // gets what was sent, whatever the file holds by then.
  void imagesSentKeepTheirPixels() {
    const QString fits = dir_.filePath(QStringLiteral("result.fit"));
    const QByteArray first(2880, 'A'), second(5760, 'B');
    write(fits, first);
    QVERIFY(!client_->sendImage(fits, QStringLiteral("M 31, POSS2/UKSTU Red")).isEmpty());
    write(fits, second);
    QVERIFY(!client_->sendImage(fits).isEmpty());
    write(fits, QByteArray(2880, 'C'));
    QJsonObject one =
        waitFor(QStringLiteral("received")).value(QStringLiteral("params")).toObject();
    QJsonObject two =
        waitFor(QStringLiteral("received")).value(QStringLiteral("params")).toObject();
    // The hub may hand the two notifications on in either order.
    if (two.value(QStringLiteral("name")).toString().startsWith(QLatin1String("M 31")))
      std::swap(one, two);
    const QString url1 = one.value(QStringLiteral("url")).toString(),
                  url2 = two.value(QStringLiteral("url")).toString();
    QVERIFY2(url1.startsWith(QUrl::fromLocalFile(client_->sentDir()).toString()), qPrintable(url1));
    QVERIFY(url1 != url2);
    QCOMPARE(readUrl(url1), first);
    QCOMPARE(readUrl(url2), second);
    QCOMPARE(one.value(QStringLiteral("name")).toString(), QStringLiteral("M 31, POSS2/UKSTU Red"));
    QCOMPARE(two.value(QStringLiteral("name")).toString(), QStringLiteral("result.fit"));
    const QString id1 = one.value(QStringLiteral("image-id")).toString();
    QVERIFY(!id1.isEmpty());
    QVERIFY(id1 != two.value(QStringLiteral("image-id")).toString());
  }

  // A download is named after the message's name, else the url's file name
  // (the image's title), made safe, inside the cache folder; another url of
  // the same name gets a copy number, the same url its own file again.
  void downloadsAreNamedForThePeer() {
    send("serve " + QFile::encodeName(dir_.path()));
    const int port = waitFor(QStringLiteral("serving")).value(QStringLiteral("port")).toInt();
    QVERIFY(port > 0);
    QDir().mkpath(dir_.filePath(QStringLiteral("other")));
    write(dir_.filePath(QStringLiteral("m31.fits")), QByteArray(2880, '1'));
    write(dir_.filePath(QStringLiteral("other/m31.fits")), QByteArray(2880, '2'));
    write(dir_.filePath(QStringLiteral("cgi")), QByteArray(2880, '3'));
    QSignalSpy loads(client_.get(), &vv::SampClient::loadFitsRequested);
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(port) + "/";
    const QString cache = dir_.filePath(QStringLiteral("cache/"));
    const struct {
      QByteArray params;
      QString file;
      char content;
    } cases[] = {
        {"{\"url\": \"" + base + "m31.fits\"}", cache + QStringLiteral("m31.fits"), '1'},
        {"{\"url\": \"" + base + "other/m31.fits\"}", cache + QStringLiteral("m31 (2).fits"), '2'},
        {"{\"url\": \"" + base + "m31.fits\"}", cache + QStringLiteral("m31.fits"), '1'},
        {"{\"url\": \"" + base + "cgi?ra=10\"}", cache + QStringLiteral("cgi.fits"), '3'},
        {"{\"url\": \"" + base + "cgi\", \"name\": \"M 31 \u2014 DSS2/Red\"}",
         cache + QStringLiteral("M 31 \u2014 DSS2_Red.fits"), '3'},
        {"{\"url\": \"" + base + "cgi\", \"name\": \"../../escaped\"}",
         cache + QStringLiteral("_.._escaped.fits"), '3'},
    };
    for (const auto& c : cases) {
      const qsizetype before = loads.size();
      QCOMPARE(call("image.load.fits", c.params).value(QStringLiteral("samp.status")).toString(),
               QStringLiteral("samp.ok"));
      QTRY_COMPARE_WITH_TIMEOUT(loads.size(), before + 1, kWait);
      QCOMPARE(loads.back()[0].toString(), c.file);
      QFile got(c.file);
      QVERIFY(got.open(QIODevice::ReadOnly));
      QCOMPARE(got.readAll(), QByteArray(2880, c.content));
    }
    QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("escaped.fits"))));
  }

  // Downloads stop at the download limit; the folder keeps to the cache
  // limit, newest kept.
  void downloadsAreBounded() {
    send("serve " + QFile::encodeName(dir_.path()));
    const int port = waitFor(QStringLiteral("serving")).value(QStringLiteral("port")).toInt();
    QVERIFY(port > 0);
    const QString cache = dir_.filePath(QStringLiteral("cache"));
    for (const QString& f : filesIn(cache)) QFile::remove(QDir(cache).filePath(f));
    client_->setCacheLimits(9000, 12000);
    for (const char* name : {"d1.fits", "d2.fits", "d3.fits", "big.fits"})
      write(dir_.filePath(QString::fromLatin1(name)),
            QByteArray(name[0] == 'b' ? 9001 : 5000, name[1]));
    QSignalSpy loads(client_.get(), &vv::SampClient::loadFitsRequested);
    auto load = [&](const char* name) {
      return call("image.load.fits",
                  "{\"url\": \"http://127.0.0.1:" + QByteArray::number(port) + "/" + name + "\"}");
    };
    for (const char* name : {"d1.fits", "d2.fits", "d3.fits"})
      QCOMPARE(load(name).value(QStringLiteral("samp.status")).toString(),
               QStringLiteral("samp.ok"));
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 3, kWait);
    QCOMPARE(filesIn(cache).size(), 2);
    QVERIFY(QFileInfo::exists(loads[2][0].toString()));
    QVERIFY(!QFileInfo::exists(loads[0][0].toString()));
    const QJsonObject big = load("big.fits");
    QCOMPARE(big.value(QStringLiteral("samp.status")).toString(), QStringLiteral("samp.error"));
    QCOMPARE(errorText(big), QStringLiteral("image.load.fits: http://127.0.0.1:%1/big.fits is "
                                            "larger than the download limit of 9000 bytes")
                                 .arg(port));
    QCOMPARE(loads.size(), 3);
    QCOMPARE(filesIn(cache).size(), 2);
    client_->setCacheLimits(vv::SampClient::kDefaultCacheLimitBytes,
                            vv::SampClient::kDefaultCacheLimitBytes);
  }

  // A hub that forgets this client (samp.hub.unregister with its key, as
  // from another program) gets a new registration at the usual pace.
  void registersAgainWhenDropped() {
    client_->setPollInterval(3000);
    const QString key = client_->privateKey();
    QVERIFY(!key.isEmpty());
    QElapsedTimer clock;
    clock.start();
    const QByteArray answer = callHub(QStringLiteral("samp.hub.unregister"), {key});
    vv::XmlRpcResponse response;
    QString error;
    QVERIFY2(vv::xmlRpcResponseFromBytes(answer, &response, &error), qPrintable(error));
    QVERIFY(!response.fault);
    QTRY_VERIFY_WITH_TIMEOUT(client_->isRegistered() && client_->privateKey() != key, 5000);
    qInfo("registered again after %lld ms", static_cast<long long>(clock.elapsed()));
    // The hint says what happened.
    QVERIFY2(client_->statusText().contains(QLatin1String("(again, after the hub dropped the "
                                                          "registration (")),
             qPrintable(client_->statusText()));
    send("viewer");
    QCOMPARE(waitFor(QStringLiteral("viewer")).value(QStringLiteral("id")).toString(),
             client_->selfId());
    client_->setPollInterval(200);
  }

  // Calls that do not come from the hub, or do not fit the profile, are
  // refused by the callback server itself.
  void callbackServerRefusesStrangers_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("fault");
    const QVariantMap message{
        {QStringLiteral("samp.mtype"), QStringLiteral("coord.pointAt.sky")},
        {QStringLiteral("samp.params"), QVariantMap{{QStringLiteral("ra"), QStringLiteral("1")},
                                                    {QStringLiteral("dec"), QStringLiteral("1")}}}};
    QTest::newRow("wrong private key")
        << vv::xmlRpcCallToBytes(QStringLiteral("samp.client.receiveNotification"),
                                 {QStringLiteral("guess"), QStringLiteral("c9"), message})
        << "wrong private key";
    QTest::newRow("no params") << vv::xmlRpcCallToBytes(QStringLiteral("samp.client.receiveCall"),
                                                        {})
                               << "wrong private key";
    QTest::newRow("key not a string")
        << vv::xmlRpcCallToBytes(QStringLiteral("samp.client.receiveNotification"),
                                 {QVariantList{}, QStringLiteral("c9"), message})
        << "wrong private key";
    QTest::newRow("not XML-RPC")
        << QByteArray("<html/>")
        << "not an XML-RPC call: line 1: <methodCall> expected, not <html>";
  }
  void callbackServerRefusesStrangers() {
    QFETCH(QByteArray, body);
    QFETCH(QString, fault);
    QSignalSpy points(client_.get(), &vv::SampClient::pointAtReceived);
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(client_->callbackUrl())};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
    QNetworkReply* reply = net.post(request, body);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kWait);
    vv::XmlRpcResponse response;
    QString error;
    QVERIFY2(vv::xmlRpcResponseFromBytes(reply->readAll(), &response, &error), qPrintable(error));
    QVERIFY(response.fault);
    QCOMPARE(response.faultString, fault);
    delete reply;
    QTest::qWait(20);
    QCOMPARE(points.size(), 0);
  }

  // The hub's shutdown message ends the registration; a new hub is found.
  void followsAHubRestart() {
    send("hub-stop");
    QVERIFY(!waitFor(QStringLiteral("hub-stopped")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!client_->isRegistered(), kWait);
    send("hub-start");
    QVERIFY(!waitFor(QStringLiteral("hub-started")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(client_->isRegistered(), kWait);
    send("client");
    QVERIFY(!waitFor(QStringLiteral("client")).isEmpty());
    send("viewer");
    QCOMPARE(waitFor(QStringLiteral("viewer")).value(QStringLiteral("id")).toString(),
             client_->selfId());
  }

  void unregistersWhenSwitchedOff() {
    client_->setEnabled(false);
    QVERIFY(!client_->isRegistered());
    QCOMPARE(client_->statusText(), QStringLiteral("off"));
    send("viewer");
    QVERIFY(waitFor(QStringLiteral("viewer")).value(QStringLiteral("id")).isNull());
  }

  // A lockfile that is a FIFO (a plain open waits for a writer forever) is
  // named and the client goes on looking.
  void lockfileFifoDoesNotBlock() {
    const QByteArray hubBefore = qgetenv("SAMP_HUB");
    const QString fifo = dir_.filePath(QStringLiteral("fifo"));
    qputenv("SAMP_HUB", "std-lockurl:file://" + QFile::encodeName(fifo));
    vv::SampClient client(dir_.filePath(QStringLiteral("cache2")));
    client.setPollInterval(50);
    client.setEnabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(
        client.statusText(), QStringLiteral("no hub: lockfile: %1 is not a regular file").arg(fifo),
        kWait);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(300);  // several searches, and the loop keeps turning
    QVERIFY(clock.elapsed() < 2000);
    qputenv("SAMP_HUB", hubBefore);
  }

  // A "hub" whose reply never ends is cut off at the bound: the client says
  // so and its memory stays small.
  void endlessHubReplyIsCutOff() {
    QProcess endless;
    endless.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endless.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
chunk = b"<value><string>" + b"x" * 65536
while True:
    c, _ = s.accept()
    c.recv(65536)
    c.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<?xml version='1.0'?><methodResponse><params><param>")
    try:
        while True: c.sendall(chunk)
    except OSError:
        c.close()
)")});
    QVERIFY(endless.waitForReadyRead(kWait));
    const QByteArray port = endless.readLine().trimmed();
    const QString lock = dir_.filePath(QStringLiteral("endless.lock"));
    write(lock, "samp.secret=s\nsamp.hub.xmlrpc.url=http://127.0.0.1:" + port + "/\n");
    const QByteArray hubBefore = qgetenv("SAMP_HUB");
    qputenv("SAMP_HUB", "std-lockurl:file://" + QFile::encodeName(lock));
    {
      vv::SampClient client(dir_.filePath(QStringLiteral("cache2")));
      client.setPollInterval(500);
      client.setEnabled(true);
      QTRY_COMPARE_WITH_TIMEOUT(
          client.statusText(),
          QStringLiteral("no hub: samp.hub.register failed: the hub's reply is larger than 16 MB"),
          kWait);
      QTest::qWait(2000);  // more attempts, each cut off
      QFile status(QStringLiteral("/proc/self/status"));
      QVERIFY(status.open(QIODevice::ReadOnly));
      const QByteArray text = status.readAll();
      const qsizetype at = text.indexOf("VmRSS:");
      QVERIFY(at >= 0);
      const qint64 rssKb =
          text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().split(' ')[0].toLongLong();
      qInfo("resident: %lld kB", static_cast<long long>(rssKb));
      QVERIFY2(rssKb < 200 * 1024 + vv::test::kSanitizerResidentSlackKb,
               qPrintable(QString::number(rssKb)));
    }
    qputenv("SAMP_HUB", hubBefore);
    endless.kill();
    endless.waitForFinished();
  }

  // What the client downloaded or sent goes with it.
  void removesItsFilesWhenDestroyed() {
    QVERIFY(!filesIn(client_->sentDir()).isEmpty());
    const QString sent = client_->sentDir();
    const QString cache = dir_.filePath(QStringLiteral("cache"));
    QVERIFY(!filesIn(cache).isEmpty());
    client_.reset();
    QCOMPARE(filesIn(sent), QStringList());
    QCOMPARE(filesIn(cache), QStringList());
  }
};

QTEST_GUILESS_MAIN(SampClientTest)
#include "samp_client_test.moc"
