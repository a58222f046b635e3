// The windows under a real window manager (openbox on Xvfb, see
// under_openbox.sh): where their frames go, how large a picture's window
// opens and where it is scrolled, zoom about the pointer, the captions and
// the application title.
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include "fits/render.h"
#include "gui/gui_test_support.h"
#include "ui/application_title.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"
#include "ui/window_frame.h"
#include "window_manager_wait.h"

using namespace vv;
using namespace vv::testing;

class WindowManagerTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<Tmainwindow> main_;

  TRealsky* window() { return main_->imageWindow(); }
  std::string path(const char* name) { return (dir_.path() + '/' + name).toStdString(); }

  // An X11 property of w's window as xprop prints its value ("" when unset).
  static QString property(QWidget* w, const char* name) {
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(w->winId()), name});
    if (!xprop.waitForFinished(10000)) return "(xprop failed)";
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype eq = out.indexOf(" = ");
    return eq < 0 ? QString() : out.mid(eq + 3);
  }

  // Leaves the whole screen in VESKAVUE_SCREENSHOTS/name.png when that is set.
  static void screenshot(const char* name) {
    const QString dir = qEnvironmentVariable("VESKAVUE_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QTest::qWait(200);  // the window manager's own drawing of the frames
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + '/' + name + ".png");
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "run under_openbox.sh");
    QVERIFY2(windowManagerRuns(), "no window manager frames windows");
  }

  void init() {
    QDir::setCurrent(dir_.path());
    state_ = std::make_unique<AppState>();
    dialogs_ = std::make_unique<FakeDialogs>();
    main_ = std::make_unique<Tmainwindow>(*state_, *dialogs_);
  }
  void cleanup() {
    main_.reset();
    dialogs_.reset();
    state_.reset();
  }

  // The image window made anew (as each shown request does) keeps its
  // frame's top-left where it was.
  void recreationsKeepTheFrame() {
    window()->placeFrame(QPoint(200, 150));
    window()->show();
    QVERIFY(framed(window()));
    QTest::qWait(300);
    const QPoint frame = window()->frameGeometry().topLeft();
    QCOMPARE(frame, QPoint(200, 150));
    writeEightBitFits(path("field.fit"), 300, 200, std::vector<std::uint8_t>(300 * 200, 90));
    for (int i = 0; i < 5; ++i) {
      main_->Edit3Change();
      main_->showRequestedPicture(path("field.fit"));
      QVERIFY(framed(window()));
      QTest::qWait(300);
      QTRY_COMPARE(window()->frameGeometry().topLeft(), frame);
    }
    screenshot("recreations");
  }

  // "Save settings" and a new start put both frames back; a place saved off
  // every screen comes back on the nearest one.
  void saveAndRestartKeepTheFrames() {
    placeWindowFrame(main_.get(), QPoint(300, 150));
    main_->show();
    QVERIFY(framed(main_.get()));
    window()->placeFrame(QPoint(60, 200));
    window()->show();
    QVERIFY(framed(window()));
    QTRY_COMPARE(window()->frameGeometry().topLeft(), QPoint(60, 200));
    QTRY_COMPARE(main_->frameGeometry().topLeft(), QPoint(300, 150));
    main_->Savesetting1Click();
    main_.reset();
    main_ = std::make_unique<Tmainwindow>(*state_, *dialogs_);
    main_->show();
    window()->show();
    QVERIFY(framed(main_.get()));
    QVERIFY(framed(window()));
    QTRY_COMPARE(main_->frameGeometry().topLeft(), QPoint(300, 150));
    QTRY_COMPARE(window()->frameGeometry().topLeft(), QPoint(60, 200));
    screenshot("restart");

    // The places as a crept window left them: above the screen.
    main_->move(300, -700);
    window()->move(60, -900);
    main_->Savesetting1Click();
    main_.reset();
    main_ = std::make_unique<Tmainwindow>(*state_, *dialogs_);
    main_->show();
    window()->show();
    QVERIFY(framed(main_.get()));
    QVERIFY(framed(window()));
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_VERIFY(free.contains(main_->frameGeometry()));
    QTRY_VERIFY(free.contains(window()->frameGeometry()));
    QCOMPARE(main_->frameGeometry().left(), 300);
    QCOMPARE(window()->frameGeometry().left(), 60);
    screenshot("off-screen-restored");
  }

  // An 8192 x 8192 picture: the window, frame included, inside the screen's
  // free area, the field's centre in view; a wheel turn zooms about the
  // picture point under the pointer.
  void largePictureFitsAndZoomsAboutThePointer() {
    constexpr int n = 8192;
    writeEightBitFits(path("large.fit"), n, n, std::vector<std::uint8_t>(std::size_t{n} * n, 120));
    main_->show();
    QVERIFY(framed(main_.get()));
    window()->placeFrame(QPoint(30, 30));
    main_->showRequestedPicture(path("large.fit"));
    QVERIFY(framed(window()));
    const QRect free = window()->screen()->availableGeometry();
    QTRY_VERIFY2(free.contains(window()->frameGeometry()),
                 qPrintable(QString("frame %1,%2 %3x%4")
                                .arg(window()->frameGeometry().x())
                                .arg(window()->frameGeometry().y())
                                .arg(window()->frameGeometry().width())
                                .arg(window()->frameGeometry().height())));
    QWidget* viewport = window()->scrollArea()->viewport();
    // The picture pixel at a viewport point, with the picture n wide shown
    // over a control of Image1's width.
    const auto pictureAt = [&](QPoint p) {
      const QPoint onControl = p - window()->Image1->pos();
      return QPointF(onControl.x() * double(n) / window()->Image1->width(),
                     onControl.y() * double(n) / window()->Image1->height());
    };
    // The field's centre lies in the middle of the view, also after the
    // window manager's answer to the size asked for (within two control
    // pixels: the view's middle and the bars' middle round apart).
    const double controlPixel = double(n) / window()->Image1->width();
    const QPointF centre = pictureAt(viewport->rect().center());
    QVERIFY2(std::abs(centre.x() - n / 2) <= 2 * controlPixel &&
                 std::abs(centre.y() - n / 2) <= 2 * controlPixel,
             qPrintable(QString("view centre on %1,%2").arg(centre.x()).arg(centre.y())));
    screenshot("large-picture");

    // Zoom out, then in, at a point off the viewport's centre.
    const QPoint at =
        viewport->rect().center() + QPoint(-viewport->width() / 4, viewport->height() / 5);
    for (const int delta : {120, -120, -120}) {
      const QPointF before = pictureAt(at);
      QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &wheel);
      const QPointF after = pictureAt(at);
      // Within one control pixel of the coarser of the two zooms.
      const double tolerance = 1.0 + double(n) / std::min(window()->Image1->width(), 4096);
      QVERIFY2(std::abs(after.x() - before.x()) <= tolerance &&
                   std::abs(after.y() - before.y()) <= tolerance,
               qPrintable(QString("delta %1: %2,%3 became %4,%5")
                              .arg(delta)
                              .arg(before.x())
                              .arg(before.y())
                              .arg(after.x())
                              .arg(after.y())));
    }
    screenshot("zoomed-about-the-pointer");
  }

  // A large picture asked for before any window is framed, as a file named
  // at start is: once the window manager has framed the window, its frame
  // lies inside the free area too, and stays there.
  void largePictureBeforeAnyFrameFits() {
    constexpr int n = 4096;
    writeEightBitFits(path("start.fit"), n, n, std::vector<std::uint8_t>(std::size_t{n} * n, 120));
    main_->show();
    main_->showRequestedPicture(path("start.fit"));
    QVERIFY(framed(window()));
    const QRect free = window()->screen()->availableGeometry();
    const auto frameText = [this] {
      const QRect f = window()->frameGeometry();
      return QString("frame %1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
    };
    QTRY_VERIFY2(free.contains(window()->frameGeometry()), qPrintable(frameText()));
    QTest::qWait(1500);  // the window manager's answers to any later resize
    QVERIFY2(free.contains(window()->frameGeometry()), qPrintable(frameText()));
    screenshot("large-picture-at-start");
  }

  // Captions read exactly as set; the application title is the icon text.
  void captionsAndApplicationTitle() {
    writeEightBitFits(path("field.fit"), 200, 150, std::vector<std::uint8_t>(200 * 150, 90));
    main_->show();
    main_->showRequestedPicture(path("field.fit"));
    QVERIFY(framed(window()));
    QCOMPARE(property(window(), "_NET_WM_NAME"), QString("\"field.fit\""));
    QCOMPARE(property(main_.get(), "_NET_WM_NAME"),
             QString("\"The VESKA DDE controlled Realsky image viewer. \""));
    QCOMPARE(property(window(), "_NET_WM_ICON_NAME"), QString("\"VESKAVUE\""));
    QCOMPARE(property(main_.get(), "_NET_WM_ICON_NAME"), QString("\"VESKAVUE\""));
    screenshot("captions");
    // While a request runs the title is ". . . . .", the captions stay.
    setApplicationTitle(". . . . .");
    QTRY_COMPARE(property(main_.get(), "_NET_WM_ICON_NAME"), QString("\". . . . .\""));
    QCOMPARE(property(window(), "_NET_WM_NAME"), QString("\"field.fit\""));
    setApplicationTitle("VESKAVUE");
  }
};

VV_GUI_TEST_MAIN(WindowManagerTest)
#include "window_manager_test.moc"
