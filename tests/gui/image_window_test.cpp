// The image window as a user meets it: the caption under the pointer, the
// wheel zooms and their limits, the cross-hair, the two command states.
#include <filesystem>
#include <cmath>

#include <QAction>
#include <QMouseEvent>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "fits/render.h"
#include "gui_test_support.h"
#include "sky/angle_text.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"
#include "viewer/status_line.h"

using namespace vv;
using namespace vv::testing;

class ImageWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<Tmainwindow> main_;

  TRealsky* window() { return main_->imageWindow(); }
  std::string path(const char* name) { return (dir_.path() + '/' + name).toStdString(); }

  // Loads an 8-bit file of width x height whose every sample is its column
  // times step (file order), with no north arrow, and shows the window.
  void showColumns(int width, int height, int step = 1) {
    std::vector<std::uint8_t> samples;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) samples.push_back(static_cast<std::uint8_t>(c * step));
    showFile("columns.fit", width, height, samples);
  }
  // The file carries a linear solution of its own (1 arc second a pixel
  // about RA 10 deg, Dec 20 deg) unless `solved` is false.
  void showFile(const char* name, int width, int height, const std::vector<std::uint8_t>& samples,
                bool solved = true) {
    std::vector<std::string> cards = {
        fixedCard("SIMPLE", "T"), fixedCard("BITPIX", "8"), fixedCard("NAXIS", "2"),
        fixedCard("NAXIS1", std::to_string(width)), fixedCard("NAXIS2", std::to_string(height))};
    if (solved)
      for (auto [keyword, value] : {std::pair{"CRVAL1", "10.0"},
                                    {"CRVAL2", "20.0"},
                                    {"CRPIX1", "1.0"},
                                    {"CRPIX2", "1.0"},
                                    {"CDELT1", "-0.000277777778"},
                                    {"CDELT2", "0.000277777778"}})
        cards.push_back(fixedCard(keyword, value));
    writeFits(path(name), cards, samples);
    main_->shown().file = path(name);
    window()->show();
    LoadFitsImage(path(name), main_->shown().fits, *window(), main_->controls());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
  }
  // The pointer over control pixel (x, y) of Image1, through the window
  // system as a real move arrives.
  void moveTo(int x, int y) {
    const QPoint at = window()->Image1->mapTo(window(), QPoint(x, y));
    // A move to where the pointer already is would be dropped.
    QTest::mouseMove(window()->windowHandle(), at + QPoint(1, 1));
    if (!at.isNull()) {
      QTest::mouseMove(window()->windowHandle(), at);
      return;
    }
    // QTest reads the point (0, 0) as "the window's centre": send it as is.
    sendPointerMove(window()->Image1, x, y);
  }
  QString caption() { return window()->windowTitle(); }
  // The "=(px,py)" part of the caption.
  QString pixelPart() {
    const QString c = caption();
    const qsizetype open = c.indexOf("=("), close = c.indexOf(')');
    return open < 0 || close < 0 ? QString() : c.mid(open + 2, close - open - 2);
  }
  int captionRed() { return caption().mid(caption().indexOf("=(") - 3, 3).toInt(); }
  // A wheel turn over the picture; it ends at the scroll area's viewport, as
  // the picture itself takes no wheel events.
  void wheel(int delta) {
    QWidget* viewport = window()->scrollArea()->viewport();
    const QPoint at(5, 5);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    state_ = std::make_unique<AppState>();
    state_->extractionLibraryPath = VV_GETDSS_LIBRARY;
    dialogs_ = std::make_unique<FakeDialogs>();
    main_ = std::make_unique<Tmainwindow>(*state_, *dialogs_);
    widgetsOf(*main_).north_arrow->setChecked(true);
    widgetsOf(*main_).dsspolynom->setChecked(false);
    widgetsOf(*main_).use_datamin->setChecked(false);
    QVERIFY(window() != nullptr);
  }
  void cleanup() {
    main_.reset();
    dialogs_.reset();
    state_.reset();
  }

  void captionAtTheCorners() {
    // The north arrow is drawn into the picture, but the readout needs the
    // option ticked; a 40 x 30 picture keeps the corners clear of the arrow.
    showColumns(40, 30);
    moveTo(0, 0);
    QCOMPARE(pixelPart(), QString("1.000,30.000"));
    moveTo(39, 29);
    QCOMPARE(pixelPart(), QString("40.000,1.000"));
    const QString expected =
        QString("columns.fit  ") + caption().mid(13, 3) + "=(40.000,1.000)    " +
        QString::fromStdString(raToSecondsText(main_->shown().lastMousePosition.ra, ':')) + "   " +
        QString::fromStdString(decToSecondsText(main_->shown().lastMousePosition.dec, 'd'));
    QCOMPARE(caption(), expected);
  }

  void statusLineUnderThePointerAndCtrlC() {
    showColumns(40, 30, 3);
    QLabel* status = widgetsOf(*main_).statusLine;
    QVERIFY(status != nullptr);
    moveTo(4, 9);  // FITS pixel (5, 21), stored 4 x 3
    QVERIFY2(caption().startsWith("columns.fit  "), qPrintable(caption()));
    const SkyPosition sky = main_->shown().lastMousePosition;
    const QStringList lines = status->text().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString("x 5.000  y 21.000  stored 12  value 12"));
    QCOMPARE(lines[1], QString::fromStdString(raToSecondsText(sky.ra, ':') + "   " +
                                              decToSecondsText(sky.dec, 'd') + "   ") +
                           QString::number(sky.ra * 180 / M_PI, 'f', 6) + " +" +
                           QString::number(sky.dec * 180 / M_PI, 'f', 6));
    QCOMPARE(lines[2], QString("linear WCS"));

    QApplication::clipboard()->clear();
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(positionClipboardText(sky)));

    // The next picture of a new file under the same name (as each request
    // writes its file) reads its own samples, not those of the file before.
    showFile("next.fit", 40, 30, std::vector<std::uint8_t>(40 * 30, 7));
    std::filesystem::rename(path("next.fit"), path("columns.fit"));
    main_->shown().file = path("columns.fit");
    LoadFitsImage(path("columns.fit"), main_->shown().fits, *window(), main_->controls());
    moveTo(4, 10);
    moveTo(4, 9);
    QCOMPARE(status->text().split('\n')[0], QString("x 5.000  y 21.000  stored 7  value 7"));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window()->Image1, &leave);
    QCOMPARE(status->text(), QString());
  }

  void captionWithoutNorthArrow() {
    showColumns(40, 30);
    widgetsOf(*main_).north_arrow->setChecked(false);
    moveTo(3, 3);
    QVERIFY2(caption().startsWith("columns.fit    "), qPrintable(caption()));
    QVERIFY2(!caption().contains("=("), qPrintable(caption()));
  }

  void captionWithoutSolutionShowsNoSky() {
    // A file without a plate solution of its own shows pixel position and
    // value, whatever the box says, and keeps no sky position from the file
    // before.
    showColumns(40, 30);
    widgetsOf(*main_).north_arrow->setChecked(false);
    moveTo(3, 3);
    const SkyPosition before = main_->shown().lastMousePosition;
    QVERIFY(before.ra != 0);
    std::vector<std::uint8_t> samples(40 * 30, 7);
    showFile("plain.fit", 40, 30, samples, false);
    moveTo(5, 5);
    QCOMPARE(caption(), QString("plain.fit  007=(6.000,25.000)    "));
    QCOMPARE(main_->shown().lastMousePosition.ra, before.ra);
    QCOMPARE(main_->shown().lastMousePosition.dec, before.dec);
  }

  void zoomInReadsPairsOfColumns() {
    showColumns(40, 30);
    wheel(-120);
    QCOMPARE(window()->Image1->size(), QSize(80, 60));
    struct Case {
      int column;
      const char* px;
    } cases[] = {{1, "1.000"}, {2, "2.000"}};  // every column: viewer_pointer_readout_test
    for (const Case& c : cases) {
      moveTo(c.column, 10);
      QVERIFY2(pixelPart().startsWith(QString(c.px) + ","),
               qPrintable(QString("column %1: %2").arg(c.column).arg(caption())));
    }
  }

  void zoomOutReadsEverySecondColumn() {
    showColumns(200, 120);
    wheel(120);
    QCOMPARE(window()->Image1->size(), QSize(100, 60));
    moveTo(0, 10);
    QVERIFY2(pixelPart().startsWith("2.000,"), qPrintable(caption()));
    moveTo(1, 10);
    QVERIFY2(pixelPart().startsWith("4.000,"), qPrintable(caption()));
  }

  void wheelLimits() {
    showColumns(40, 30);
    struct Case {
      const char* name;
      QSize client, picture;
      int delta;
      QSize clientAfter, pictureAfter;
    } cases[] = {
        {"zoom out with client height 99 does nothing",
         {200, 99},
         {385, 313},
         120,
         {200, 99},
         {385, 313}},
        {"zoom out at client height 100 halves, ties to even",
         {407, 100},
         {385, 313},
         120,
         {407, 100},
         {192, 156}},
        {"zoom out shrinks the window when it is half the picture or more",
         {407, 343},
         {385, 313},
         120,
         {192, 156},
         {192, 156}},
        {"zoom in above 8000 high does nothing",
         {407, 343},
         {10, 8001},
         -120,
         {407, 343},
         {10, 8001}},
        {"zoom in at 8000 high doubles", {407, 460}, {10, 8000}, -120, {407, 460}, {20, 16000}},
        {"zoom in below client height 450 grows the window",
         {300, 449},
         {100, 80},
         -120,
         {200, 160},
         {200, 160}},
    };
    for (const Case& c : cases) {
      window()->setClientSize(c.client.width(), c.client.height());
      window()->setPictureSize(c.picture.width(), c.picture.height());
      wheel(c.delta);
      QVERIFY2(window()->size() == c.clientAfter, qPrintable(QString("%1: client %2x%3")
                                                                 .arg(c.name)
                                                                 .arg(window()->width())
                                                                 .arg(window()->height())));
      QVERIFY2(window()->Image1->size() == c.pictureAfter,
               qPrintable(QString("%1: picture %2x%3")
                              .arg(c.name)
                              .arg(window()->Image1->width())
                              .arg(window()->Image1->height())));
    }
  }

  void smallWheelStepsAddUpToOneZoom() {
    showColumns(40, 30);
    wheel(-60);
    QCOMPARE(window()->Image1->size(), QSize(40, 30));
    wheel(-60);
    QCOMPARE(window()->Image1->size(), QSize(80, 60));
  }

  void redValueIsWhatIsShown() {
    // Columns 0, 10, 20, ...: a different grey in every column.
    showColumns(24, 600, 10);
    window()->setClientSize(120, 100);  // scroll bars: the picture is 600 high
    QScrollBar* vertical = window()->scrollArea()->verticalScrollBar();
    QVERIFY(vertical->maximum() > 0);
    struct Case {
      const char* name;
      int zoomIns;
      int scroll;
      QPoint at;
    } cases[] = {
        {"one to one", 0, 0, {5, 5}},
        {"scrolled down", 0, 300, {23, 350}},
        {"zoomed in and scrolled", 1, 700, {17, 760}},
    };
    for (const Case& c : cases) {
      for (int i = 0; i < c.zoomIns; ++i) wheel(-120);
      window()->setClientSize(120, 100);
      QApplication::processEvents();
      vertical->setValue(c.scroll);
      QApplication::processEvents();
      moveTo(c.at.x(), c.at.y());
      const QImage shown = window()->Image1->grab().toImage();
      QCOMPARE_GE(captionRed(), 0);
      QVERIFY2(captionRed() == qRed(shown.pixel(c.at)),
               qPrintable(QString("%1: caption %2, shown %3")
                              .arg(c.name)
                              .arg(caption())
                              .arg(qRed(shown.pixel(c.at)))));
    }
    // The last case: zoomed in, column 17 shows picture column 8 (grey 80).
    QVERIFY2(caption().mid(caption().indexOf("=(") - 3, 3) == "080", qPrintable(caption()));
  }

  // A picture larger than the screen: the window, frame included, stays
  // within the screen's free area (so a repaint never covers more than a
  // screen) and the rest of the picture is reached through the scroll bars.
  void windowFitsTheScreen() {
    const QRect free = window()->screen()->availableGeometry();
    showColumns(free.width() + 300, 40);
    window()->setClientSize(free.width() + 300, free.height() + 200);
    window()->setPictureSize(free.width() + 300, free.height() + 200);
    QApplication::processEvents();
    const QSize frame = window()->frameGeometry().size() - window()->size();
    QCOMPARE(window()->size(), free.size() - frame);
    QCOMPARE(window()->Image1->size(), QSize(free.width() + 300, free.height() + 200));
    QVERIFY(window()->scrollArea()->horizontalScrollBar()->maximum() > 0);
    QVERIFY(window()->scrollArea()->verticalScrollBar()->maximum() > 0);
    // A small picture keeps its own size.
    window()->setClientSize(200, 150);
    QCOMPARE(window()->size(), QSize(200, 150));
  }

  void whiteTopBlackBottom() {
    // File rows 0,0 then 255,255: the first file row is the bottom one.
    widgetsOf(*main_).north_arrow->setChecked(false);
    showFile("two.fit", 2, 2, {0, 0, 255, 255});
    widgetsOf(*main_).north_arrow->setChecked(true);
    moveTo(1, 0);
    QCOMPARE(caption().left(13), QString("two.fit  255="));
    moveTo(1, 1);
    QCOMPARE(caption().left(13), QString("two.fit  000="));
  }

  void crossHairInvertsThePicture() {
    widgetsOf(*main_).north_arrow->setChecked(false);
    showFile("grey.fit", 64, 64, std::vector<std::uint8_t>(64 * 64, 100));
    const QImage before = window()->Image1->grab().toImage();
    const QPoint at(30, 30);
    moveTo(at.x(), at.y());
    const QImage after = window()->Image1->grab().toImage();
    int inverted = 0;
    for (int r = 0; r < 32; ++r)
      for (int c = 0; c < 32; ++c) {
        const QPoint p = at + QPoint(c - 16, r - 16);
        const int was = qRed(before.pixel(p)), is = qRed(after.pixel(p));
        const bool set = PictureControl::crossHairPixel(c, r);
        inverted += set;
        QVERIFY2(is == (set ? 255 - was : was),
                 qPrintable(QString("mask pixel %1,%2: %3 -> %4").arg(c).arg(r).arg(was).arg(is)));
      }
    // Two lines of 25 and 27 pixels and a ring of 16, two of whose pixels
    // (row 16, columns 13 and 19) belong to the horizontal line too.
    QCOMPARE(inverted, 25 + 27 + 16 - 2);
    QCOMPARE(window()->Image1->cursor().shape(), Qt::BlankCursor);
  }

  void showAndCloseSetTheCommandStates() {
    window()->hide();
    widgetsOf(*main_).SaveasBMP1->setEnabled(false);
    widgetsOf(*main_).ShowFITSheader1->setEnabled(false);
    showColumns(40, 30);
    QVERIFY(widgetsOf(*main_).SaveasBMP1->isEnabled());
    QVERIFY(widgetsOf(*main_).ShowFITSheader1->isEnabled());
    TRealsky* shown = window();
    QVERIFY(shown->close());
    QVERIFY(!shown->isVisible());
    QVERIFY(!widgetsOf(*main_).SaveasBMP1->isEnabled());
    QVERIFY(!widgetsOf(*main_).ShowFITSheader1->isEnabled());
    QCOMPARE(window(), shown);
    QCOMPARE(window()->picture().width(), 40);
    window()->show();
    QVERIFY(widgetsOf(*main_).SaveasBMP1->isEnabled());
    QVERIFY(widgetsOf(*main_).ShowFITSheader1->isEnabled());
  }

  void hiddenRecreationKeepsTheCommandStates() {
    widgetsOf(*main_).SaveasBMP1->setEnabled(false);
    window()->move(140, 90);
    const QPoint place = window()->pos();
    main_->recreateImageWindow();
    QVERIFY(!window()->isVisible());
    QVERIFY(window()->windowTitle().isEmpty());
    QCOMPARE(window()->pos(), place);
    QVERIFY(!widgetsOf(*main_).SaveasBMP1->isEnabled());
  }

  void zeroStretchFactorDoesNotStop() {
    showColumns(1, 30);
    for (int i = 0; i < 3; ++i) wheel(120);  // 1 -> 0 pixels wide
    window()->setPictureSize(0, 30);
    window()->setCaption("kept");
    window()->Image1MouseMove(0, 0);
    QCOMPARE(caption(), QString("kept"));
  }

  void textPaintedIntoAnEmptyPicture() {
    window()->setPictureSize(120, 80);
    window()->paintText("Error loading FITS file !");
    const Raster& picture = window()->picture();
    QCOMPARE(picture.width(), 120);
    QCOMPARE(picture.height(), 80);
    int dark = 0, darkAboveOrLeft = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x)
        if (picture.row(y)[x] < 128) {
          ++dark;
          if (x < 30 || y < 30) ++darkAboveOrLeft;
        }
    QVERIFY(dark > 20);
    QCOMPARE(darkAboveOrLeft, 0);
    QCOMPARE(picture.row(0)[0], 255);
  }
};

VV_GUI_TEST_MAIN(ImageWindowTest)
#include "image_window_test.moc"
