#include "links/kstars_link.h"

#include <numbers>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace vv {

KStarsLink::KStarsLink(const QString& busName, QObject* parent)
    : QObject(parent),
      bus_(QDBusConnection::sessionBus()),
      busName_(busName),
      watcher_(
          new QDBusServiceWatcher(busName, bus_, QDBusServiceWatcher::WatchForOwnerChange, this)) {
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) {
            present_ = !newOwner.isEmpty();
            emit stateChanged();
          });
  present_ =
      bus_.isConnected() && bus_.interface() && bus_.interface()->isServiceRegistered(busName_);
}

QString KStarsLink::statusText() const {
  if (!bus_.isConnected()) return QStringLiteral("no session bus");
  return present_ ? QStringLiteral("%1 on the session bus").arg(busName_)
                  : QStringLiteral("%1 not on the session bus").arg(busName_);
}

bool KStarsLink::centre(double ra, double dec) {
  if (!present_) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(busName_, QLatin1String(kKStarsPath),
                                                     QLatin1String(kKStarsInterface),
                                                     QStringLiteral("setRaDecJ2000"));
  call << ra * 12 / std::numbers::pi << dec * 180 / std::numbers::pi;
  call.setAutoStartService(false);
  return bus_.send(call);
}

}  // namespace vv
