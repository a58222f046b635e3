#include "dde/dde_client.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "dde/dde_protocol.h"

namespace vv {

DdeClient::DdeClient(const QString& service, const QString& topic, QObject* parent)
    : QObject(parent),
      bus_(QDBusConnection::sessionBus()),
      service_(service),
      topic_(topic),
      busName_(ddeBusName(service)),
      objectPath_(ddeObjectPath(topic)),
      partnerWatcher_(new QDBusServiceWatcher(this)) {
  partnerWatcher_->setConnection(bus_);
  partnerWatcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(partnerWatcher_, &QDBusServiceWatcher::serviceUnregistered, this,
          &DdeClient::partnerLeft);
}

DdeClient::~DdeClient() {
  if (!isOpen()) return;
  bus_.send(QDBusMessage::createMethodCall(partner_, objectPath_, QLatin1String(kDdeInterface),
                                           QStringLiteral("Disconnect")));
}

bool DdeClient::open() {
  if (isOpen()) return true;
  if (!bus_.isConnected()) return false;
  QDBusConnectionInterface* daemon = bus_.interface();
  if (!daemon->isServiceRegistered(busName_)) {
    const QString program = QStandardPaths::findExecutable(service_);
    if (program.isEmpty() || !QProcess::startDetached(program, {topic_})) return false;
    // Polled rather than waited for in an event loop: nothing else may run
    // while the link is being set up.
    QDeadlineTimer deadline(kDdeStartWaitMs);
    while (!daemon->isServiceRegistered(busName_) && !deadline.hasExpired()) QThread::msleep(20);
  }
  return connectToPartner();
}

bool DdeClient::connectToPartner() {
  const QString owner = bus_.interface()->serviceOwner(busName_);
  if (owner.isEmpty()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      owner, objectPath_, QLatin1String(kDdeInterface), QStringLiteral("Connect"));
  QDBusMessage reply = bus_.call(call, QDBus::Block, kDdeCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return false;
  partnerWatcher_->setWatchedServices({owner});
  // Unique names are never reused: if it is gone now, it left before the watch.
  if (!bus_.interface()->isServiceRegistered(owner)) {
    partnerWatcher_->setWatchedServices({});
    return false;
  }
  partner_ = owner;
  emit opened();
  return true;
}

bool DdeClient::advise(const QString& item) {
  if (!isOpen()) return false;
  dropLink();
  // The match rule goes out before the request on the same connection, so no
  // change after the answer can be missed.
  if (!bus_.connect(partner_, objectPath_, QLatin1String(kDdeInterface), QStringLiteral("Changed"),
                    this, SLOT(partnerChanged(QString))))
    return false;
  advised_ = item;
  std::optional<QString> value = request(item);
  if (!value) {
    dropLink();
    return false;
  }
  emit changed(*value);
  return true;
}

void DdeClient::partnerChanged(const QString& item) {
  if (item != advised_ || !isOpen()) return;
  if (requesting_) {
    changedAgain_ = true;
    return;
  }
  requestAdvised();
}

void DdeClient::requestAdvised() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      partner_, objectPath_, QLatin1String(kDdeInterface), QStringLiteral("Request"));
  call << advised_;
  requesting_ = true;
  changedAgain_ = false;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kDdeCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, watcher, generation = linkGeneration_] {
            watcher->deleteLater();
            if (generation != linkGeneration_) return;
            requesting_ = false;
            if (changedAgain_) return requestAdvised();  // this answer is already old
            const QDBusMessage reply = watcher->reply();
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return;
            const QVariant answer = reply.arguments().constFirst();
            if (answer.metaType() != QMetaType::fromType<QString>()) return;
            emit changed(answer.toString());
          });
}

std::optional<QString> DdeClient::request(const QString& item) {
  if (!isOpen()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(
      partner_, objectPath_, QLatin1String(kDdeInterface), QStringLiteral("Request"));
  call << item;
  QDBusMessage reply = bus_.call(call, QDBus::Block, kDdeCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
    return std::nullopt;
  const QVariant answer = reply.arguments().constFirst();
  if (answer.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
  return answer.toString();
}

void DdeClient::poke(const QString& item, const QString& text) {
  if (!isOpen()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      partner_, objectPath_, QLatin1String(kDdeInterface), QStringLiteral("Poke"));
  call << item << text;
  bus_.send(call);
}

void DdeClient::close() {
  if (!isOpen()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      partner_, objectPath_, QLatin1String(kDdeInterface), QStringLiteral("Disconnect"));
  bus_.call(call, QDBus::Block, kDdeCallTimeoutMs);
  forget();
  emit closed();
}

void DdeClient::partnerLeft(const QString& name) {
  if (name != partner_) return;
  forget();
  emit closed();
}

void DdeClient::dropLink() {
  ++linkGeneration_;
  requesting_ = false;
  changedAgain_ = false;
  if (advised_.isNull()) return;
  bus_.disconnect(partner_, objectPath_, QLatin1String(kDdeInterface), QStringLiteral("Changed"),
                  this, SLOT(partnerChanged(QString)));
  advised_ = QString();
}

void DdeClient::forget() {
  dropLink();
  partnerWatcher_->setWatchedServices({});
  partner_.clear();
}

}  // namespace vv
