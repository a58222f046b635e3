#include "dde/dde_server.h"

#include <climits>
#include <exception>
#include <utility>

#include <dbus/dbus.h>

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QTimer>

#include "dde/dde_protocol.h"

namespace vv {

namespace {
// Topics of one service may be served by several DdeServer objects of this
// process; the bus name is held while any of them lives. GUI thread only.
QHash<QString, int>& servedTopicsPerName() {
  static QHash<QString, int> counts;
  return counts;
}
// libdbus stops reading a connection while the messages it has read and not
// yet freed exceed a limit (63 MB by default), and starts again when they are
// freed. QtDBus reads in a thread of its own but frees a delivered call in the
// receiving object's thread, where re-enabling the socket notifier fails
// ("Socket notifiers cannot be enabled or disabled from another thread"): one
// large poke, or a few queued ones, would leave the connection unread for
// good. Lifting the limit keeps the reading going; texts over
// kDdeMaxTextLength are refused as soon as they arrive, so a large message
// lives only as long as its refusal takes.
void liftReceiveLimits(const QDBusConnection& bus) {
  auto* connection = static_cast<DBusConnection*>(bus.internalPointer());
  if (!connection) return;
  dbus_connection_set_max_received_size(connection, LONG_MAX);
  dbus_connection_set_max_received_unix_fds(connection, LONG_MAX);
}
}  // namespace

DdePokeAnswer::DdePokeAnswer(const QDBusConnection& bus, const QDBusMessage& call)
    : bus_(bus), call_(call) {}

DdePokeAnswer::~DdePokeAnswer() { fail(QStringLiteral("the poke was dropped before it ran")); }

void DdePokeAnswer::succeed() {
  if (answered_) return;
  answered_ = true;
  bus_.send(call_.createReply());
}

void DdePokeAnswer::fail(const QString& message) {
  if (answered_) return;
  answered_ = true;
  bus_.send(call_.createErrorReply(QLatin1String(kDdeErrorHandlerFailed), message));
}

DdeServer::DdeServer(const QString& service, const QString& topic, QObject* parent)
    : QObject(parent),
      bus_(QDBusConnection::sessionBus()),
      busName_(ddeBusName(service)),
      objectPath_(ddeObjectPath(topic)),
      callerWatcher_(new QDBusServiceWatcher(this)),
      pokeAnswerDeadlineMs_(kDdePokeAnswerDeadlineMs) {
  callerWatcher_->setConnection(bus_);
  callerWatcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(callerWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, &DdeServer::callerLeft);
  if (!bus_.isConnected()) return;
  liftReceiveLimits(bus_);
  // The object first, so a client that sees the name can call it at once.
  if (!bus_.registerObject(
          objectPath_, this,
          QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals))
    return;
  int& topics = servedTopicsPerName()[busName_];
  if (topics == 0 && !bus_.registerService(busName_)) {
    nameTaken_ = bus_.interface()->isServiceRegistered(busName_);
    bus_.unregisterObject(objectPath_);
    return;
  }
  ++topics;
  registered_ = true;
}

DdeServer::~DdeServer() {
  if (!registered_) return;
  bus_.unregisterObject(objectPath_);
  if (--servedTopicsPerName()[busName_] == 0) {
    servedTopicsPerName().remove(busName_);
    bus_.unregisterService(busName_);
  }
}

void DdeServer::addItem(const QString& name, const QString& initialText) {
  items_.insert(name, ddeSplitLines(initialText));
}

bool DdeServer::setItemText(const QString& name, const QString& text) {
  auto it = items_.find(name);
  if (it == items_.end()) return false;
  *it = ddeSplitLines(text);
  emit Changed(name);
  return true;
}

void DdeServer::Connect() {
  if (!calledFromDBus()) return;
  const QString caller = message().service();
  if (callers_.contains(caller)) return;
  callerWatcher_->addWatchedService(caller);
  // A caller that left between its call and the watch would never be seen
  // leaving; unique names are never reused, so asking once is enough.
  if (!bus_.interface()->isServiceRegistered(caller)) {
    callerWatcher_->removeWatchedService(caller);
    return;
  }
  callers_.insert(caller);
  if (callers_.size() == 1) emit opened();
}

void DdeServer::Disconnect() {
  if (!calledFromDBus()) return;
  closeConversation(message().service());
}

QString DdeServer::Request(const QString& item) {
  auto it = items_.constFind(item);
  if (it == items_.constEnd()) {
    if (calledFromDBus())
      sendErrorReply(QLatin1String(kDdeErrorUnknownItem),
                     QStringLiteral("no item \"%1\"").arg(item));
    return {};
  }
  return ddeServedText(*it);
}

void DdeServer::Poke(const QString& item, const QString& data) {
  if (!calledFromDBus()) return;
  auto it = items_.find(item);
  if (it == items_.end()) {
    sendErrorReply(QLatin1String(kDdeErrorUnknownItem), QStringLiteral("no item \"%1\"").arg(item));
    return;
  }
  if (data.size() > kDdeMaxTextLength) {
    sendErrorReply(QLatin1String(kDdeErrorTextTooLong),
                   QStringLiteral("text of item \"%1\" is longer than %2 characters")
                       .arg(item)
                       .arg(kDdeMaxTextLength));
    return;
  }
  *it = ddeSplitLines(data);
  emit Changed(item);
  // Answered when the handlers have returned (unless one kept the answer),
  // and positively at the deadline if they or the answer's keeper take longer.
  setDelayedReply(true);
  PokeInHand poke{std::make_shared<DdePokeAnswer>(bus_, message())};
  QTimer::singleShot(pokeAnswerDeadlineMs_, this,
                     [answer = std::weak_ptr<DdePokeAnswer>(poke.answer)] {
                       if (const auto a = answer.lock()) a->succeed();
                     });
  PokeInHand* const outer = std::exchange(pokeInHand_, &poke);
  try {
    emit poked(item, data);
  } catch (const std::exception& e) {
    poke.answer->fail(QString::fromUtf8(e.what()));
  } catch (...) {
    poke.answer->fail(QStringLiteral("poke handler failed"));
  }
  pokeInHand_ = outer;
  if (!poke.kept) poke.answer->succeed();
}

std::shared_ptr<DdePokeAnswer> DdeServer::keepPokeAnswer() {
  if (!pokeInHand_) return nullptr;
  pokeInHand_->kept = true;
  return pokeInHand_->answer;
}

void DdeServer::callerLeft(const QString& caller) { closeConversation(caller); }

void DdeServer::closeConversation(const QString& caller) {
  if (!callers_.remove(caller)) return;
  callerWatcher_->removeWatchedService(caller);
  if (callers_.isEmpty()) emit closed();
}

}  // namespace vv
