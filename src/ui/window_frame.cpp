#include "ui/window_frame.h"

#include <vector>

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "viewer/window_place.h"

namespace vv {

namespace {

// Watches one window until the window manager has framed it, then puts the
// frame where it was asked for, once, and goes.
class FrameKeeper : public QObject {
 public:
  static constexpr const char* kName = "vv-frame-keeper";
  FrameKeeper(QWidget* w, QPoint wanted) : QObject(w), widget_(w), wanted_(wanted) {
    setObjectName(QString::fromLatin1(kName));
    w->installEventFilter(this);
    watchHandle();
  }
  void setWanted(QPoint wanted) { wanted_ = wanted; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Show) watchHandle();
    if (watched == handle_ && (event->type() == QEvent::Expose || event->type() == QEvent::Move))
      keep();
    return false;
  }

 private:
  void watchHandle() {
    QWindow* h = widget_->windowHandle();
    if (!h || h == handle_) return;
    handle_ = h;
    h->installEventFilter(this);
  }
  // A resize sent before the frame was known still moves the window once
  // the window manager answers it, so the place is kept for a settling time
  // after the first framed exposure rather than at it alone.
  void keep() {
    if (!handle_ || !handle_->isExposed() || handle_->frameMargins().top() <= 0) return;
    if (widget_->frameGeometry().topLeft() != wanted_) widget_->move(wanted_);
    if (!settling_) {
      settling_ = true;
      QTimer::singleShot(kSettlingMs, this, [this] { deleteLater(); });
    }
  }
  static constexpr int kSettlingMs = 1000;
  bool settling_ = false;

  QWidget* widget_;
  QPointer<QWindow> handle_;
  QPoint wanted_;
};

}  // namespace

QPoint frameOnScreens(const QWidget* w, QPoint frameTopLeft) {
  QSize frame = w->frameGeometry().size();
  if (const QWindow* handle = w->windowHandle()) frame = w->size().grownBy(handle->frameMargins());
  std::vector<ScreenBox> screens;
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect a = s->availableGeometry();
    screens.push_back({a.x(), a.y(), a.width(), a.height()});
  }
  const ScreenBox placed = frameOnScreens(
      ScreenBox{frameTopLeft.x(), frameTopLeft.y(), frame.width(), frame.height()}, screens);
  return QPoint(placed.x, placed.y);
}

void placeWindowFrame(QWidget* w, QPoint frameTopLeft) {
  // A window not shown yet has the size its layout gives only once the
  // layout has run (before, Qt's default of 640 x 480 would be fitted).
  w->ensurePolished();
  if (QLayout* layout = w->layout()) layout->activate();
  const QPoint at = frameOnScreens(w, frameTopLeft);
  // Found by name: the class has no meta-object of its own to cast by.
  if (QObject* keeper = w->findChild<QObject*>(QString::fromLatin1(FrameKeeper::kName),
                                               Qt::FindDirectChildrenOnly))
    static_cast<FrameKeeper*>(keeper)->setWanted(at);
  else
    new FrameKeeper(w, at);
  w->move(at);
}

namespace {

class FirstShowWatcher : public QObject {
 public:
  FirstShowWatcher(QWidget* w, std::function<void()> handler)
      : QObject(w), window_(w), handler_(std::move(handler)) {
    w->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) {
      window_->removeEventFilter(this);
      handler_();
    }
    return false;
  }

 private:
  QWidget* window_;
  std::function<void()> handler_;
};

}  // namespace

void onFirstShow(QWidget* w, std::function<void()> handler) {
  new FirstShowWatcher(w, std::move(handler));
}

}  // namespace vv
