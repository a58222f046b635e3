// The View menu: the overlay drawn over the image window's picture (never
// into it), kept for the windows made later, and "Save finder chart...".
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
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

  // View > Instrument field: the built-in instruments and those of the
  // user's instruments.conf, drawn over the picture (never into it), kept for
  // a window made later, gone again with "None".
  void instrumentFieldIsDrawnOverThePicture() {
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("veskavue")));
    QFile conf(config.filePath(QStringLiteral("veskavue/instruments.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[TESTCAM]\ntitle = A test camera\nfov = 1x0.6@30\n");
    conf.close();
    // The user's config folder for this test only.
    struct ConfigHome {
      QByteArray old = qgetenv("XDG_CONFIG_HOME");
      explicit ConfigHome(const QString& dir) { qputenv("XDG_CONFIG_HOME", dir.toUtf8()); }
      ~ConfigHome() {
        if (old.isEmpty())
          qunsetenv("XDG_CONFIG_HOME");
        else
          qputenv("XDG_CONFIG_HOME", old);
      }
    } home(config.path());
    Harness h;
    auto& ui = widgetsOf(h.w());
    QAction* camera = nullptr;
    QStringList names;
    for (QAction* a : ui.InstrumentField1->actions()) {
      names << a->data().toString();
      if (a->data().toString() == QStringLiteral("TESTCAM")) camera = a;
    }
    QVERIFY2(names.contains(QStringLiteral("FORS2")), qPrintable(names.join(',')));
    QVERIFY2(camera, qPrintable(names.join(',')));
    QCOMPARE(camera->text(), QStringLiteral("TESTCAM \u2014 A test camera"));

    // Offered while a picture is shown: in the menu all along, enabled then.
    QVERIFY(ui.InstrumentFieldMenu1->isVisible());
    QVERIFY(!ui.InstrumentFieldMenu1->isEnabled());
    const QString file = h.path("field.fit");
    writeFits(file, field(true));
    load(h, file);
    QVERIFY(ui.InstrumentFieldMenu1->isEnabled());
    vv::TRealsky* window = h.w().imageWindow();
    const QByteArray picture = rasterBytes(window->picture());
    const QImage plain = window->Image1->grab().toImage();
    camera->trigger();
    QCOMPARE(window->overlay().fields().size(), std::size_t{1});
    QVERIFY(window->overlay().visible());
    const QImage drawn = window->Image1->grab().toImage();
    QVERIFY(drawn != plain);
    QCOMPARE(rasterBytes(window->picture()), picture);
    // The field's green lies round the centre, not on it: 1' x 0.6' at 2"/pixel.
    const QImage g = drawn.convertToFormat(QImage::Format_RGB32);
    int green = 0;
    for (int y = 0; y < g.height(); ++y)
      for (int x = 0; x < g.width(); ++x) {
        const QRgb c = g.pixel(x, y);
        if (qGreen(c) > 200 && qRed(c) < 150) ++green;
      }
    QVERIFY2(green > 40, qPrintable(QString::number(green)));

    load(h, file);
    QCOMPARE(h.w().imageWindow()->overlay().fields().size(), std::size_t{1});
    ui.InstrumentField1->actions().front()->trigger();  // None
    QVERIFY(h.w().imageWindow()->overlay().fields().empty());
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
