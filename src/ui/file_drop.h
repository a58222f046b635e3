// Opening a FITS file by dropping it onto a window.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QMimeData;
class QWidget;

namespace vv {

// True for a name the open dialog's "*.FIT*" pattern takes, in either case:
// ".fit" somewhere in the name part ("m31.fit", "m31.FITS", "m31.fit8").
bool looksLikeFitsName(const QString& fileName);

// The first local file among the dragged URLs that looksLikeFitsName() and is
// a file (not a folder); empty when there is none.
QString droppedFitsFile(const QMimeData* mime);
// The same for the files accepts() takes by their names.
QString droppedFile(const QMimeData* mime, const std::function<bool(const QString&)>& accepts);

// An event filter that accepts drags of a FITS file (or of a file that
// accepts() takes by its name) over the windows it
// watches and hands the dropped file's path to open(). It watches the window
// given to watch() and every child window of it that isDropWindow() accepts
// once that child is polished (its first showing), so windows made later are
// covered too.
class FileDropFilter : public QObject {
  Q_OBJECT

 public:
  FileDropFilter(std::function<void(const QString&)> open,
                 std::function<bool(QObject*)> isDropWindow, QObject* parent,
                 std::function<bool(const QString&)> accepts = looksLikeFitsName);
  void watch(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const QString&)> open_;
  std::function<bool(QObject*)> isDropWindow_;
  std::function<bool(const QString&)> accepts_;
};

}  // namespace vv
