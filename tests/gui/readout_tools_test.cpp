// The image window's readout tools against astropy: the readout bar
// (View > Status bar) at 20 positions of a 16-bit file with BSCALE, BZERO and
// BLANK and of a floating-point one with NaN samples and a scale of its own:
// pixel, physical value, J2000, galactic, ecliptic and B1950 positions.
#include <fstream>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>

#include "tool_window_fixture.h"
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
    const QPointF local(control);
    QMouseEvent move(QEvent::MouseMove, local, window()->Image1->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window()->Image1, &move);
  }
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
};

VV_GUI_TEST_MAIN(ReadoutToolsTest)
#include "readout_tools_test.moc"
