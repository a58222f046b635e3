#include "ui/file_drop.h"

#include <QChildEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace vv {

bool looksLikeFitsName(const QString& fileName) {
  return QFileInfo(fileName).fileName().contains(QStringLiteral(".fit"), Qt::CaseInsensitive);
}

QString droppedFitsFile(const QMimeData* mime) { return droppedFile(mime, looksLikeFitsName); }

QString droppedFile(const QMimeData* mime, const std::function<bool(const QString&)>& accepts) {
  if (!mime || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (accepts(path) && QFileInfo(path).isFile()) return path;
  }
  return {};
}

FileDropFilter::FileDropFilter(std::function<void(const QString&)> open,
                               std::function<bool(QObject*)> isDropWindow, QObject* parent,
                               std::function<bool(const QString&)> accepts)
    : QObject(parent),
      open_(std::move(open)),
      isDropWindow_(std::move(isDropWindow)),
      accepts_(std::move(accepts)) {}

void FileDropFilter::watch(QWidget* window) {
  window->setAcceptDrops(true);
  window->installEventFilter(this);
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildPolished: {
      // A child is polished only once it is fully made, so its class is known.
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType() && isDropWindow_(child)) watch(static_cast<QWidget*>(child));
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!droppedFile(drag->mimeData(), accepts_).isEmpty()) {
        drag->acceptProposedAction();
        return true;
      }
      break;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString path = droppedFile(drop->mimeData(), accepts_);
      if (path.isEmpty()) break;
      drop->acceptProposedAction();
      // Opened after the drop has ended: a load may show a box, and the drag
      // source waits for the drop's answer.
      QMetaObject::invokeMethod(
          this, [this, path] { open_(path); }, Qt::QueuedConnection);
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vv
