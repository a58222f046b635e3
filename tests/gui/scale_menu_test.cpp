// The Scale menu: its items, the picture it gives the images the standard
// rule shows flat, and its memory in veskavue.conf.
#include <QMenu>
#include <QCheckBox>
#include <QMenuBar>
#include <QScrollBar>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "fits/colour_map.h"
#include "fits/render.h"
#include "gui_test_support.h"
#include "ui/colour_bar_window.h"
#include "viewer/colour_bar.h"
#include "support/badly_shown_images.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

using namespace vv;
using namespace vv::testing;

class ScaleMenuTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString conf() const { return dir_.path() + "/config/veskavue/veskavue.conf"; }

  static QAction* item(Tmainwindow& w, const char* name) {
    return w.findChild<QAction*>(QString::fromLatin1(name));
  }

 private slots:
  void itemsInTheMenuBar() {
    AppState state;
    FakeDialogs dialogs;
    Tmainwindow w(state, dialogs);
    QStringList tops;
    for (const QAction* a : w.menuBar()->actions()) tops << a->text();
    // Just before Help, whatever other menus stand between File and it.
    QCOMPARE(tops.front(), QString("&File"));
    QCOMPARE(tops.indexOf("&Scale"), tops.indexOf("&Help") - 1);
    QStringList items;
    for (const QAction* a : item(w, "Scale")->menu()->actions())
      items << (a->isSeparator() ? QString("-") : a->text() + (a->isChecked() ? " *" : ""));
    QCOMPARE(items,
             (QStringList{"&Header range (standard) *", "&Min/max", "&zscale", "99.&5 %", "99.&9 %",
                          "&Typed limits\u2026", "-", "&Linear *", "L&og", "S&quare root", "&Asinh",
                          "-", "&Invert (black stars on white)", "&NaN colour", "&Colour map"}));
  }

  // Each limit rule shows the three images the standard rule shows flat with
  // most of the grey range, and the choice is kept for the next start.
  void chosenLimitsUseTheGreyRangeAndAreRemembered() {
    AppState state;
    FakeDialogs dialogs;
    {
      Tmainwindow w(state, dialogs);
      widgetsOf(w).north_arrow->setChecked(false);
      w.setUpDisplayScale(conf().toStdString());
      QVERIFY(w.displayScale().isStandard());  // no file yet
      dialogs.messages.clear();                // the start's (no extraction library here)
      int k = 0;
      for (const test::BadlyShownImage& image : test::badlyShownImages()) {
        const std::string file =
            (dir_.path() + "/in" + QString::number(k++) + ".fits").toStdString();
        std::ofstream(file, std::ios::binary) << test::badlyShownFile(image);
        w.shown().file = file;
        w.imageWindow()->show();
        for (const char* name : {"ScaleLimits1", "ScaleLimits2", "ScaleLimits3", "ScaleLimits4"}) {
          item(w, name)->trigger();  // renders the shown picture anew
          const test::GreySpread s = test::greySpreadOf(w.imageWindow()->picture());
          QVERIFY2(test::usesMostOfTheGreyRange(s),
                   qPrintable(
                       QString("%1, %2: grey %3..%4").arg(image.name, name).arg(s.p5).arg(s.p95)));
        }
      }
      item(w, "ScaleStretch3")->trigger();  // asinh
      item(w, "ScaleInvert")->trigger();
      QVERIFY2(dialogs.messages.empty(),
               qPrintable(dialogs.messages.empty() ? "" : dialogs.messages[0].text));
    }
    std::ifstream in(conf().toStdString());
    std::stringstream text;
    text << in.rdbuf();
    QCOMPARE(
        QString::fromStdString(text.str()),
        QString("[display]\nscale = p99.9\nstretch = asinh\ninvert = true\nnan_colour = 000000\n"));
    Tmainwindow again(state, dialogs);
    again.setUpDisplayScale(conf().toStdString());
    QCOMPARE(again.displayScale().limits, ScaleLimits::percentile999);
    QVERIFY(item(again, "ScaleLimits4")->isChecked());
    QVERIFY(item(again, "ScaleInvert")->isChecked());
    QCOMPARE(again.controls().displayScale(), again.displayScale());
  }

  // "Typed limits...": black and white at the physical values typed (BZERO
  // 1000 here), a text that does not read refused with the choice kept, and
  // the colour maps over the same picture.
  void typedLimitsAndColourMaps() {
    AppState state;
    FakeDialogs dialogs;
    Tmainwindow w(state, dialogs);
    widgetsOf(w).north_arrow->setChecked(false);
    widgetsOf(w).auto_adjust->setChecked(false);
    widgetsOf(w).background->setValue(0);  // the bars leave the limits as typed
    widgetsOf(w).brightness->setValue(0);
    dialogs.messages.clear();
    // Stored 0, 50, 100, ..., 250 along a row: physical 1000..1250.
    std::vector<double> values;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 6; ++c) values.push_back(50.0 * c);
    const std::string file = (dir_.path() + "/typed.fit").toStdString();
    std::ofstream(file, std::ios::binary)
        << test::imageFile(16, 6, 2, values, {test::fixedCard("BZERO", "1000.0")});
    w.shown().file = file;
    w.imageWindow()->show();
    showFitsImage(file, w.shown(), *w.imageWindow(), w.controls(), false);

    dialogs.textAnswers = {QString("1050,1150")};
    item(w, "ScaleTypedLimits")->trigger();
    QCOMPARE(dialogs.asks.size(), std::size_t(1));
    QCOMPARE(dialogs.asks[0].title, QString("Limits"));
    QCOMPARE(w.displayScale().limits, ScaleLimits::typed);
    QCOMPARE(w.displayScale().typedLimits.low, 1050.0);
    QVERIFY(item(w, "ScaleTypedLimits")->isChecked());
    const Raster& picture = w.imageWindow()->picture();
    const int expected[] = {0, 0, 128, 255, 255, 255};  // 1100 halfway (127.5 rounds up)
    for (int c = 0; c < 6; ++c)
      QVERIFY2(std::abs(picture.redAt(c, 0) - expected[c]) <= 1,
               qPrintable(QString("column %1: %2").arg(c).arg(picture.redAt(c, 0))));
    // Asked again with the typed ones; a bad text changes nothing.
    dialogs.textAnswers = {QString("5,5")};
    item(w, "ScaleTypedLimits")->trigger();
    QCOMPARE(dialogs.asks[1].initial, QString("1050,1150"));
    QCOMPARE(dialogs.messages.size(), std::size_t(1));
    QCOMPARE(dialogs.messages[0].text, QString("\"5,5\" is not two different numbers LOW,HIGH."));
    QCOMPARE(w.displayScale().typedLimits.high, 1150.0);
    dialogs.textAnswers = {std::nullopt};  // cancelled
    item(w, "ScaleLimits0")->trigger();
    item(w, "ScaleTypedLimits")->trigger();
    QCOMPARE(w.displayScale().limits, ScaleLimits::standard);
    QVERIFY(item(w, "ScaleLimits0")->isChecked());

    // Each colour map shows each grey level in its colour.
    std::vector<int> grey;
    for (int c = 0; c < 6; ++c) grey.push_back(w.imageWindow()->picture().redAt(c, 0));
    for (ColourMap map : kColourMaps) {
      item(w, (std::string("ScaleColourMap_") + colourMapName(map)).c_str())->trigger();
      QCOMPARE(w.displayScale().colourMap, map);
      const Raster& shown = w.imageWindow()->picture();
      for (int c = 0; c < 6; ++c) {
        const Rgb want = colourTableOf(map)[static_cast<std::size_t>(grey[c])];
        const std::uint8_t* p = shown.row(0) + c * shown.bytesPerPixel();
        const Rgb got = shown.colour() ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[0], p[0]};
        QVERIFY2(got == want, qPrintable(QString("%1 column %2").arg(colourMapName(map)).arg(c)));
      }
    }
  }

  // The colour bar's values are what the picture shows: a sample of the
  // value the bar gives a level renders to that level, under the standard
  // rule (BSCALE and BZERO of the file) and under display scales.
  void colourBarStandsForThePhysicalValues() {
    AppState state;
    FakeDialogs dialogs;
    Tmainwindow w(state, dialogs);
    widgetsOf(w).north_arrow->setChecked(false);
    widgetsOf(w).auto_adjust->setChecked(false);
    widgetsOf(w).background->setValue(10);
    widgetsOf(w).brightness->setValue(0);
    // Stored 0..4095, BSCALE 0.5, BZERO 100: physical 100..2147.5.
    std::vector<double> values;
    for (int i = 0; i < 4096; ++i) values.push_back(i);
    const std::string file = (dir_.path() + "/ramp.fit").toStdString();
    std::ofstream(file, std::ios::binary)
        << test::imageFile(16, 64, 64, values,
                           {test::fixedCard("BSCALE", "0.5"), test::fixedCard("BZERO", "100.0"),
                            test::fixedCard("DATAMIN", "100"), test::fixedCard("DATAMAX", "3100")});
    w.shown().file = file;
    w.imageWindow()->show();
    item(w, "ColourBar1")->setChecked(true);
    auto* bar = w.findChild<ColourBarWindow*>("ColourBar");
    QVERIFY(bar && bar->isVisible());
    struct Case {
      const char* name;
      std::function<void()> choose;
    } cases[] = {
        {"standard rule", [] {}},
        {"typed, square root, inverted",
         [&] {
           dialogs.textAnswers = {QString("300,1900")};
           item(w, "ScaleTypedLimits")->trigger();
           item(w, "ScaleStretch2")->trigger();
           item(w, "ScaleInvert")->trigger();
         }},
        {"min/max, log",
         [&] {
           item(w, "ScaleLimits1")->trigger();
           item(w, "ScaleStretch1")->trigger();
         }},
    };
    for (const Case& c : cases) {
      c.choose();
      showFitsImage(file, w.shown(), *w.imageWindow(), w.controls(), false);
      const Raster& picture = w.imageWindow()->picture();
      const PhysicalScaling physical{0.5, 100.0, std::nullopt};
      QCOMPARE(bar->labels().size(), std::size_t(5));
      for (const ColourBarLabel& label : bar->labels()) {
        // Four significant digits of the value at its level.
        const double value =
            physicalAtLevel(w.shown().fits, w.shown().scale, physical, label.level);
        QVERIFY2(
            std::abs(std::stod(label.text) - value) <= 5e-4 * std::abs(value),
            qPrintable(QString("%1: %2 at %3").arg(c.name).arg(label.text.c_str()).arg(value)));
      }
      for (int level = 0; level < 256; level += 15) {
        const double value = physicalAtLevel(w.shown().fits, w.shown().scale, physical, level);
        if (value < 100 || value > 2147.5) continue;  // beyond the ramp
        // The samples on either side of the value bracket its level (one
        // sample step spans several levels where a stretch is steep).
        const int i = std::min(4094, static_cast<int>(std::floor((value - 100) / 0.5)));
        const int a = picture.redAt(i % 64, 63 - i / 64);
        const int b = picture.redAt((i + 1) % 64, 63 - (i + 1) / 64);
        QVERIFY2(std::min(a, b) - 1 <= level && level <= std::max(a, b) + 1,
                 qPrintable(QString("%1: level %2 stands for %3, whose samples show %4..%5")
                                .arg(c.name)
                                .arg(level)
                                .arg(value)
                                .arg(a)
                                .arg(b)));
      }
    }
  }
};

VV_GUI_TEST_MAIN(ScaleMenuTest)
#include "scale_menu_test.moc"
