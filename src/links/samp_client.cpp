#include "links/samp_client.h"

#include <cmath>
#include <numbers>

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

#include "links/samp_lockfile.h"
#include "links/xmlrpc.h"
#include "links/xmlrpc_http_server.h"

namespace vv {

namespace {

const QString kPointAt = QStringLiteral("coord.pointAt.sky");
const QString kLoadFits = QStringLiteral("image.load.fits");
const QString kPing = QStringLiteral("samp.app.ping");
const QString kShutdown = QStringLiteral("samp.hub.event.shutdown");
constexpr int kHubCallTimeoutMs = 5000;
// Larger downloads are refused: survey cut-outs are megabytes.
constexpr qint64 kMaxDownloadBytes = qint64(2) << 30;

bool isString(const QVariant& v) { return v.typeId() == QMetaType::QString; }
bool isMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; }

// A number in degrees as SAMP sends it (a decimal string); false otherwise.
bool degreesOf(const QVariant& v, double* out) {
  if (!isString(v)) return false;
  bool ok = false;
  const double d = v.toString().trimmed().toDouble(&ok);  // locale-free
  if (!ok || !std::isfinite(d)) return false;
  *out = d;
  return true;
}

QString degreesText(double radians) {
  return QString::number(radians * 180 / std::numbers::pi, 'f', 8);
}

}  // namespace

SampClient::SampClient(const QString& downloadDir, QObject* parent)
    : QObject(parent),
      downloadDir_(downloadDir),
      net_(new QNetworkAccessManager(this)),
      callbackServer_(
          new XmlRpcHttpServer([this](const QByteArray& body) { return callback(body); }, this)) {
  pollTimer_.setInterval(3000);
  connect(&pollTimer_, &QTimer::timeout, this, &SampClient::look);
}

SampClient::~SampClient() { unregister(); }

QString SampClient::callbackUrl() const { return callbackServer_->url(); }

void SampClient::setPollInterval(int ms) { pollTimer_.setInterval(ms); }

void SampClient::setIcon(const QByteArray& png) {
  callbackServer_->setResource(QStringLiteral("/icon.png"), QByteArrayLiteral("image/png"), png);
  hasIcon_ = true;
}

void SampClient::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled) {
    pollTimer_.stop();
    unregister();
    lastProblem_.clear();
    emit stateChanged();
    return;
  }
  pollTimer_.start();
  look();
}

QString SampClient::statusText() const {
  if (!enabled_) return QStringLiteral("off");
  if (isRegistered())
    return QStringLiteral("registered with hub %1 at %2 as %3")
        .arg(hubId_, hubUrl_.toString(), selfId_);
  if (registering_) return QStringLiteral("registering with the hub at %1").arg(hubUrl_.toString());
  return QStringLiteral("no hub: %1")
      .arg(lastProblem_.isEmpty() ? QStringLiteral("looking") : lastProblem_);
}

void SampClient::look() {
  if (!enabled_ || registering_) return;
  if (isRegistered()) {
    // A hub that died without its shutdown message is noticed here.
    hubCall(QStringLiteral("samp.hub.ping"), {},
            [this](bool ok, const QVariant&, const QString& error) {
              if (!ok) forgetHub(QStringLiteral("hub stopped answering: %1").arg(error));
            });
    return;
  }
  std::string error;
  const QByteArray sampHub = qgetenv("SAMP_HUB");
  const QByteArray home = qgetenv("HOME");
  const std::string path =
      sampLockfilePath(qEnvironmentVariableIsSet("SAMP_HUB") ? sampHub.constData() : nullptr,
                       home.constData(), &error);
  QString problem;
  SampHubLocation hub;
  if (path.empty()) {
    problem = QString::fromStdString(error);
  } else {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
      problem = QStringLiteral("no lockfile %1").arg(file.fileName());
    } else if (!sampHubFromLockfile(file.read(64 * 1024).toStdString(), &hub, &error)) {
      problem = QString::fromStdString(error);
    }
  }
  if (!problem.isEmpty()) {
    if (problem != lastProblem_) {
      lastProblem_ = problem;
      emit stateChanged();
    }
    return;
  }
  registerWith(QString::fromStdString(hub.xmlrpcUrl), QString::fromStdString(hub.secret));
}

void SampClient::registerWith(const QString& url, const QString& secret) {
  if (!callbackServer_->isListening() && !callbackServer_->listen()) {
    lastProblem_ = QStringLiteral("cannot listen for the hub's calls on 127.0.0.1");
    emit stateChanged();
    return;
  }
  registering_ = true;
  hubUrl_ = QUrl(url);
  emit stateChanged();
  auto failed = [this](const QString& step, const QString& error) {
    forgetHub(QStringLiteral("%1 failed: %2").arg(step, error));
  };
  hubCall(
      QStringLiteral("samp.hub.register"), {secret},
      [=, this](bool ok, const QVariant& value, const QString& error) {
        const QVariantMap info = value.toMap();
        const QString key = info.value(QStringLiteral("samp.private-key")).toString();
        if (!ok || key.isEmpty())
          return failed(QStringLiteral("samp.hub.register"),
                        ok ? QStringLiteral("no private key") : error);
        privateKey_ = key;
        selfId_ = info.value(QStringLiteral("samp.self-id")).toString();
        hubId_ = info.value(QStringLiteral("samp.hub-id")).toString();
        QVariantMap metadata{
            {QStringLiteral("samp.name"), QStringLiteral("VESKAVUE")},
            {QStringLiteral("samp.description.text"),
             QStringLiteral(
                 "Digitized Sky Survey viewer: cuts fields out of survey plates and shows them")},
            {QStringLiteral("author.name"), QStringLiteral("VESKAVUE")},
        };
        if (hasIcon_)
          metadata.insert(QStringLiteral("samp.icon.url"),
                          callbackServer_->url() + QStringLiteral("icon.png"));
        hubCall(QStringLiteral("samp.hub.declareMetadata"), {privateKey_, metadata},
                [=, this](bool ok, const QVariant&, const QString& error) {
                  if (!ok) return failed(QStringLiteral("samp.hub.declareMetadata"), error);
                  hubCall(QStringLiteral("samp.hub.setXmlrpcCallback"),
                          {privateKey_, callbackServer_->url()},
                          [=, this](bool ok, const QVariant&, const QString& error) {
                            if (!ok)
                              return failed(QStringLiteral("samp.hub.setXmlrpcCallback"), error);
                            const QVariantMap subscriptions{{kPointAt, QVariantMap()},
                                                            {kLoadFits, QVariantMap()},
                                                            {kPing, QVariantMap()},
                                                            {kShutdown, QVariantMap()}};
                            hubCall(QStringLiteral("samp.hub.declareSubscriptions"),
                                    {privateKey_, subscriptions},
                                    [=, this](bool ok, const QVariant&, const QString& error) {
                                      if (!ok)
                                        return failed(
                                            QStringLiteral("samp.hub.declareSubscriptions"), error);
                                      registering_ = false;
                                      lastProblem_.clear();
                                      emit stateChanged();
                                    });
                          });
                });
      });
}

void SampClient::forgetHub(const QString& why) {
  const bool changed = isRegistered() || registering_ || lastProblem_ != why;
  privateKey_.clear();
  selfId_.clear();
  hubId_.clear();
  registering_ = false;
  lastProblem_ = why;
  if (changed) emit stateChanged();
}

void SampClient::unregister(int timeoutMs) {
  if (privateKey_.isEmpty()) return;
  QEventLoop wait;
  QPointer<QEventLoop> waiting(&wait);
  hubCall(QStringLiteral("samp.hub.unregister"), {privateKey_},
          [waiting](bool, const QVariant&, const QString&) {
            if (waiting) waiting->quit();
          });
  forgetHub(QStringLiteral("unregistered"));
  QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
  wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void SampClient::hubCall(const QString& method, const QVariantList& params, ResponseHandler done) {
  QNetworkRequest request(hubUrl_);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
  request.setTransferTimeout(kHubCallTimeoutMs);
  QNetworkReply* reply = net_->post(request, xmlRpcCallToBytes(method, params));
  // The handler may run after this client is gone (the unregister at exit):
  // the reply is a child of net_, so it dies with the client, unanswered.
  connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
    reply->deleteLater();
    if (!done) return;
    if (reply->error() != QNetworkReply::NoError) return done(false, {}, reply->errorString());
    XmlRpcResponse response;
    QString error;
    if (!xmlRpcResponseFromBytes(reply->readAll(), &response, &error))
      return done(false, {}, error);
    if (response.fault) return done(false, {}, response.faultString);
    done(true, response.value, {});
  });
}

QByteArray SampClient::callback(const QByteArray& body) {
  XmlRpcCall call;
  QString error;
  if (!xmlRpcCallFromBytes(body, &call, &error))
    return xmlRpcFaultToBytes(1, QStringLiteral("not an XML-RPC call: ") + error);
  const QVariantList& p = call.params;
  if (privateKey_.isEmpty() || p.isEmpty() || !isString(p[0]) || p[0].toString() != privateKey_)
    return xmlRpcFaultToBytes(2, QStringLiteral("wrong private key"));
  if (call.method == QLatin1String("samp.client.receiveNotification")) {
    if (p.size() != 3 || !isString(p[1]) || !isMap(p[2]))
      return xmlRpcFaultToBytes(
          3, QStringLiteral("receiveNotification takes (private-key, sender-id, message)"));
    bool deferred = false;
    handleMessage(p[1].toString(), p[2].toMap(), QString(), &deferred);
    return xmlRpcResponseToBytes(QString());
  }
  if (call.method == QLatin1String("samp.client.receiveCall")) {
    if (p.size() != 4 || !isString(p[1]) || !isString(p[2]) || !isMap(p[3]))
      return xmlRpcFaultToBytes(
          3, QStringLiteral("receiveCall takes (private-key, sender-id, msg-id, message)"));
    const QString msgId = p[2].toString();
    bool deferred = false;
    const QVariantMap outcome = handleMessage(p[1].toString(), p[3].toMap(), msgId, &deferred);
    // The reply goes through the hub once this call is answered.
    if (!deferred) {
      QTimer::singleShot(0, this, [this, msgId, outcome] {
        reply(msgId, outcome.value(QStringLiteral("error")).toString(),
              outcome.value(QStringLiteral("result")).toMap());
      });
    }
    return xmlRpcResponseToBytes(QString());
  }
  if (call.method == QLatin1String("samp.client.receiveResponse"))
    return xmlRpcResponseToBytes(QString());
  return xmlRpcFaultToBytes(4, QStringLiteral("no method %1").arg(call.method));
}

QVariantMap SampClient::handleMessage(const QString& senderId, const QVariantMap& message,
                                      const QString& msgId, bool* deferred) {
  auto failure = [](const QString& text) { return QVariantMap{{QStringLiteral("error"), text}}; };
  const QVariant mtypeValue = message.value(QStringLiteral("samp.mtype"));
  const QVariant paramsValue = message.value(QStringLiteral("samp.params"), QVariantMap());
  if (!isString(mtypeValue)) return failure(QStringLiteral("message without samp.mtype"));
  if (!isMap(paramsValue)) return failure(QStringLiteral("samp.params is not a map"));
  const QString mtype = mtypeValue.toString();
  const QVariantMap params = paramsValue.toMap();
  // The echo of this client's own message changes nothing.
  if (senderId == selfId_) return {};
  if (mtype == kPing) return {};
  if (mtype == kShutdown) {
    if (senderId == hubId_) {
      QTimer::singleShot(0, this, [this] {
        unregister(200);
        forgetHub(QStringLiteral("the hub shut down"));
      });
    }
    return {};
  }
  if (mtype == kPointAt) {
    double ra = 0, dec = 0;
    if (!degreesOf(params.value(QStringLiteral("ra")), &ra) ||
        !degreesOf(params.value(QStringLiteral("dec")), &dec))
      return failure(QStringLiteral("coord.pointAt.sky needs ra and dec in degrees"));
    if (dec < -90 || dec > 90)
      return failure(QStringLiteral("coord.pointAt.sky: dec %1 is not in [-90, 90]").arg(dec));
    ra = std::fmod(ra, 360.0);
    if (ra < 0) ra += 360;
    const double raRad = ra * std::numbers::pi / 180, decRad = dec * std::numbers::pi / 180;
    QTimer::singleShot(0, this, [this, raRad, decRad] { emit pointAtReceived(raRad, decRad); });
    return {};
  }
  if (mtype == kLoadFits) {
    const QVariant urlValue = params.value(QStringLiteral("url"));
    if (!isString(urlValue)) return failure(QStringLiteral("image.load.fits needs a url"));
    const QUrl url(urlValue.toString(), QUrl::StrictMode);
    if (url.isLocalFile()) {
      const QString path = url.toLocalFile();
      if (!QFileInfo(path).isFile())
        return failure(QStringLiteral("image.load.fits: no file %1").arg(path));
      QTimer::singleShot(0, this, [this, path] { emit loadFitsRequested(path); });
      return {};
    }
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
      *deferred = true;
      loadImage(url.toString(), msgId);
      return {};
    }
    return failure(QStringLiteral("image.load.fits: %1 is not a file, http or https url")
                       .arg(urlValue.toString()));
  }
  return failure(QStringLiteral("not subscribed to %1").arg(mtype));
}

void SampClient::reply(const QString& msgId, const QString& error, const QVariantMap& result) {
  if (msgId.isEmpty() || !isRegistered()) return;
  QVariantMap response;
  if (error.isEmpty()) {
    response = {{QStringLiteral("samp.status"), QStringLiteral("samp.ok")},
                {QStringLiteral("samp.result"), result}};
  } else {
    response = {
        {QStringLiteral("samp.status"), QStringLiteral("samp.error")},
        {QStringLiteral("samp.error"), QVariantMap{{QStringLiteral("samp.errortxt"), error}}}};
  }
  hubCall(QStringLiteral("samp.hub.reply"), {privateKey_, msgId, response});
}

void SampClient::loadImage(const QString& url, const QString& msgId) {
  // Named after the url, so a repeated load replaces its own earlier copy and
  // no name from the peer reaches the file system.
  const QString name = QString::fromLatin1(
      QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
  if (!QDir().mkpath(downloadDir_)) {
    reply(msgId, QStringLiteral("image.load.fits: cannot create %1").arg(downloadDir_));
    return;
  }
  auto* file =
      new QSaveFile(QDir(downloadDir_).filePath(QStringLiteral("samp-%1.fits").arg(name)), this);
  if (!file->open(QIODevice::WriteOnly)) {
    reply(msgId, QStringLiteral("image.load.fits: %1").arg(file->errorString()));
    delete file;
    return;
  }
  QNetworkRequest request{QUrl(url)};
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(60000);
  QNetworkReply* download = net_->get(request);
  connect(download, &QNetworkReply::readyRead, this, [download, file] {
    if (file->size() + download->bytesAvailable() > kMaxDownloadBytes) {
      download->abort();
      return;
    }
    file->write(download->readAll());
  });
  connect(download, &QNetworkReply::finished, this, [this, download, file, msgId, url] {
    download->deleteLater();
    file->deleteLater();
    if (download->error() != QNetworkReply::NoError) {
      file->cancelWriting();
      reply(msgId, QStringLiteral("image.load.fits: %1: %2").arg(url, download->errorString()));
      return;
    }
    file->write(download->readAll());
    if (!file->commit()) {
      reply(msgId, QStringLiteral("image.load.fits: %1").arg(file->errorString()));
      return;
    }
    reply(msgId, QString());
    emit loadFitsRequested(file->fileName());
  });
}

void SampClient::sendPointAt(double ra, double dec) {
  if (!isRegistered()) return;
  const QVariantMap message{
      {QStringLiteral("samp.mtype"), kPointAt},
      {QStringLiteral("samp.params"), QVariantMap{{QStringLiteral("ra"), degreesText(ra)},
                                                  {QStringLiteral("dec"), degreesText(dec)}}}};
  hubCall(QStringLiteral("samp.hub.notifyAll"), {privateKey_, message});
}

void SampClient::sendImage(const QString& path) {
  if (!isRegistered()) return;
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const QVariantMap message{
      {QStringLiteral("samp.mtype"), kLoadFits},
      {QStringLiteral("samp.params"),
       QVariantMap{
           {QStringLiteral("url"), QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)},
           {QStringLiteral("name"), QFileInfo(absolute).fileName()}}}};
  hubCall(QStringLiteral("samp.hub.notifyAll"), {privateKey_, message});
}

}  // namespace vv
