// The image window's zooms beside the wheel: Fit (F) and 1:1 (1) from the
// keys and the View menu, "Keep zoom for new fields" and its setting, and the
// zoomed-out picture as a box filter of the rendered one (checked by numpy).
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include <QAction>
#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "fits/raster.h"
#include "tool_window_fixture.h"
#include "ui/main_window_test_access.h"

using namespace vv;
using namespace vv::testing;

namespace {

// A grey picture (or what a widget shows, as red levels) as a binary PGM.
void writePgm(const QString& path, int width, int height,
              const std::function<int(int, int)>& level) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  out << "P5\n" << width << ' ' << height << "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.put(static_cast<char>(level(x, y)));
}

}  // namespace

class ZoomToolsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  ToolWindowFixture f_;

  TRealsky* window() { return f_.window(); }
  QString path(const char* name) { return dir_.path() + '/' + name; }
  QAction* item(const char* name) { return f_.item(name); }

  // A 16-bit file of width x height: a sky of noise with single-pixel stars,
  // which decimation would drop or pick at random.
  void showStars(const char* name, int width, int height, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::normal_distribution<double> sky(1000, 30);
    std::vector<double> values(static_cast<std::size_t>(width) * height);
    for (double& v : values) v = std::round(sky(random));
    for (int k = 0; k < width * height / 50; ++k)
      values[random() % values.size()] = 20000 + random() % 10000;
    std::ofstream(path(name).toStdString(), std::ios::binary) << vv::test::imageFile(
        16, width, height, values, {fixedCard("DATAMIN", "900"), fixedCard("DATAMAX", "3000")});
    f_.show(path(name).toStdString());
  }
  void wheelOut() {
    QWidget* viewport = window()->scrollArea()->viewport();
    const QPoint at(5, 5);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  }
  // Runs the numpy check over the rendered picture and what Image1 shows.
  void checkBoxFiltered(const char* what) {
    const Raster& picture = window()->picture();
    const QImage shown = window()->Image1->grab().toImage();
    const QString pictureFile = path("picture.pgm"), shownFile = path("shown.pgm");
    writePgm(pictureFile, picture.width(), picture.height(),
             [&](int x, int y) { return picture.redAt(x, y); });
    writePgm(shownFile, shown.width(), shown.height(),
             [&](int x, int y) { return qRed(shown.pixel(x, y)); });
    QString said;
    QVERIFY2(pythonCheck(VV_BOX_FILTER_CHECK, {pictureFile, shownFile}, &said),
             qPrintable(QString(what) + ": " + said));
    // The stars make decimation visibly wrong: the check can fail.
    QVERIFY2(!said.contains("decimation would be 0 off"), qPrintable(said));
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    f_.make();
    widgetsOf(f_.main()).north_arrow->setChecked(false);
    widgetsOf(f_.main()).use_datamin->setChecked(true);
  }
  void cleanup() { f_.reset(); }

  void fitAndOneToOneByKeyAndMenu() {
    showStars("wide.fit", 600, 200);
    window()->setClientSize(400, 300);
    QTRY_COMPARE(window()->scrollArea()->size(), QSize(400, 300));
    QCOMPARE(window()->Image1->size(), QSize(600, 200));
    QTest::keyClick(window(), Qt::Key_F);
    QCOMPARE(window()->Image1->size(), QSize(400, 133));  // 133.3: the width decides
    QCOMPARE(window()->size(), QSize(400, 300));          // the window keeps its size
    QTRY_VERIFY(!window()->scrollArea()->horizontalScrollBar()->isVisible());
    QTest::keyClick(window(), Qt::Key_1);
    QCOMPARE(window()->Image1->size(), QSize(600, 200));
    QCOMPARE(window()->size(), QSize(400, 300));
    // The View menu's items act on the shown window.
    QVERIFY(item("ZoomFit1") && item("ZoomOne1"));
    item("ZoomFit1")->trigger();
    QCOMPARE(window()->Image1->size(), QSize(400, 133));
    item("ZoomOne1")->trigger();
    QCOMPARE(window()->Image1->size(), QSize(600, 200));
    // 1:1 about the view's centre: a scrolled picture's centre stays in view.
    window()->scrollArea()->horizontalScrollBar()->setValue(100);
    item("ZoomFit1")->trigger();
    item("ZoomOne1")->trigger();
    const int centre = window()->scrollArea()->horizontalScrollBar()->value() +
                       window()->scrollArea()->viewport()->width() / 2;
    QVERIFY2(std::abs(centre - 300) <= 2, qPrintable(QString::number(centre)));
  }

  void newFieldsStartAtOneToOneUnlessKept() {
    showStars("first.fit", 400, 300);
    wheelOut();
    QCOMPARE(window()->Image1->size(), QSize(200, 150));
    showStars("second.fit", 200, 100);  // a plain load: one screen pixel a pixel
    QCOMPARE(window()->Image1->size(), QSize(200, 100));

    item("KeepZoom1")->setChecked(true);
    wheelOut();  // 100 x 50 needs a client of 100 or more: 200 x 100 halves once
    QCOMPARE(window()->Image1->size(), QSize(100, 50));
    showStars("third.fit", 400, 300, 3);
    QCOMPARE(window()->Image1->size(), QSize(200, 150));
    QCOMPARE(QSize(window()->clientWidth(), window()->clientHeight()), QSize(200, 150));
    // Kept across a new window too (the document carries it).
    f_.main().recreateImageWindow();
    showStars("fourth.fit", 100, 80, 4);
    QCOMPARE(window()->Image1->size(), QSize(50, 40));
    item("KeepZoom1")->setChecked(false);
    showStars("fifth.fit", 100, 80, 5);
    QCOMPARE(window()->Image1->size(), QSize(100, 80));
  }

  void keepZoomIsASetting() {
    const std::string conf = path("veskavue.conf").toStdString();
    std::ofstream(conf) << "[display]\nscale = zscale\n[view]\nkeep_zoom = true\n";
    f_.main().setUpDisplayScale(conf);
    QVERIFY(item("KeepZoom1")->isChecked());
    f_.dialogs().messages.clear();  // the start's (no extraction library here)
    item("KeepZoom1")->setChecked(false);
    std::stringstream text;
    text << std::ifstream(conf).rdbuf();
    QCOMPARE(QString::fromStdString(text.str()),
             QString("[display]\nscale = zscale\n[view]\nkeep_zoom = false\nstatus_bar = false\n"));
    QVERIFY2(f_.dialogs().messages.empty(), qPrintable(f_.dialogs().firstText()));
  }

  void zoomedOutPictureIsBoxFiltered() {
    showStars("stars.fit", 512, 400);
    wheelOut();
    wheelOut();
    QCOMPARE(window()->Image1->size(), QSize(128, 100));
    checkBoxFiltered("by 4");
    // A fit of no whole ratio, and what the caption reads is what is shown.
    window()->setClientSize(300, 300);
    QTRY_COMPARE(window()->scrollArea()->size(), QSize(300, 300));
    window()->zoomToFit();
    QCOMPARE(window()->Image1->size(), QSize(300, 234));
    checkBoxFiltered("fitted");
    const QImage shown = window()->Image1->grab().toImage();
    for (QPoint p : {QPoint(0, 0), QPoint(150, 117), QPoint(299, 233)})
      QCOMPARE(window()->Image1->displayedRed(p.x(), p.y()), qRed(shown.pixel(p)));
    // Back at 1:1 the picture's own pixels.
    window()->zoomOneToOne();
    QCOMPARE(window()->Image1->displayedRed(7, 9), window()->picture().redAt(7, 9));
  }
};

VV_GUI_TEST_MAIN(ZoomToolsTest)
#include "zoom_tools_test.moc"
