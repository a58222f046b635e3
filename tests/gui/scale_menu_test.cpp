// The Scale menu: its items, the picture it gives the images the standard
// rule shows flat, and its memory in veskavue.conf.
#include <QMenu>
#include <QCheckBox>
#include <QMenuBar>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "gui_test_support.h"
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
    QCOMPARE(items, (QStringList{"&Header range (standard) *", "&Min/max", "&zscale", "99.&5 %",
                                 "99.&9 %", "-", "&Linear *", "L&og", "S&quare root", "&Asinh", "-",
                                 "&Invert (black stars on white)", "&NaN colour"}));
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
};

VV_GUI_TEST_MAIN(ScaleMenuTest)
#include "scale_menu_test.moc"
