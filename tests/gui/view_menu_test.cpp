// The View menu: the overlay drawn over the image window's picture (never
// into it), kept for the windows made later, and "Save finder chart...".
#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QtTest>

#include <cstring>

#include "menu_fixtures.h"
#include "ui/image_window.h"

using menutest::Harness;
using menutest::writeFits;
using vv::test::fixedCard;

namespace {

// 64 x 48 samples in a gentle ramp with a linear solution of 2"/pixel at
// (10.6847, +41.2687) deg; solved false leaves the solution out.
menutest::FitsFixture field(bool solved) {
  menutest::FitsFixture f;
  f.width = 64;
  f.height = 48;
  if (solved)
    f.cards = {fixedCard("CRPIX1", "32.5"),           fixedCard("CRPIX2", "24.5"),
               fixedCard("CRVAL1", "10.6847"),        fixedCard("CRVAL2", "41.2687"),
               fixedCard("CDELT1", "-5.5555556E-04"), fixedCard("CDELT2", "5.5555556E-04")};
  for (int i = 0; i < f.width * f.height; ++i) f.samples.push_back(1000 + 10 * (i % 64));
  return f;
}

void load(Harness& h, const QString& file) {
  h.dialogs().openAnswers.push_back({file});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
}

QByteArray rasterBytes(const vv::Raster& r) {
  return QByteArray(reinterpret_cast<const char*>(r.data()), qsizetype(r.byteSize()));
}

}  // namespace

class ViewMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void overlayIsDrawnOverThePicture() {
    Harness h;
    const QString file = h.path("field.fit");
    writeFits(file, field(true));
    load(h, file);
    vv::TRealsky* window = h.w().imageWindow();
    QVERIFY(window->isVisible());
    const QByteArray picture = rasterBytes(window->picture());
    const QImage plain = window->Image1->grab().toImage();

    auto& ui = widgetsOf(h.w());
    ui.Grid1->setChecked(true);
    const QImage gridded = window->Image1->grab().toImage();
    QVERIFY(gridded != plain);
    QCOMPARE(rasterBytes(window->picture()), picture);  // the raster is untouched
    ui.Compass1->setChecked(true);
    ui.TargetMarker1->setChecked(true);
    QVERIFY(window->Image1->grab().toImage() != gridded);
    QCOMPARE(rasterBytes(window->picture()), picture);

    // A window made later shows what is ticked.
    ui.Compass1->setChecked(false);
    load(h, file);
    QVERIFY(h.w().imageWindow() != window);
    const vv::PictureOverlay::Shown shown = h.w().imageWindow()->overlay().shown();
    QVERIFY(shown.grid && !shown.compass && shown.marker);
    QVERIFY(h.w().imageWindow()->overlay().visible());

    ui.Grid1->setChecked(false);
    ui.TargetMarker1->setChecked(false);
    QCOMPARE(h.w().imageWindow()->Image1->grab().toImage(), plain);
  }

  void saveFinderChartFromTheMenu() {
    Harness h;
    const QString file = h.path("field.fit");
    writeFits(file, field(true));
    auto& ui = widgetsOf(h.w());
    QVERIFY(!ui.SaveFinderChart1->isEnabled());
    load(h, file);
    QVERIFY(ui.SaveFinderChart1->isEnabled());
    h.dialogs().saveAnswers.push_back(h.path("field.pdf"));
    ui.SaveFinderChart1->trigger();
    QCOMPARE(h.dialogs().saves.size(), std::size_t{1});
    QCOMPARE(h.dialogs().saves[0].initialName, h.path("field.pdf"));
    const QByteArray pdf = menutest::readAll(h.path("field.pdf"));
    QVERIFY(pdf.startsWith("%PDF"));
    QVERIFY(h.dialogs().messages.empty());

    // No plate solution: the error box says so, no dialog, no file.
    const QString bare = h.path("bare.fit");
    writeFits(bare, field(false));
    load(h, bare);
    ui.SaveFinderChart1->trigger();
    QCOMPARE(h.dialogs().saves.size(), std::size_t{1});
    QCOMPARE(h.dialogs().messages.size(), std::size_t{1});
    QVERIFY2(h.dialogs().messages[0].text.contains("no plate solution"),
             qPrintable(h.dialogs().messages[0].text));
    QVERIFY(!QFile::exists(h.path("bare.pdf")));
  }
};

int main(int argc, char** argv) {
  ViewMenuTest test;
  return menutest::runGuiTests(test, argc, argv);
}

#include "view_menu_test.moc"
