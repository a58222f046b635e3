// Centres KStars on a position: org.kde.kstars /KStars
// org.kde.kstars.setRaDecJ2000(double hours, double degrees) on the session
// bus, sent without waiting for a reply, and only while the name has an owner.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

namespace vv {

inline constexpr char kKStarsBusName[] = "org.kde.kstars";
inline constexpr char kKStarsPath[] = "/KStars";
inline constexpr char kKStarsInterface[] = "org.kde.kstars";

class KStarsLink : public QObject {
  Q_OBJECT

 public:
  // busName is a parameter so tests can run a stand-in under another name.
  explicit KStarsLink(const QString& busName = QLatin1String(kKStarsBusName),
                      QObject* parent = nullptr);

  // Whether the name has an owner on the session bus now.
  bool isPresent() const { return present_; }
  QString statusText() const;

  // Sends setRaDecJ2000 for ra, dec [rad] when present; returns whether sent.
  bool centre(double ra, double dec);

 signals:
  void stateChanged();

 private:
  QDBusConnection bus_;
  QString busName_;
  QDBusServiceWatcher* watcher_;
  bool present_ = false;
};

}  // namespace vv
