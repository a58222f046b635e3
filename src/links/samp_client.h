// The viewer as a SAMP client (Standard Profile, SAMP 1.3).
//
// Every few seconds, while not registered, the client looks for a hub (see
// samp_lockfile.h) and registers as "VESKAVUE" with its metadata
// (samp.name, samp.description.text, samp.icon.url), its callback URL and its
// subscriptions: coord.pointAt.sky, image.load.fits, samp.app.ping and
// samp.hub.event.shutdown. While registered it pings the hub at the same pace,
// so a hub that went away without a word is noticed and a new one found.
//
// The callback server listens on 127.0.0.1 only and refuses, with an
// XML-RPC fault, any call that does not carry the private key the hub gave.
// Calls are answered through the hub with samp.ok or samp.error and a
// message; messages sent by this client itself are ignored.
#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

class QNetworkAccessManager;

namespace vv {

class XmlRpcHttpServer;
struct XmlRpcResponse;

class SampClient : public QObject {
  Q_OBJECT

 public:
  // downloadDir receives http(s) images before they are handed on.
  explicit SampClient(const QString& downloadDir, QObject* parent = nullptr);
  // Unregisters (waiting a moment for the hub's answer).
  ~SampClient() override;

  // Starts (or stops) looking for a hub; stopping unregisters.
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  bool isRegistered() const { return !privateKey_.isEmpty() && !registering_; }
  // The pace of the search for a hub and of the pings [ms].
  void setPollInterval(int ms);
  // The PNG served at the samp.icon.url given to the hub (none without).
  void setIcon(const QByteArray& png);
  // One line: "registered with hub ... as c3", "no hub: ..." .
  QString statusText() const;
  QString selfId() const { return selfId_; }
  // Where the hub calls this client ("http://127.0.0.1:PORT/").
  QString callbackUrl() const;

  // coord.pointAt.sky to every subscribed client: ra, dec [rad].
  void sendPointAt(double ra, double dec);
  // image.load.fits of a local file to every subscribed client.
  void sendImage(const QString& path);

  // Unregisters now and waits up to timeoutMs for the hub's answer.
  void unregister(int timeoutMs = 1000);

 signals:
  // coord.pointAt.sky arrived: ra, dec [rad].
  void pointAtReceived(double ra, double dec);
  // image.load.fits arrived; path is a local file (downloaded first when the
  // url was http or https).
  void loadFitsRequested(const QString& path);
  void stateChanged();

 private:
  using ResponseHandler = std::function<void(bool ok, const QVariant& value, const QString& error)>;
  void look();
  void registerWith(const QString& url, const QString& secret);
  void forgetHub(const QString& why);
  void hubCall(const QString& method, const QVariantList& params, ResponseHandler done = {});
  QByteArray callback(const QByteArray& body);
  // A message's reply: empty error means samp.ok with result.
  QVariantMap handleMessage(const QString& senderId, const QVariantMap& message,
                            const QString& msgId, bool* deferred);
  void reply(const QString& msgId, const QString& error, const QVariantMap& result = {});
  void loadImage(const QString& url, const QString& msgId);

  QString downloadDir_;
  QNetworkAccessManager* net_;
  XmlRpcHttpServer* callbackServer_;
  QTimer pollTimer_;
  bool enabled_ = false;
  bool registering_ = false;
  QUrl hubUrl_;
  QString privateKey_, selfId_, hubId_;
  QString lastProblem_;
  bool hasIcon_ = false;
};

}  // namespace vv
