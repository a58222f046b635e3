// The viewer as a SAMP client (Standard Profile, SAMP 1.3).
//
// Every few seconds, while not registered, the client looks for a hub (see
// samp_lockfile.h) and registers as "VESKAVUE" with its metadata
// (samp.name, samp.description.text, samp.icon.url), its callback URL and its
// subscriptions: coord.pointAt.sky, image.load.fits, table.load.votable,
// table.highlight.row, samp.app.ping,
// samp.hub.disconnect and samp.hub.event.shutdown. While registered it asks
// the hub at the same pace for its own metadata, a call that carries the
// private key: a hub that went away without a word is noticed, and so is one
// that dropped the registration (it refuses the key), which is then made
// again at once, as after samp.hub.disconnect. A refused key on any other
// call starts the same check.
//
// What peers send is bounded: a hub's reply takes at most kMaxHubReplyBytes,
// the lockfile and every file an image.load.fits or table.load.votable
// names must be a regular
// file (checked without blocking), file URLs are read as RFC 8089 writes
// them (only this machine's), and http(s) downloads go into the download
// folder up to the download limit, each named after the message's name or
// else the url's file name (the title the viewer shows), made one safe file
// name there (see cacheFileName); that folder and the folder of images sent
// are pruned to the cache limit and kCacheMaxAgeSeconds, and what this client
// put there is removed when it is destroyed.
//
// The callback server listens on 127.0.0.1 only and refuses, with an
// XML-RPC fault, any call that does not carry the private key the hub gave.
// Calls are answered through the hub with samp.ok or samp.error and a
// message; messages sent by this client itself are ignored.
#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

class QNetworkAccessManager;

namespace vv {

class XmlRpcHttpServer;
struct XmlRpcResponse;

// Another client of the hub, as its metadata names it.
struct SampPeer {
  QString id;
  QString name;                 // samp.name, else the id
  QString homePage;             // home.page
  QString docUrl;               // doc.url
  bool takesImages = false;     // subscribed to image.load.fits
  bool takesPositions = false;  // subscribed to coord.pointAt.sky
};

class SampClient : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kMaxHubReplyBytes = 16 << 20;
  static constexpr qint64 kDefaultCacheLimitBytes = qint64(1) << 30;
  static constexpr qint64 kCacheMaxAgeSeconds = 24 * 3600;

  // downloadDir receives http(s) images before they are handed on; its
  // folder "sent" the copies of images sent.
  explicit SampClient(const QString& downloadDir, QObject* parent = nullptr);
  // Unregisters (waiting a moment for the hub's answer) and removes the
  // files it downloaded or sent.
  ~SampClient() override;

  // The largest download taken and the bound of each cache folder [bytes].
  void setCacheLimits(qint64 downloadBytes, qint64 cacheBytes);
  QString sentDir() const;

  // Starts (or stops) looking for a hub; stopping unregisters.
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  bool isRegistered() const { return !privateKey_.isEmpty() && !registering_; }
  // The pace of the search for a hub and of the pings [ms].
  void setPollInterval(int ms);
  // The PNG served at the samp.icon.url given to the hub (none without).
  void setIcon(const QByteArray& png);
  // One line: "registered with hub ... as c3", "... as c5 (again, after the
  // hub dropped the registration (...))", "no hub: ..." .
  QString statusText() const;
  QString selfId() const { return selfId_; }
  // Where the hub calls this client ("http://127.0.0.1:PORT/").
  QString callbackUrl() const;
  // The key the hub gave while registered (diagnostics and tests).
  QString privateKey() const { return privateKey_; }

  // With answers deferred, a coord.pointAt.sky call is answered only by
  // answerCall() (once the position's request has run), or with an error
  // after kPointAtAnswerMs; otherwise at once with samp.ok.
  static constexpr int kPointAtAnswerMs = 120000;
  void setDeferPointAtAnswers(bool defer) { deferPointAt_ = defer; }
  // Answers the call msgId (from pointAtReceived): samp.ok when error is
  // empty, else samp.error with it. Unknown or answered ids are ignored.
  void answerCall(const QString& msgId, const QString& error);

  // Asks the hub for the clients subscribed to image.load.fits or
  // coord.pointAt.sky and their metadata; peersChanged() follows.
  void refreshPeers();
  const QList<SampPeer>& peers() const { return peers_; }
  // coord.pointAt.sky [rad] or image.load.fits (a copy, as sendImage) to
  // the one client id.
  void sendPointAtTo(const QString& id, double ra, double dec);
  QString sendImageTo(const QString& id, const QString& path, const QString& name = {},
                      QString* error = nullptr);

  // coord.pointAt.sky to every subscribed client: ra, dec [rad].
  void sendPointAt(double ra, double dec);
  // image.load.fits to every subscribed client of a copy of the local file
  // at path made now (so later changes to the file do not reach what was
  // sent), with name (shown by the peers; the file's name when empty) and an
  // image-id of its own. Returns the copy's path; "" when not registered, or
  // with *error set when the copy fails.
  QString sendImage(const QString& path, const QString& name = {}, QString* error = nullptr);

  // table.highlight.row of row (from 0) of the table tableId at url to every
  // subscribed client.
  void sendHighlightRow(const QString& tableId, const QString& url, qlonglong row);

  // Unregisters now and waits up to timeoutMs for the hub's answer.
  void unregister(int timeoutMs = 1000);

 signals:
  // coord.pointAt.sky arrived: ra, dec [rad]; msgId is the call to answer
  // when answers are deferred ("" for a notification, or when not deferred).
  void pointAtReceived(double ra, double dec, const QString& msgId);
  // image.load.fits arrived; path is a local file (downloaded first when the
  // url was http or https).
  void loadFitsRequested(const QString& path);
  // table.load.votable arrived: path is a local file (fetched as an image
  // is); tableId and url are the message's, which name the table in
  // table.highlight.row.
  void loadTableRequested(const QString& path, const QString& tableId, const QString& url);
  // table.highlight.row arrived: row (from 0) of the table tableId or url.
  void highlightRowRequested(const QString& tableId, const QString& url, qlonglong row);
  void stateChanged();
  void peersChanged();

 private:
  // value is the result; on a failure, true when the hub answered with a
  // fault (error is its faultString), invalid when no answer came.
  using ResponseHandler = std::function<void(bool ok, const QVariant& value, const QString& error)>;
  void look();
  void checkRegistration();
  void registerAgain(const QString& why);
  void registerWith(const QString& url, const QString& secret);
  void forgetHub(const QString& why);
  void hubCall(const QString& method, const QVariantList& params, ResponseHandler done = {});
  QByteArray callback(const QByteArray& body);
  // A message's reply: empty error means samp.ok with result.
  QVariantMap handleMessage(const QString& senderId, const QVariantMap& message,
                            const QString& msgId, bool* deferred);
  void reply(const QString& msgId, const QString& error, const QVariantMap& result = {});
  using Ready = std::function<void(const QString& path)>;
  // The file params' url names for mtype: a local file handed to ready
  // soon, or an http(s) download (deferred) handed on once complete; the
  // failure's reply otherwise.
  QVariantMap fetch(const QString& mtype, const QVariantMap& params, const QString& msgId,
                    bool* deferred, Ready ready);
  // Downloads url (named name, or after the url when "") and hands it on.
  void download(const QString& mtype, const QString& url, const QString& name, const QString& msgId,
                Ready ready);
  QString downloadPath(const QString& url, const QString& name);

  void keepNewFile(const QString& dir, const QString& path);
  // notifyAll when to is empty, else notify of the one client.
  void notify(const QString& to, const QVariantMap& message);
  QString sendImageCopy(const QString& to, const QString& path, const QString& name,
                        QString* error);

  QString downloadDir_;
  qint64 downloadLimit_ = kDefaultCacheLimitBytes;
  qint64 cacheLimit_ = kDefaultCacheLimitBytes;
  QStringList madeFiles_;
  QHash<QString, QString> downloads_;  // url and name: the download's path
  int sent_ = 0;
  bool checking_ = false;
  bool deferPointAt_ = false;
  QStringList unanswered_;
  QList<SampPeer> peers_;
  QNetworkAccessManager* net_;
  XmlRpcHttpServer* callbackServer_;
  QTimer pollTimer_;
  bool enabled_ = false;
  bool registering_ = false;
  QUrl hubUrl_;
  QString privateKey_, selfId_, hubId_;
  QString lastProblem_;
  QString registeredAgainBecause_;
  bool hasIcon_ = false;
};

}  // namespace vv
