#include "ui/desktop_identity.h"

#include <QApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vv {

namespace {

xcb_atom_t atomOf(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// Qt gives the desktop file name to Wayland (as the app_id) but on X11 only
// from version 6.5 on: until then every top-level window gets the two
// properties X11 desktops read it from when it is shown (before it is
// mapped).
class X11DesktopFileName : public QObject {
 public:
  X11DesktopFileName(QObject* parent, xcb_connection_t* connection)
      : QObject(parent), connection_(connection) {
    for (const char* name : {"_KDE_NET_WM_DESKTOP_FILE", "_GTK_APPLICATION_ID"})
      properties_[count_++] = atomOf(connection, name);
    utf8_ = atomOf(connection, "UTF8_STRING");
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show || !object->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(object);
    if (!widget->isWindow()) return false;
    const auto window = static_cast<xcb_window_t>(widget->winId());
    const char* id = applicationId();
    for (int i = 0; i < count_; ++i)
      if (properties_[i] != XCB_ATOM_NONE)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, properties_[i], utf8_, 8,
                            static_cast<std::uint32_t>(std::strlen(id)), id);
    return false;
  }

 private:
  xcb_connection_t* connection_;
  xcb_atom_t properties_[2] = {};
  int count_ = 0;
  xcb_atom_t utf8_ = XCB_ATOM_NONE;
};

}  // namespace

const char* applicationId() { return VESKAVUE_APP_ID; }

QIcon applicationIcon() {
  const QString id = QString::fromLatin1(applicationId());
  const QString hicolor = QCoreApplication::applicationDirPath() + "/../share/icons/hicolor/";
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString png = hicolor + QString("%1x%1/apps/").arg(size) + id + ".png";
    if (QFileInfo::exists(png)) icon.addFile(png, QSize(size, size));
  }
  return icon.isNull() ? QIcon::fromTheme(id) : icon;
}

void setDesktopIdentity() {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(applicationId()));
  QApplication::setWindowIcon(applicationIcon());
  // Only on the xcb platform: the offscreen one answers for X11 too, without
  // a connection.
  const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (QGuiApplication::platformName() == QLatin1String("xcb") && x11 && x11->connection())
    qApp->installEventFilter(new X11DesktopFileName(qApp, x11->connection()));
}

ApplicationBusName::ApplicationBusName() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Not queued and not taken over: a second viewer simply goes without it.
  owned_ = bus.isConnected() && bus.registerService(QString::fromLatin1(applicationId()));
}

ApplicationBusName::~ApplicationBusName() {
  if (owned_) QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(applicationId()));
}

}  // namespace vv
