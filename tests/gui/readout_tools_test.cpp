// The image window's readout tools against astropy: the readout bar
// (View > Status bar) and the pixel table (View > Pixel table and magnifier)
// at 20 positions of a 16-bit file with BSCALE, BZERO and BLANK and of a
// floating-point one with NaN samples and a scale of its own: pixel, physical
// values, J2000, galactic, ecliptic and B1950 positions. The magnifier against
// the picture; the cross-hair mode (C, a click, the arrow keys).
#include <fstream>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>

#include "tool_window_fixture.h"
#include "ui/pixel_tools_window.h"
#include "ui/main_window_test_access.h"

using namespace vv;
using namespace vv::testing;

namespace {

constexpr int kWidth = 120, kHeight = 80;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A TAN projection about RA 83.6, Dec 22 degrees, 1.08" a pixel, rotated.
std::vector<std::string> tanCards() {
  return {fixedCard("CTYPE1", "'RA---TAN'"), fixedCard("CTYPE2", "'DEC--TAN'"),
          fixedCard("CRVAL1", "83.6"),       fixedCard("CRVAL2", "22.0"),
          fixedCard("CRPIX1", "30.5"),       fixedCard("CRPIX2", "20.5"),
          fixedCard("CD1_1", "-0.000290"),   fixedCard("CD1_2", "0.000040"),
          fixedCard("CD2_1", "0.000040"),    fixedCard("CD2_2", "0.000290"),
          fixedCard("RADESYS", "'ICRS'")};
}

// FITS pixels (1-based) with something to show: blanks or NaN there, the
// corners, the rest spread over the image.
const std::vector<QPoint>& positions() {
  static const std::vector<QPoint> p = {{1, 1},    {120, 1}, {1, 80},  {120, 80}, {10, 10},
                                        {60, 40},  {61, 40}, {24, 66}, {94, 16},  {40, 22},
                                        {80, 58},  {2, 79},  {119, 2}, {66, 76},  {16, 42},
                                        {104, 34}, {50, 6},  {88, 72}, {34, 52},  {72, 28}};
  return p;
}
bool planted(int x, int y) {
  return (x == 10 && y == 10) || (x == 61 && y == 40) || (x == 120 && y == 80);
}

}  // namespace

class ReadoutToolsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  ToolWindowFixture f_;

  TRealsky* window() { return f_.window(); }
  QString path(const QString& name) { return dir_.path() + '/' + name; }
  QAction* item(const char* name) { return f_.item(name); }

  // The 16-bit file: stored 3 x + 50 y - 2000, BLANK at the planted pixels.
  QString writeScaled() {
    std::vector<double> values;
    for (int y = 1; y <= kHeight; ++y)
      for (int x = 1; x <= kWidth; ++x)
        values.push_back(planted(x, y) ? -32768 : 3 * x + 50 * y - 2000);
    std::vector<std::string> cards = tanCards();
    for (const std::string& c :
         {fixedCard("BSCALE", "0.5"), fixedCard("BZERO", "1000.0"), fixedCard("BLANK", "-32768")})
      cards.push_back(c);
    const QString file = path("scaled.fit");
    std::ofstream(file.toStdString(), std::ios::binary)
        << vv::test::imageFile(16, kWidth, kHeight, values, cards);
    return file;
  }
  // The floating-point file: 0.25 x - 0.125 y, NaN at the planted pixels,
  // BSCALE 2 and BZERO -3.
  QString writeFloat() {
    std::vector<double> values;
    for (int y = 1; y <= kHeight; ++y)
      for (int x = 1; x <= kWidth; ++x)
        values.push_back(planted(x, y) ? kNaN : 0.25 * x - 0.125 * y);
    std::vector<std::string> cards = tanCards();
    cards.push_back(fixedCard("BSCALE", "2.0"));
    cards.push_back(fixedCard("BZERO", "-3.0"));
    const QString file = path("float.fit");
    std::ofstream(file.toStdString(), std::ios::binary)
        << vv::test::imageFile(-32, kWidth, kHeight, values, cards);
    return file;
  }
  void show(const QString& file) { f_.show(file.toStdString()); }
  // The pointer over FITS pixel (x, y) at one screen pixel a picture pixel.
  void pointAt(int x, int y) {
    const QPoint control(x - 1, kHeight - y);
    lastAt_ = control;
    const QPointF local(control);
    QMouseEvent move(QEvent::MouseMove, local, window()->Image1->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window()->Image1, &move);
  }
  void click() {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(lastAt_),
                      window()->Image1->mapToGlobal(QPointF(lastAt_)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window()->Image1, &press);
  }
  PixelToolsWindow* tools() { return f_.main().findChild<PixelToolsWindow*>("PixelTools"); }
  // The table's cells row by row, joined by blanks.
  QString tableCells() {
    QStringList cells;
    const QTableWidget* t = tools()->table();
    for (int r = 0; r < t->rowCount(); ++r)
      for (int c = 0; c < t->columnCount(); ++c) cells << t->item(r, c)->text();
    return cells.join(' ');
  }
  QPoint lastAt_;
  void runCheck(const QString& fits, const QString& report) {
    QString said;
    QVERIFY2(pythonCheck(VV_READOUT_CHECK, {fits, report}, &said), qPrintable(said));
    qInfo("%s", qPrintable(said));
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    f_.make();
    widgetsOf(f_.main()).north_arrow->setChecked(true);
    widgetsOf(f_.main()).dsspolynom->setChecked(false);
    widgetsOf(f_.main()).use_datamin->setChecked(false);
  }
  void cleanup() { f_.reset(); }

  void statusBarIsOffAndKeepsThePictureArea() {
    show(writeScaled());
    auto* bar = window()->findChild<QLabel*>("ReadoutBar");
    QVERIFY(bar);
    QVERIFY(!item("StatusBar1")->isChecked());
    QVERIFY(!bar->isVisible());
    QCOMPARE(window()->size(), QSize(kWidth, kHeight));  // the Parts' client size
    item("StatusBar1")->setChecked(true);
    QVERIFY(bar->isVisible());
    QCOMPARE(window()->Image1->size(), QSize(kWidth, kHeight));
    QCOMPARE(QSize(window()->clientWidth(), window()->clientHeight()), QSize(kWidth, kHeight));
    QCOMPARE(window()->height(), kHeight + bar->height());
    // A new picture: its client size and the bar under it.
    show(writeFloat());
    QCOMPARE(window()->height(), kHeight + bar->height());
    QTRY_COMPARE(window()->scrollArea()->height(), kHeight);
    // A new window carries the choice.
    f_.main().recreateImageWindow();
    QVERIFY(window()->findChild<QLabel*>("ReadoutBar")->isVisibleTo(window()));
    item("StatusBar1")->setChecked(false);
    QVERIFY(!window()->findChild<QLabel*>("ReadoutBar")->isVisibleTo(window()));
  }

  void statusBarAgainstAstropy_data() {
    QTest::addColumn<bool>("floating");
    QTest::newRow("16-bit, BSCALE, BZERO, BLANK") << false;
    QTest::newRow("32-bit float, NaN, BSCALE, BZERO") << true;
  }
  void statusBarAgainstAstropy() {
    QFETCH(bool, floating);
    const QString file = floating ? writeFloat() : writeScaled();
    show(file);
    item("StatusBar1")->setChecked(true);
    const QString report = path("report.txt");
    std::ofstream out(report.toStdString());
    for (QPoint p : positions()) {
      pointAt(p.x(), p.y());
      const QString text = window()->readoutBarText();
      QVERIFY2(text.startsWith(QString("x %1.000  y %2.000  value ").arg(p.x()).arg(p.y())),
               qPrintable(text));
      if (planted(p.x(), p.y()))
        QVERIFY2(text.contains(floating ? "value NaN" : "value BLANK"), qPrintable(text));
      out << "bar\t" << QString(text).replace('\n', " | ").toStdString() << '\n';
    }
    out.close();
    runCheck(file, report);
  }

  void pixelTableAgainstAstropy_data() { statusBarAgainstAstropy_data(); }
  void pixelTableAgainstAstropy() {
    QFETCH(bool, floating);
    const QString file = floating ? writeFloat() : writeScaled();
    show(file);
    QVERIFY(!tools());  // off until asked for
    item("PixelTools1")->setChecked(true);
    QVERIFY(tools() && tools()->isVisible());
    const QString report = path("report.txt");
    std::ofstream out(report.toStdString());
    int k = 0;
    for (QPoint p : positions()) {
      const int n = 5 + 2 * (k++ % 3);  // 5 x 5, 7 x 7 and 9 x 9 in turn
      tools()->setTableSize(n);
      pointAt(p.x(), p.y());
      QCOMPARE(tools()->table()->rowCount(), n);
      // The centre highlighted, and only it.
      const QTableWidgetItem* centre = tools()->table()->item(n / 2, n / 2);
      QCOMPARE(centre->background().color(), tools()->palette().color(QPalette::Highlight));
      QVERIFY(tools()->table()->item(0, n / 2)->background().style() == Qt::NoBrush);
      QCOMPARE(tools()->table()->horizontalHeaderItem(n / 2)->text(), QString::number(p.x()));
      QCOMPARE(tools()->table()->verticalHeaderItem(n / 2)->text(), QString::number(p.y()));
      out << "table\t" << p.x() << '\t' << p.y() << '\t' << tableCells().toStdString() << '\n';
    }
    out.close();
    runCheck(file, report);
    // Closing the window clears the item.
    tools()->close();
    QVERIFY(!item("PixelTools1")->isChecked());
  }

  void magnifierShowsThePicture() {
    show(writeScaled());
    item("PixelTools1")->setChecked(true);
    const Raster& picture = window()->picture();
    const QColor background = tools()->palette().color(QPalette::Window);
    for (int m : {4, 8, 16})
      for (QPoint p : {QPoint(60, 40), QPoint(1, 1), QPoint(120, 80), QPoint(33, 70)}) {
        tools()->setMagnification(m);
        pointAt(p.x(), p.y());
        const QImage& shown = tools()->magnifierImage();
        QCOMPARE(shown.size(),
                 QSize(PixelToolsWindow::kMagnifierSize, PixelToolsWindow::kMagnifierSize));
        const QPoint first = tools()->magnifierFirst();
        const int column = p.x() - 1, row = kHeight - p.y();
        const int crossX = (column - first.x()) * m + m / 2, crossY = (row - first.y()) * m + m / 2;
        int compared = 0;
        for (int j = 0; j < shown.height(); ++j)
          for (int i = 0; i < shown.width(); ++i) {
            const QRgb got = shown.pixel(i, j);
            if (i == crossX || j == crossY) {
              QCOMPARE(got, qRgb(255, 0, 0));  // the cross-hair
              continue;
            }
            const int c = first.x() + i / m, r = first.y() + j / m;
            const bool inside = c >= 0 && r >= 0 && c < picture.width() && r < picture.height();
            const int want = inside ? picture.redAt(c, r) : background.red();
            if (qRed(got) != want)
              QFAIL(qPrintable(QString("%1x at %2,%3: pixel %4,%5 is %6, the picture's %7")
                                   .arg(m)
                                   .arg(p.x())
                                   .arg(p.y())
                                   .arg(i)
                                   .arg(j)
                                   .arg(qRed(got))
                                   .arg(want)));
            compared += inside;
          }
        QVERIFY(compared > 0);
        // The centre pixel lies under the cross-hair.
        QCOMPARE(first.x() + crossX / m, column);
        QCOMPARE(first.y() + crossY / m, row);
      }
  }

  void crossHairModeFixesTheTools() {
    show(writeScaled());
    item("StatusBar1")->setChecked(true);
    item("PixelTools1")->setChecked(true);
    QWidget* keys = window()->scrollArea();  // where the window's keys arrive
    pointAt(20, 30);
    click();  // not in the mode: nothing fixed
    QVERIFY(!window()->fixedCrossHair());
    QTest::keyClick(keys, Qt::Key_C);
    QVERIFY(window()->crossHairMode());
    pointAt(20, 30);
    click();
    QCOMPARE(window()->fixedCrossHair(), std::optional<QPoint>(QPoint(20, 30)));
    pointAt(70, 10);  // the caption follows, the tools stay
    QVERIFY2(window()->readoutBarText().startsWith("x 20.000  y 30.000"),
             qPrintable(window()->readoutBarText()));
    QCOMPARE(tools()->table()->horizontalHeaderItem(2)->text(), QString("20"));
    QVERIFY2(window()->windowTitle().contains("=(70.000,10.000)"),
             qPrintable(window()->windowTitle()));
    struct Step {
      Qt::Key key;
      int x, y;
    } steps[] = {{Qt::Key_Right, 21, 30},
                 {Qt::Key_Up, 21, 31},
                 {Qt::Key_Left, 20, 31},
                 {Qt::Key_Down, 20, 30}};
    for (const Step& s : steps) {
      QTest::keyClick(keys, s.key);
      QCOMPARE(window()->fixedCrossHair(), std::optional<QPoint>(QPoint(s.x, s.y)));
      QVERIFY2(
          window()->readoutBarText().startsWith(QString("x %1.000  y %2.000").arg(s.x).arg(s.y)),
          qPrintable(window()->readoutBarText()));
      QCOMPARE(tools()->table()->verticalHeaderItem(2)->text(), QString::number(s.y));
    }
    // Zoomed in, one key still moves one picture pixel.
    window()->FormMouseWheelDown();
    QTest::keyClick(keys, Qt::Key_Right);
    QCOMPARE(window()->fixedCrossHair(), std::optional<QPoint>(QPoint(21, 30)));
    // The image's edge holds it.
    for (int i = 0; i < 200; ++i) QTest::keyClick(keys, Qt::Key_Right);
    QCOMPARE(window()->fixedCrossHair()->x(), kWidth);
    // Off again: the tools follow the pointer.
    QTest::keyClick(keys, Qt::Key_C);
    QVERIFY(!window()->fixedCrossHair());
    window()->zoomOneToOne();
    pointAt(70, 10);
    QVERIFY2(window()->readoutBarText().startsWith("x 70.000  y 10.000"),
             qPrintable(window()->readoutBarText()));
  }
};

VV_GUI_TEST_MAIN(ReadoutToolsTest)
#include "readout_tools_test.moc"
