// Frames of one picture window: a second file matched onto the first one's
// grid, shown in turn (blink) or side by side (tile), each reading out its
// own file; the View menu's frame items, the difference frame and the B key.
#include <cmath>
#include <fstream>

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "gui_test_support.h"
#include "ui/frame_panel.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

using namespace vv;
using namespace vv::testing;

namespace {

// An 8-bit field about (10, 20) deg, 2"/px, turned a quarter when turned; the
// sample of FITS column c (from 1) is first + c * step.
struct Field {
  const char* name;
  int width, height;
  bool turned;
  int first, step;
  const char* dateObs;
  int sample(int column) const { return first + column * step; }
};

const Field kA{"a.fit", 40, 30, false, 0, 5, "1954-03-01"};
const Field kB{"b.fit", 30, 40, true, 250, -6, "1993-11-20"};

}  // namespace

class FramesTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::string path(const char* name) { return (dir_.path() + '/' + name).toStdString(); }

  void write(const Field& f) {
    std::vector<double> samples;
    for (int r = 0; r < f.height; ++r)
      for (int c = 1; c <= f.width; ++c) samples.push_back(f.sample(c));
    const double s = 2.0 / 3600;
    std::ofstream(path(f.name), std::ios::binary) << vv::test::imageFile(
        8, f.width, f.height, samples,
        {fixedCard("CTYPE1", "'RA---TAN'"), fixedCard("CTYPE2", "'DEC--TAN'"),
         fixedCard("CRVAL1", "10.0"), fixedCard("CRVAL2", "20.0"),
         fixedCard("CRPIX1", std::to_string(f.width / 2 + 0.5)),
         fixedCard("CRPIX2", std::to_string(f.height / 2 + 0.5)),
         fixedCard("CD1_1", std::to_string(f.turned ? 0 : -s)),
         fixedCard("CD1_2", std::to_string(f.turned ? s : 0)),
         fixedCard("CD2_1", std::to_string(f.turned ? s : 0)),
         fixedCard("CD2_2", std::to_string(f.turned ? 0 : s)),
         fixedCard("DATE-OBS", std::string("'") + f.dateObs + "'")});
  }

  static void moveOver(PictureControl* control, int x, int y) { sendPointerMove(control, x, y); }

  // The status line's first line names a stored sample of field's own file.
  static void checkReadsOwnFile(const QString& status, const Field& f) {
    const QString line = status.split('\n')[0];
    const QRegularExpressionMatch m =
        QRegularExpression("^x ([0-9.]+)  y ([0-9.]+)  stored (\\d+)  value").match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));
    const int x = static_cast<int>(std::lround(m.captured(1).toDouble()));
    QVERIFY2(x >= 1 && x <= f.width, qPrintable(line));
    QCOMPARE(m.captured(3).toInt(), f.sample(x));
  }

  struct Setup {
    AppState state;
    FakeDialogs dialogs;
    std::unique_ptr<Tmainwindow> main;
    std::unique_ptr<TRealsky> window;
  };

  void open(Setup& s) {
    s.state.extractionLibraryPath = path("no-library.so");
    s.main = std::make_unique<Tmainwindow>(s.state, s.dialogs);
    widgetsOf(*s.main).north_arrow->setChecked(false);
    widgetsOf(*s.main).dsspolynom->setChecked(false);
    widgetsOf(*s.main).use_datamin->setChecked(false);
    write(kA);
    write(kB);
    ShownImage document;
    document.file = path(kA.name);
    s.window = std::make_unique<TRealsky>(s.main.get(), std::move(document), s.main->controls(),
                                          s.dialogs, 1.0);
    s.window->show();
    showFitsImage(path(kA.name), s.window->document(), *s.window, s.main->controls(), false);
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void oneFrameIsTheWindowAsBefore() {
    Setup s;
    open(s);
    FramePanel& frames = *s.window->frames();
    QCOMPARE(frames.count(), 1);
    QVERIFY(!frames.tabBar()->isVisibleTo(s.window.get()));
    frames.setBlinking(true);
    QVERIFY(!frames.blinking());
    frames.setTiled(true);
    QVERIFY(!frames.tiled());
  }

  void laterFrameIsMatchedAndReadsItsOwnFile() {
    Setup s;
    open(s);
    FramePanel& frames = *s.window->frames();
    frames.addFrame(path(kB.name));
    QCOMPARE(frames.count(), 2);
    QVERIFY(frames.tabBar()->isVisibleTo(s.window.get()));
    QCOMPARE(frames.tabBar()->tabText(0), QString("a.fit  1954-03-01"));
    QCOMPARE(frames.tabBar()->tabText(1), QString("b.fit  1993-11-20"));
    QCOMPARE(frames.current(), 1);
    // B on A's grid, 40 x 30, shown in the window's own control.
    const Raster& matched = frames.frames().frame(1).picture;
    QCOMPARE(matched.width(), 40);
    QCOMPARE(matched.height(), 30);
    for (const Field* f : {&kB, &kA}) {
      QSignalSpy status(s.window.get(), &TRealsky::statusChanged);
      moveOver(s.window->Image1, 12, 9);
      QCOMPARE(status.size(), 1);
      QVERIFY2(s.window->windowTitle().startsWith(QString::fromLatin1(f->name) + "  "),
               qPrintable(s.window->windowTitle()));
      checkReadsOwnFile(status[0][0].toString(), *f);
      frames.tabBar()->setCurrentIndex(0);  // by the tab, as a click does
      QCOMPARE(frames.current(), 0);
    }
    // A file that cannot be matched is refused with its name; nothing changes.
    std::ofstream(path("plain.fit"), std::ios::binary) << vv::test::imageFile(8, 4, 4, {});
    bool refused = false;
    try {
      frames.addFrame(path("plain.fit"));
    } catch (const std::runtime_error& e) {
      refused = QString(e.what()).contains("plain.fit");
    }
    QVERIFY(refused);
    QCOMPARE(frames.count(), 2);
  }

  void blinkSwitchesAtTheIntervalAndKeepsZoomAndPlace() {
    Setup s;
    open(s);
    FramePanel& frames = *s.window->frames();
    frames.addFrame(path(kB.name));
    QCOMPARE(frames.blinkInterval(), 500);
    s.window->FormMouseWheelDown();  // zoomed in twice
    s.window->FormMouseWheelDown();
    const QSize zoomed = s.window->Image1->size();
    QCOMPARE(zoomed, QSize(160, 120));
    frames.setBlinkInterval(200);
    QSignalSpy shown(&frames, &FramePanel::frameShown);
    QElapsedTimer clock;
    std::vector<qint64> at;
    connect(&frames, &FramePanel::frameShown, this, [&] { at.push_back(clock.elapsed()); });
    clock.start();
    frames.setBlinking(true);
    QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 6, 5000);
    frames.setBlinking(false);
    // From B (shown when added) to A and back, in turn.
    for (int i = 0; i < shown.size(); ++i) QCOMPARE(shown[i][0].toInt(), i % 2);
    // Each switch 200 ms after the one before, within a fifth, on average.
    const double mean = double(at[5] - at[0]) / 5;
    QVERIFY2(mean > 160 && mean < 240, qPrintable(QString::number(mean)));
    QCOMPARE(s.window->Image1->size(), zoomed);
  }

  void tileShowsBothAndFollowsZoomAndScrolling() {
    Setup s;
    open(s);
    FramePanel& frames = *s.window->frames();
    frames.addFrame(path(kB.name));
    frames.setTiled(true);
    QVERIFY(frames.tiled());
    PictureControl* first = frames.tileControl(0);
    PictureControl* second = frames.tileControl(1);
    QVERIFY(first && second);
    QCOMPARE(first, s.window->Image1);
    QVERIFY(second->isVisibleTo(s.window.get()));
    // Each shows its own frame: A's picture and B's matched one.
    const Raster& a = s.window->picture();
    const Raster& b = frames.frames().frame(1).picture;
    bool differ = false;
    for (int x = 0; x < 40; x += 7) {
      QCOMPARE(first->displayedRed(x, 15), a.redAt(x, 15));
      QCOMPARE(second->displayedRed(x, 15), b.redAt(x, 15));
      differ = differ || a.redAt(x, 15) != b.redAt(x, 15);
    }
    QVERIFY(differ);
    // A wheel notch over the second tile zooms both.
    QWidget* viewport = second->parentWidget();
    const QPointF at(5, 5);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QCOMPARE(first->size(), QSize(80, 60));
    QCOMPARE(second->size(), first->size());
    s.window->FormMouseWheelDown();
    s.window->FormMouseWheelDown();
    QApplication::processEvents();
    QScrollBar* ours = s.window->scrollArea()->horizontalScrollBar();
    auto* area = qobject_cast<QScrollArea*>(viewport->parentWidget());
    QVERIFY(area);
    QVERIFY(ours->maximum() > 0);
    ours->setValue(ours->maximum() / 2);
    QCOMPARE(area->horizontalScrollBar()->value(), ours->value());
    // The second tile's readout reads B.
    QSignalSpy status(s.window.get(), &TRealsky::statusChanged);
    moveOver(second, 20, 20);
    QCOMPARE(status.size(), 1);
    checkReadsOwnFile(status[0][0].toString(), kB);
    // The cross-hair over the second tile stands over the first one too.
    QVERIFY(first->crossHairShown());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(second, &leave);
    QVERIFY(!first->crossHairShown());
    frames.setTiled(false);
    QVERIFY(!frames.tileControl(1));
  }

  void viewMenuItemsAndTheBKey() {
    Setup s;
    s.state.extractionLibraryPath = path("no-library.so");
    s.main = std::make_unique<Tmainwindow>(s.state, s.dialogs);
    write(kA);
    write(kB);
    s.main->openFitsForDisplay(QString::fromStdString(path(kA.name)));
    TRealsky* window = s.main->imageWindow();
    QVERIFY(window->isVisible());
    s.dialogs.messages.clear();  // the missing extraction library's box
    auto* add = s.main->menuBar()->findChild<QAction*>("AddFrame1");
    auto* blink = s.main->menuBar()->findChild<QAction*>("BlinkFrames1");
    auto* match = s.main->menuBar()->findChild<QAction*>("MatchFrameScales1");
    QVERIFY(add && blink && match);
    auto* view = s.main->menuBar()->findChild<QMenu*>("View1");
    QVERIFY(view);
    emit view->aboutToShow();
    QVERIFY(add->isEnabled());
    QVERIFY(!blink->isEnabled());
    // Matched by the interpolation ticked.
    auto* nearest = s.main->menuBar()->findChild<QAction*>("FrameNearest1");
    QVERIFY(nearest);
    nearest->trigger();
    s.dialogs.openAnswers.push_back({QString::fromStdString(path(kB.name))});
    add->trigger();
    QVERIFY2(s.dialogs.messages.empty(), qPrintable(s.dialogs.firstText()));
    QCOMPARE(s.dialogs.opens.back().title, QString("Add frame"));
    QCOMPARE(window->frames()->count(), 2);
    QCOMPARE(window->frames()->frames().frame(1).how, Interpolation::nearest);
    QVERIFY(blink->isEnabled());
    blink->trigger();
    QVERIFY(window->frames()->blinking());
    blink->trigger();
    QVERIFY(!window->frames()->blinking());
    // B on the picture window starts the blink and stops it again.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_B);
    QVERIFY(window->frames()->blinking());
    QTest::keyClick(window, Qt::Key_B);
    QVERIFY(!window->frames()->blinking());
    match->trigger();
    QVERIFY2(s.dialogs.messages.empty(), qPrintable(s.dialogs.firstText()));
    // The difference of B and A as a third frame, shown at once in colour.
    auto* difference = s.main->menuBar()->findChild<QAction*>("DifferenceFrame1");
    QVERIFY(difference && difference->isEnabled());
    difference->trigger();
    QVERIFY2(s.dialogs.messages.empty(), qPrintable(s.dialogs.firstText()));
    FramePanel& frames = *window->frames();
    QCOMPARE(frames.count(), 3);
    QCOMPARE(frames.current(), 2);
    QCOMPARE(frames.tabBar()->tabText(2), QString("b.fit - a.fit"));
    QVERIFY(frames.frames().frame(2).picture.colour());
    QSignalSpy status(window, &TRealsky::statusChanged);
    moveOver(window->Image1, 12, 9);
    QCOMPARE(status.size(), 1);
    QVERIFY2(status[0][0].toString().contains("difference "), qPrintable(status[0][0].toString()));
  }
};

VV_GUI_TEST_MAIN(FramesTest)
#include "frames_test.moc"
