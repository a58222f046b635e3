// Two picture windows on two files in one process: each reads out the pixels
// and sky positions of its own file and saves its own picture; two on one
// file each render with the display scale of its own document.
#include <cmath>
#include <numbers>

#include <QCheckBox>
#include <QImage>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "gui_test_support.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"
#include "ui/picture_save.h"

using namespace vv;
using namespace vv::testing;

namespace {

struct Field {
  const char* name;
  int width, height;
  double ra, dec;   // of pixel (1, 1) [deg]
  int first, step;  // the sample of column c (from 0) is first + c * step
  int sample(int column) const { return first + column * step; }
};

}  // namespace

class PictureDocumentsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::string path(const char* name) { return (dir_.path() + '/' + name).toStdString(); }

  void writeField(const Field& f) {
    std::vector<std::uint8_t> samples;
    for (int r = 0; r < f.height; ++r)
      for (int c = 0; c < f.width; ++c) samples.push_back(static_cast<std::uint8_t>(f.sample(c)));
    writeFits(
        path(f.name),
        {fixedCard("SIMPLE", "T"), fixedCard("BITPIX", "8"), fixedCard("NAXIS", "2"),
         fixedCard("NAXIS1", std::to_string(f.width)),
         fixedCard("NAXIS2", std::to_string(f.height)), fixedCard("CRVAL1", std::to_string(f.ra)),
         fixedCard("CRVAL2", std::to_string(f.dec)), fixedCard("CRPIX1", "1.0"),
         fixedCard("CRPIX2", "1.0"), fixedCard("CDELT1", "-0.000277777778"),
         fixedCard("CDELT2", "0.000277777778")},
        samples);
  }

  static void moveOver(TRealsky& w, int x, int y) { sendPointerMove(w.Image1, x, y); }

  // A shown picture window of main's on file, its document rendering with
  // scale; the main window's options plain (no arrow, no DATAMIN, linear).
  static std::unique_ptr<TRealsky> windowOn(Tmainwindow& main, FakeDialogs& dialogs,
                                            const std::string& file, DisplayScale scale = {}) {
    widgetsOf(main).north_arrow->setChecked(false);
    widgetsOf(main).dsspolynom->setChecked(false);
    widgetsOf(main).use_datamin->setChecked(false);
    ShownImage document;
    document.file = file;
    document.scale = scale;
    auto w = std::make_unique<TRealsky>(&main, std::move(document), main.controls(), dialogs, 1.0);
    w->show();
    showFitsImage(file, w->document(), *w, main.controls(), false);
    return w;
  }

 private slots:
  void twoWindowsReadAndSaveTheirOwnFiles() {
    QVERIFY(dir_.isValid());
    AppState state;
    state.extractionLibraryPath = path("no-library.so");
    FakeDialogs dialogs;
    Tmainwindow main(state, dialogs);
    const Field fields[] = {{"a.fit", 40, 30, 10.0, 20.0, 0, 3},
                            {"b.fit", 24, 20, 150.0, -30.0, 200, -5}};
    std::vector<std::unique_ptr<TRealsky>> windows;
    for (const Field& f : fields) {
      writeField(f);
      windows.push_back(windowOn(main, dialogs, path(f.name)));
    }

    // Each window's readout, one window after the other and back.
    for (int round = 0; round < 2; ++round)
      for (std::size_t k = 0; k < 2; ++k) {
        const Field& f = fields[k];
        TRealsky& w = *windows[k];
        QSignalSpy status(&w, &TRealsky::statusChanged);
        moveOver(w, 2, 2);
        QCOMPARE(status.size(), 1);
        QVERIFY2(w.windowTitle().startsWith(QString::fromLatin1(f.name) + "  "),
                 qPrintable(w.windowTitle()));
        // "x X.000  y Y.000  stored S  value S": S is the file's own sample
        // of column X.
        const QString line = status[0][0].toString().split('\n')[0];
        const QRegularExpressionMatch m =
            QRegularExpression("^x (\\d+)\\.000  y \\d+\\.000  stored (\\d+)  value").match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        const int x = m.captured(1).toInt();
        QVERIFY(x >= 1 && x <= f.width);
        QCOMPARE(m.captured(2), QString::number(f.sample(x - 1)));
        const SkyPosition sky = w.document().lastMousePosition;
        QVERIFY2(std::abs(sky.ra * 180 / std::numbers::pi - f.ra) < 0.1 &&
                     std::abs(sky.dec * 180 / std::numbers::pi - f.dec) < 0.1,
                 qPrintable(QString("%1: %2 %3").arg(f.name).arg(sky.ra).arg(sky.dec)));
      }

    // Save as BMP of each window: its own file's name offered, its own
    // picture written.
    for (std::size_t k = 0; k < 2; ++k) {
      const Field& f = fields[k];
      const QString bmp = dir_.path() + "/saved" + QString::number(k) + ".bmp";
      dialogs.saveAnswers.push_back(bmp);
      savePictureOf(*windows[k], &main, dialogs, main.SaveDialog1);
      QCOMPARE(dialogs.saves.back().initialName,
               QString::fromStdString(path(f.name)).replace(".fit", ".bmp"));
      const QImage saved(bmp);
      QCOMPARE(saved.size(), QSize(f.width, f.height));
      // Brighter to the right where the samples grow, darker where they fall.
      const int left = qGray(saved.pixel(0, 0)), right = qGray(saved.pixel(f.width - 1, 0));
      QVERIFY2(f.step > 0 ? left < right : left > right,
               qPrintable(QString("%1: %2 .. %3").arg(f.name).arg(left).arg(right)));
    }
  }

  // One file in two windows, the second's document inverted: each picture
  // follows its own document, whatever the main window's Scale menu holds;
  // a choice of the menu goes into the main window's own document.
  // The window made again for another file shows that file's first image,
  // whichever image of the last file was chosen; the same file keeps its
  // choice when it is shown again.
  void anotherFileStartsAtItsFirstImage() {
    QVERIFY(dir_.isValid());
    AppState state;
    state.extractionLibraryPath = path("no-library.so");
    FakeDialogs dialogs;
    Tmainwindow main(state, dialogs);
    const Field fields[] = {{"c.fit", 8, 6, 10.0, 20.0, 0, 3}, {"d.fit", 8, 6, 10.0, 20.0, 9, 1}};
    for (const Field& f : fields) writeField(f);
    const QString first = QString::fromStdString(path(fields[0].name));
    main.openFitsForDisplay(first);
    main.shown().chosen = {1, 2};
    main.openFitsForDisplay(first);
    QCOMPARE(main.shown().chosen, (HduPlane{1, 2}));
    const TRealsky* before = main.imageWindow();
    main.openFitsForDisplay(QString::fromStdString(path(fields[1].name)));
    QVERIFY(main.imageWindow() != before);
    QCOMPARE(main.shown().file, path(fields[1].name));
    QCOMPARE(main.shown().chosen, HduPlane{});
  }

  void eachWindowRendersWithItsOwnScale() {
    QVERIFY(dir_.isValid());
    AppState state;
    state.extractionLibraryPath = path("no-library.so");
    FakeDialogs dialogs;
    Tmainwindow main(state, dialogs);
    const Field f{"ramp.fit", 40, 30, 10.0, 20.0, 0, 3};
    writeField(f);
    DisplayScale inverse;
    inverse.invert = true;
    std::vector<std::unique_ptr<TRealsky>> windows;
    windows.push_back(windowOn(main, dialogs, path(f.name)));
    windows.push_back(windowOn(main, dialogs, path(f.name), inverse));
    QVERIFY(main.controls().displayScale().isStandard());
    const Raster& plain = windows[0]->picture();
    const Raster& inverted = windows[1]->picture();
    QCOMPARE(inverted.width(), plain.width());
    const int last = plain.width() - 1;
    QVERIFY2(plain.redAt(0, 0) < plain.redAt(last, 0),
             qPrintable(QString("%1 .. %2").arg(plain.redAt(0, 0)).arg(plain.redAt(last, 0))));
    QVERIFY2(
        inverted.redAt(0, 0) > inverted.redAt(last, 0),
        qPrintable(QString("%1 .. %2").arg(inverted.redAt(0, 0)).arg(inverted.redAt(last, 0))));
    QVERIFY(!windows[0]->overlay().lightSky());
    QVERIFY(windows[1]->overlay().lightSky());

    DisplayScale zscale;
    zscale.limits = ScaleLimits::zscale;
    QVERIFY(main.shown().scale.isStandard());
    main.chooseDisplayScale(zscale);
    QCOMPARE(main.shown().scale, zscale);
    QVERIFY(windows[0]->document().scale.isStandard());
    QVERIFY(windows[1]->document().scale.invert);
  }
};

VV_GUI_TEST_MAIN(PictureDocumentsTest)
#include "picture_documents_test.moc"
