// The viewer itself (the same entry as bin/veskavue) that tells when its
// first picture is on the screen and then leaves: it prints the wall clock
// (CLOCK_REALTIME, microseconds since the epoch) and its peak resident size
// in KiB, "microseconds peak_kib", once
//   - started with a FITS file: the image window's picture control has
//     painted the loaded picture (not an empty control) and the event loop
//     has come round again, so the painted pixels have gone to the display;
//   - started without a file: the main window has painted the same way.
// The caller takes its own clock before the start; the difference of the two
// is the time until the picture is shown (viewer_start.sh).
//   viewer_shown [FILE]
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "fits/atomic_file.h"
#include "fits/raster.h"
#include "ui/picture_control.h"
#include "ui/viewer_main.h"

namespace {

bool withFile = false;

long long wallMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Done at the first paint of what is awaited: once the event loop is back
// (the paint's flush to the display done), the time is printed and the
// process ends at once, its leaving not counted.
class FirstPaint : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_ && awaited(watched)) {
      seen_ = true;
      QTimer::singleShot(0, [] {
        const long long shownAt = wallMicroseconds();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%lld %ld\n", shownAt, usage.ru_maxrss);
        std::fflush(stdout);
        std::_Exit(0);
      });
    }
    return false;
  }

 private:
  static bool awaited(QObject* watched) {
    if (!withFile) return watched->inherits("vv::Tmainwindow");
    const auto* control = qobject_cast<vv::PictureControl*>(watched);
    if (control == nullptr) return false;
    const vv::Raster* shown = control->shownPicture();
    return shown != nullptr && shown->width() > 0 && shown->height() > 0;
  }

  bool seen_ = false;
};

void watchFirstPaint() {
  QCoreApplication::instance()->installEventFilter(new FirstPaint(QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFirstPaint)

int main(int argc, char** argv) {
  withFile = argc > 1;
  vv::AtomicFile::prepareProcess();  // as bin/veskavue does
  return vv::runViewer(argc, argv);
}
