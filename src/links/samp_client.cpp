#include "links/samp_client.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

#include "links/cache_folder.h"
#include "links/file_url.h"
#include "fits/regular_file.h"
#include "links/samp_lockfile.h"
#include "links/xmlrpc.h"
#include "links/xmlrpc_http_server.h"

namespace vv {

namespace {

const QString kPointAt = QStringLiteral("coord.pointAt.sky");
const QString kLoadFits = QStringLiteral("image.load.fits");
const QString kLoadTable = QStringLiteral("table.load.votable");
const QString kHighlightRow = QStringLiteral("table.highlight.row");
const QString kPing = QStringLiteral("samp.app.ping");
const QString kShutdown = QStringLiteral("samp.hub.event.shutdown");
const QString kDisconnect = QStringLiteral("samp.hub.disconnect");
constexpr int kHubCallTimeoutMs = 5000;
constexpr qsizetype kMaxLockfileBytes = 64 * 1024;

bool isString(const QVariant& v) { return v.typeId() == QMetaType::QString; }
bool isMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; }

// Whether subscriptions (mtype patterns: "image.load.fits", "image.*", "*")
// take mtype.
bool takes(const QVariantMap& subscriptions, const QString& mtype) {
  for (auto it = subscriptions.constBegin(); it != subscriptions.constEnd(); ++it) {
    const QString& pattern = it.key();
    if (pattern == mtype || pattern == QLatin1String("*") ||
        (pattern.endsWith(QLatin1String(".*")) && mtype.startsWith(pattern.chopped(1))))
      return true;
  }
  return false;
}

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

SampClient::~SampClient() {
  unregister();
  for (const QString& file : std::as_const(madeFiles_)) QFile::remove(file);
}

void SampClient::setCacheLimits(qint64 downloadBytes, qint64 cacheBytes) {
  downloadLimit_ = downloadBytes;
  cacheLimit_ = cacheBytes;
}

QString SampClient::sentDir() const { return QDir(downloadDir_).filePath(QStringLiteral("sent")); }

void SampClient::keepNewFile(const QString& dir, const QString& path) {
  if (!madeFiles_.contains(path)) madeFiles_.append(path);
  pruneCacheFolder(QFile::encodeName(dir).toStdString(), std::uint64_t(cacheLimit_),
                   kCacheMaxAgeSeconds, QFile::encodeName(path).toStdString());
  for (qsizetype i = madeFiles_.size() - 1; i >= 0; --i)
    if (!QFileInfo::exists(madeFiles_[i])) madeFiles_.removeAt(i);
}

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
    registeredAgainBecause_.clear();
    emit stateChanged();
    return;
  }
  pollTimer_.start();
  look();
}

QString SampClient::statusText() const {
  if (!enabled_) return QStringLiteral("off");
  if (isRegistered() && !registeredAgainBecause_.isEmpty())
    return QStringLiteral("registered with hub %1 at %2 as %3 (again, after %4)")
        .arg(hubId_, hubUrl_.toString(), selfId_, registeredAgainBecause_);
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
    checkRegistration();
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
    std::string text;
    if (!readRegularFile(path, kMaxLockfileBytes, &text, &error)) {
      problem = QStringLiteral("no lockfile %1").arg(QString::fromStdString(path));
      if (error.rfind("no file ", 0) != 0)
        problem = QStringLiteral("lockfile: %1").arg(QString::fromStdString(error));
    } else if (!sampHubFromLockfile(text, &hub, &error)) {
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

void SampClient::checkRegistration() {
  if (!isRegistered() || checking_) return;
  checking_ = true;
  // A hub that died without its shutdown message answers nothing; one that
  // dropped this client refuses the key.
  hubCall(QStringLiteral("samp.hub.getMetadata"), {privateKey_, selfId_},
          [this, key = privateKey_](bool ok, const QVariant& refused, const QString& error) {
            checking_ = false;
            if (ok || key != privateKey_) return;
            if (refused.toBool())
              registerAgain(QStringLiteral("the hub dropped the registration (%1)").arg(error));
            else
              forgetHub(QStringLiteral("hub stopped answering: %1").arg(error));
          });
}

void SampClient::registerAgain(const QString& why) {
  forgetHub(why);
  registeredAgainBecause_ = why;
  QTimer::singleShot(0, this, &SampClient::look);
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
                            const QVariantMap subscriptions{
                                {kPointAt, QVariantMap()},   {kLoadFits, QVariantMap()},
                                {kLoadTable, QVariantMap()}, {kHighlightRow, QVariantMap()},
                                {kPing, QVariantMap()},      {kDisconnect, QVariantMap()},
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
  unanswered_.clear();  // their replies would carry a key the hub no longer takes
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
  // A reply past the bound is cut off where it stands, however it is sent.
  auto tooLarge = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::metaDataChanged, this, [reply, tooLarge] {
    if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxHubReplyBytes) {
      *tooLarge = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::readyRead, this, [reply, tooLarge] {
    if (reply->bytesAvailable() > kMaxHubReplyBytes) {
      *tooLarge = true;
      reply->abort();
    }
  });
  // A refused key on a call of the registration is checked at once.
  const bool keyed =
      !params.isEmpty() && !privateKey_.isEmpty() && params.constFirst().toString() == privateKey_;
  // The handler may run after this client is gone (the unregister at exit):
  // the reply is a child of net_, so it dies with the client, unanswered.
  connect(
      reply, &QNetworkReply::finished, this,
      [this, reply, keyed, tooLarge, method, done = std::move(done)] {
        reply->deleteLater();
        auto finish = [&](bool ok, const QVariant& value, const QString& error) {
          if (done) done(ok, value, error);
        };
        if (*tooLarge)
          return finish(
              false, {},
              QStringLiteral("the hub's reply is larger than %1 MB").arg(kMaxHubReplyBytes >> 20));
        if (reply->error() != QNetworkReply::NoError)
          return finish(false, {}, reply->errorString());
        XmlRpcResponse response;
        QString error;
        if (!xmlRpcResponseFromBytes(reply->readAll(), &response, &error))
          return finish(false, {}, error);
        if (response.fault) {
          if (keyed && method != QLatin1String("samp.hub.unregister"))
            QTimer::singleShot(0, this, &SampClient::checkRegistration);
          // A refusal by the hub, told from a dead line by the value.
          return finish(false, QVariant(true), response.faultString);
        }
        finish(true, response.value, {});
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
  if (mtype == kDisconnect) {
    if (senderId == hubId_) {
      const QString reason = params.value(QStringLiteral("reason")).toString();
      QTimer::singleShot(0, this, [this, reason] {
        registerAgain(reason.isEmpty()
                          ? QStringLiteral("the hub disconnected this client")
                          : QStringLiteral("the hub disconnected this client: %1").arg(reason));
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
    QString answerId;
    if (deferPointAt_ && !msgId.isEmpty()) {
      *deferred = true;
      answerId = msgId;
      unanswered_.append(msgId);
      QTimer::singleShot(kPointAtAnswerMs, this, [this, msgId] {
        answerCall(msgId, QStringLiteral("coord.pointAt.sky: the request did not end within %1 s")
                              .arg(kPointAtAnswerMs / 1000));
      });
    }
    QTimer::singleShot(0, this, [this, raRad, decRad, answerId] {
      emit pointAtReceived(raRad, decRad, answerId);
    });
    return {};
  }
  if (mtype == kLoadFits)
    return fetch(mtype, params, msgId, deferred,
                 [this](const QString& path) { emit loadFitsRequested(path); });
  if (mtype == kLoadTable) {
    const QString tableId = params.value(QStringLiteral("table-id")).toString();
    const QString url = params.value(QStringLiteral("url")).toString();
    return fetch(mtype, params, msgId, deferred, [this, tableId, url](const QString& path) {
      emit loadTableRequested(path, tableId, url);
    });
  }
  if (mtype == kHighlightRow) {
    const QVariant tableId = params.value(QStringLiteral("table-id"));
    const QVariant url = params.value(QStringLiteral("url"));
    const QVariant rowValue = params.value(QStringLiteral("row"));
    bool ok = false;
    const qlonglong row = isString(rowValue) ? rowValue.toString().trimmed().toLongLong(&ok) : -1;
    if ((!isString(tableId) && !isString(url)) || !ok || row < 0)
      return failure(QStringLiteral("table.highlight.row needs a table-id or url and a row"));
    QTimer::singleShot(0, this, [this, t = tableId.toString(), u = url.toString(), row] {
      emit highlightRowRequested(t, u, row);
    });
    return {};
  }
  return failure(QStringLiteral("not subscribed to %1").arg(mtype));
}

QVariantMap SampClient::fetch(const QString& mtype, const QVariantMap& params, const QString& msgId,
                              bool* deferred, Ready ready) {
  auto failure = [](const QString& text) { return QVariantMap{{QStringLiteral("error"), text}}; };
  const QVariant urlValue = params.value(QStringLiteral("url"));
  if (!isString(urlValue)) return failure(QStringLiteral("%1 needs a url").arg(mtype));
  const QString urlText = urlValue.toString();
  if (isFileUrl(urlText.toStdString())) {
    std::string local, error;
    if (!localPathOfFileUrl(urlText.toStdString(), &local, &error) ||
        !isReadableRegularFile(local, &error))
      return failure(QStringLiteral("%1: %2").arg(mtype, QString::fromStdString(error)));
    const QString path = QFile::decodeName(QByteArray::fromStdString(local));
    QTimer::singleShot(0, this, [ready, path] { ready(path); });
    return {};
  }
  const QUrl url(urlText, QUrl::StrictMode);
  if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
    *deferred = true;
    const QVariant name = params.value(QStringLiteral("name"));
    download(mtype, url.toString(), isString(name) ? name.toString() : QString(), msgId,
             std::move(ready));
    return {};
  }
  return failure(
      QStringLiteral("%1: %2 is not a file, http or https url").arg(mtype, urlValue.toString()));
}

void SampClient::answerCall(const QString& msgId, const QString& error) {
  if (!unanswered_.removeOne(msgId)) return;
  reply(msgId, error);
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

QString SampClient::downloadPath(const QString& url, const QString& name) {
  // The image's title is its file's name: the message's name, else the url's
  // file name, made one safe name in the download folder. The same url and
  // name again replace their own earlier copy; another file of that name
  // (downloaded for another url, or left there) is not touched: "m31 (2).fits".
  const QString key = url + QLatin1Char('\n') + name;
  if (const auto found = downloads_.constFind(key); found != downloads_.cend()) return *found;
  const QString wanted = name.isEmpty() ? QUrl(url).fileName(QUrl::FullyDecoded) : name;
  const QStringList taken = downloads_.values();
  QString path;
  for (int copy = 1; path.isEmpty() || QFileInfo::exists(path) || taken.contains(path); ++copy)
    path = QDir(downloadDir_)
               .filePath(QString::fromStdString(cacheFileName(wanted.toStdString(), copy)));
  downloads_.insert(key, path);
  return path;
}

void SampClient::download(const QString& mtype, const QString& url, const QString& name,
                          const QString& msgId, Ready ready) {
  if (!QDir().mkpath(downloadDir_)) {
    reply(msgId, QStringLiteral("%1: cannot create %2").arg(mtype, downloadDir_));
    return;
  }
  auto* file = new QSaveFile(downloadPath(url, name), this);
  if (!file->open(QIODevice::WriteOnly)) {
    reply(msgId, QStringLiteral("%1: %2").arg(mtype, file->errorString()));
    delete file;
    return;
  }
  QNetworkRequest request{QUrl(url)};
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(60000);
  QNetworkReply* download = net_->get(request);
  const qint64 limit = std::min(downloadLimit_, cacheLimit_);
  auto tooLarge = std::make_shared<bool>(false);
  auto over = [download, file, limit, tooLarge](qint64 more) {
    if (file->size() + more <= limit) return false;
    *tooLarge = true;
    download->abort();
    return true;
  };
  connect(download, &QNetworkReply::metaDataChanged, this, [download, over] {
    over(download->header(QNetworkRequest::ContentLengthHeader).toLongLong());
  });
  connect(download, &QNetworkReply::readyRead, this, [download, file, over] {
    if (!over(download->bytesAvailable())) file->write(download->readAll());
  });
  connect(download, &QNetworkReply::finished, this, [=, this] {
    download->deleteLater();
    file->deleteLater();
    if (*tooLarge) {
      file->cancelWriting();
      reply(msgId, QStringLiteral("%1: %2 is larger than the download limit of %3 bytes")
                       .arg(mtype, url)
                       .arg(limit));
      return;
    }
    if (download->error() != QNetworkReply::NoError) {
      file->cancelWriting();
      reply(msgId, QStringLiteral("%1: %2: %3").arg(mtype, url, download->errorString()));
      return;
    }
    file->write(download->readAll());
    if (!file->commit()) {
      reply(msgId, QStringLiteral("%1: %2").arg(mtype, file->errorString()));
      return;
    }
    keepNewFile(downloadDir_, file->fileName());
    reply(msgId, QString());
    ready(file->fileName());
  });
}

void SampClient::notify(const QString& to, const QVariantMap& message) {
  if (to.isEmpty())
    hubCall(QStringLiteral("samp.hub.notifyAll"), {privateKey_, message});
  else
    hubCall(QStringLiteral("samp.hub.notify"), {privateKey_, to, message});
}

void SampClient::sendPointAt(double ra, double dec) { sendPointAtTo({}, ra, dec); }

void SampClient::sendPointAtTo(const QString& id, double ra, double dec) {
  if (!isRegistered()) return;
  notify(id,
         {{QStringLiteral("samp.mtype"), kPointAt},
          {QStringLiteral("samp.params"), QVariantMap{{QStringLiteral("ra"), degreesText(ra)},
                                                      {QStringLiteral("dec"), degreesText(dec)}}}});
}

void SampClient::sendHighlightRow(const QString& tableId, const QString& url, qlonglong row) {
  if (!isRegistered()) return;
  notify({}, {{QStringLiteral("samp.mtype"), kHighlightRow},
              {QStringLiteral("samp.params"),
               QVariantMap{{QStringLiteral("table-id"), tableId},
                           {QStringLiteral("url"), url},
                           {QStringLiteral("row"), QString::number(row)}}}});
}

QString SampClient::sendImage(const QString& path, const QString& name, QString* error) {
  return sendImageCopy({}, path, name, error);
}

QString SampClient::sendImageTo(const QString& id, const QString& path, const QString& name,
                                QString* error) {
  return sendImageCopy(id, path, name, error);
}

QString SampClient::sendImageCopy(const QString& to, const QString& path, const QString& name,
                                  QString* error) {
  if (!isRegistered()) return {};
  const QFileInfo source(path);
  // Peers read the pixels when they like, long after the message: each
  // image sent is a file of its own, which nothing here writes again.
  const QString imageId =
      QStringLiteral("veskavue-%1-%2").arg(QCoreApplication::applicationPid()).arg(++sent_);
  const QString copy =
      QDir(sentDir()).filePath(QStringLiteral("%1-%2").arg(imageId, source.fileName()));
  auto failed = [&](const QString& why) {
    if (error) *error = QStringLiteral("cannot send %1 by SAMP: %2").arg(path, why);
    return QString();
  };
  if (!QDir().mkpath(sentDir())) return failed(QStringLiteral("cannot create ") + sentDir());
  QFile original(path);
  if (!original.copy(copy)) return failed(original.errorString());
  keepNewFile(sentDir(), copy);
  notify(
      to,
      {{QStringLiteral("samp.mtype"), kLoadFits},
       {QStringLiteral("samp.params"),
        QVariantMap{{QStringLiteral("url"), QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded)},
                    {QStringLiteral("image-id"), imageId},
                    {QStringLiteral("name"), name.isEmpty() ? source.fileName() : name}}}});
  return copy;
}

void SampClient::refreshPeers() {
  if (!isRegistered()) {
    if (!peers_.isEmpty()) {
      peers_.clear();
      emit peersChanged();
    }
    return;
  }
  hubCall(QStringLiteral("samp.hub.getRegisteredClients"), {privateKey_},
          [this, key = privateKey_](bool ok, const QVariant& value, const QString&) {
            if (!ok || key != privateKey_) return;
            auto found = std::make_shared<QList<SampPeer>>();
            auto left = std::make_shared<int>(0);
            for (const QVariant& idValue : value.toList()) {
              const QString id = idValue.toString();
              if (id.isEmpty() || id == selfId_ || id == hubId_) continue;
              ++*left;
              found->append({id, id, {}, {}, false, false});
            }
            if (*left == 0) {
              peers_.clear();
              emit peersChanged();
              return;
            }
            for (qsizetype i = 0; i < found->size(); ++i) {
              const QString id = (*found)[i].id;
              // Two answers per client: its metadata and its subscriptions.
              *left += 1;
              auto done = [this, found, left, key] {
                if (--*left > 0 || key != privateKey_) return;
                peers_.clear();
                for (const SampPeer& p : std::as_const(*found))
                  if (p.takesImages || p.takesPositions) peers_.append(p);
                emit peersChanged();
              };
              hubCall(QStringLiteral("samp.hub.getMetadata"), {privateKey_, id},
                      [found, i, done](bool ok, const QVariant& value, const QString&) {
                        const QVariantMap m = value.toMap();
                        SampPeer& p = (*found)[i];
                        if (ok && !m.value(QStringLiteral("samp.name")).toString().isEmpty())
                          p.name = m.value(QStringLiteral("samp.name")).toString();
                        p.homePage = m.value(QStringLiteral("home.page")).toString();
                        p.docUrl = m.value(QStringLiteral("doc.url")).toString();
                        done();
                      });
              hubCall(QStringLiteral("samp.hub.getSubscriptions"), {privateKey_, id},
                      [found, i, done](bool ok, const QVariant& value, const QString&) {
                        const QVariantMap m = value.toMap();
                        SampPeer& p = (*found)[i];
                        p.takesImages = ok && takes(m, kLoadFits);
                        p.takesPositions = ok && takes(m, kPointAt);
                        done();
                      });
            }
          });
}

}  // namespace vv
