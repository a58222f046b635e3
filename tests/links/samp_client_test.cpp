// The SAMP client against astropy's hub and an astropy client (samp_peer.py),
// with a lockfile of its own named by SAMP_HUB.
#include "links/samp_client.h"

#include <numbers>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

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

    // An http url is downloaded into the cache first.
    send("serve " + QFile::encodeName(dir_.path()));
    const int port = waitFor(QStringLiteral("serving")).value(QStringLiteral("port")).toInt();
    QVERIFY(port > 0);
    const QByteArray httpUrl = "http://127.0.0.1:" + QByteArray::number(port) + "/field%20one.fits";
    QCOMPARE(call("image.load.fits", "{\"url\": \"" + httpUrl + "\"}")
                 .value(QStringLiteral("samp.status"))
                 .toString(),
             QStringLiteral("samp.ok"));
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 2, kWait);
    const QString cached = loads[1][0].toString();
    QVERIFY2(cached.startsWith(dir_.filePath(QStringLiteral("cache/"))), qPrintable(cached));
    QFile copy(cached);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray(2880, 'F'));
    const QJsonObject missing =
        call("image.load.fits",
             "{\"url\": \"http://127.0.0.1:" + QByteArray::number(port) + "/none.fits\"}");
    QCOMPARE(missing.value(QStringLiteral("samp.status")).toString(), QStringLiteral("samp.error"));
    QCOMPARE(loads.size(), 2);

    client_->sendImage(fits);
    const QJsonObject got = waitFor(QStringLiteral("received"));
    QCOMPARE(got.value(QStringLiteral("mtype")).toString(), QStringLiteral("image.load.fits"));
    QCOMPARE(got.value(QStringLiteral("params")).toObject().value(QStringLiteral("url")).toString(),
             QString::fromLatin1(fileUrl));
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
};

QTEST_GUILESS_MAIN(SampClientTest)
#include "samp_client_test.moc"
