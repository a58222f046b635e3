// "Compare epochs…": one field asked of two online surveys through the real
// libgetdss.so, each survey a stand-in service on the loopback
// (survey_server.py) that answers with a field of its own epoch. Both open as
// the two frames of the picture window, the second on the first one's grid,
// each tab titled with its DATE-OBS; a survey that cannot be reached gives an
// error box naming it and opens nothing.
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include "gui_test_support.h"
#include "fits/physical_image.h"
#include "survey_server.h"
#include "unit/dss_cutout.h"
#include "ui/frame_panel.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

using namespace vv;
using namespace vv::testing;

namespace {

// A 16-bit cut-out of plate XE198 with its DSS plate solution (the test
// cut-out of tests/unit/dss_cutout.h), size x size pixels from the same
// corner, dated dateObs.
struct Epoch {
  const char* name;
  int size;
  const char* dateObs;
};

const Epoch kFirst{"first.fit", 352, "1954-03-01"};
const Epoch kSecond{"second.fit", 300, "1993-11-20"};

void replaceCard(std::string& header, const std::string& from, const std::string& to) {
  const std::size_t at = header.find(from);
  if (at == std::string::npos || at % 80 != 0) throw std::runtime_error("no card " + from);
  header.replace(at, 80, vv::test::card(to));
}

}  // namespace

class CompareEpochsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<getdss_test::SurveyServer> first_, second_;
  std::string path(const char* name) const { return (dir_.path() + '/' + name).toStdString(); }

  void write(const Epoch& e) {
    std::string bytes = vv::test::dssCutOutHeader(VV_TEST_DATA "/poss1-xe198-plate-solution.hdr");
    const std::string size = std::to_string(e.size);
    const std::string pad(20 - size.size(), ' ');
    replaceCard(bytes, "NAXIS1  =", "NAXIS1  = " + pad + size);
    replaceCard(bytes, "NAXIS2  =", "NAXIS2  = " + pad + size);
    replaceCard(bytes, "DATE-OBS=", std::string("DATE-OBS= '") + e.dateObs + "'");
    std::string data;
    for (int r = 0; r < e.size; ++r)
      for (int c = 0; c < e.size; ++c) {
        const int v = 1000 + (c * 7 + r * 3) % 500;
        data += static_cast<char>(v >> 8);
        data += static_cast<char>(v & 0xff);
      }
    std::ofstream(path(e.name), std::ios::binary) << bytes << vv::test::padToBlock(data, '\0');
  }

  struct Setup {
    AppState state;
    FakeDialogs dialogs;
    std::unique_ptr<Tmainwindow> main;
  };

  void open(Setup& s) {
    s.state.extractionLibraryPath = VV_GETDSS_LIBRARY;
    s.main = std::make_unique<Tmainwindow>(s.state, s.dialogs);
    QVERIFY2(s.main->extractionLibraryLoaded(), VV_GETDSS_LIBRARY);
    MainWindowWidgets& ui = widgetsOf(*s.main);
    ui.north_arrow->setChecked(false);
    ui.dsspolynom->setChecked(false);
    ui.Edit1->setText("03: 19.8");
    ui.Edit2->setText("+41: 30.7");
    ui.Edit3->setText("8");
    ui.Edit4->setText("8");
    ui.Edit8->setText(QString::fromStdString(path("field.fit")));
    s.main->show();
  }

  // "Compare epochs…" from the View menu with surveys a and b chosen.
  static void compareFromMenu(Setup& s, const QString& a, const QString& b) {
    auto* item = s.main->menuBar()->findChild<QAction*>("CompareEpochs1");
    QVERIFY(item);
    bool answered = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      for (const auto& [box, survey] : {std::pair{"epochA", a}, std::pair{"epochB", b}}) {
        auto* combo = dialog->findChild<QComboBox*>(box);
        if (combo) combo->setCurrentIndex(combo->findData(survey));
      }
      answered = true;
      dialog->accept();
    });
    item->trigger();
    QVERIFY(answered);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    write(kFirst);
    write(kSecond);
    first_ = std::make_unique<getdss_test::SurveyServer>(path(kFirst.name));
    second_ = std::make_unique<getdss_test::SurveyServer>(path(kSecond.name));
    std::filesystem::create_directories(path("config/veskavue"));
    std::ofstream(path("config/veskavue/surveys.conf"))
        << "[epoch-a]\ntitle = First epoch\nurl = " << first_->base() << "/good\n"
        << "[epoch-b]\ntitle = Second epoch\nurl = " << second_->base() << "/good\n"
        << "[gone]\ntitle = Gone\nurl = http://127.0.0.1:" << getdss_test::closedPort()
        << "/good\n";
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(path("config")));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(path("cache")));
  }

  void twoSurveysOpenAsMatchedFramesTitledWithTheirDates() {
    Setup s;
    open(s);
    compareFromMenu(s, "epoch-a", "epoch-b");
    QCOMPARE(s.dialogs.firstText(), QString());
    TRealsky* window = s.main->imageWindow();
    QVERIFY(window->isVisible());
    QCOMPARE(window->document().file, path("field-epoch-a.fits"));
    QVERIFY(std::filesystem::exists(path("field-epoch-b.fits")));
    const FramePanel& frames = *window->frames();
    QCOMPARE(frames.count(), 2);
    QCOMPARE(frames.tabBar()->tabText(0), QString("field-epoch-a.fits  1954-03-01"));
    QCOMPARE(frames.tabBar()->tabText(1), QString("field-epoch-b.fits  1993-11-20"));
    // The second epoch, cut from a plate of another size, lies on the first
    // one's grid.
    const auto a = readPhysicalImage(path("field-epoch-a.fits"), nullptr);
    const auto b = readPhysicalImage(path("field-epoch-b.fits"), nullptr);
    QVERIFY(a && b);
    QVERIFY2(a->width != b->width || a->height != b->height,
             qPrintable(QString("both %1 x %2").arg(a->width).arg(a->height)));
    const PhysicalImage* base = frames.frames().base();
    QVERIFY(base);
    QCOMPARE(base->width, a->width);
    QCOMPARE(base->height, a->height);
    const MatchedFrame& matched = frames.frames().frame(1);
    QCOMPARE(matched.file, path("field-epoch-b.fits"));
    QCOMPARE(matched.values.size(), a->values.size());
    QCOMPARE(matched.picture.width(), window->picture().width());
    QCOMPARE(matched.picture.height(), window->picture().height());

    // Asked again, the window shows these two frames alone.
    compareFromMenu(s, "epoch-b", "epoch-a");
    QCOMPARE(s.main->imageWindow()->frames()->count(), 2);
    QCOMPARE(s.main->imageWindow()->frames()->tabBar()->tabText(0),
             QString("field-epoch-b.fits  1993-11-20"));
  }

  void anUnreachableSurveyIsNamedAndOpensNothing() {
    Setup s;
    open(s);
    compareFromMenu(s, "epoch-a", "gone");
    QCOMPARE(s.dialogs.messages.size(), std::size_t{1});
    const QString text = s.dialogs.messages[0].text;
    QVERIFY2(text.startsWith("Cannot fetch the field from Gone (gone): Error: 7"),
             qPrintable(text));
    TRealsky* window = s.main->imageWindow();
    QVERIFY(!window->isVisible());
    QVERIFY(window->document().file.empty());
    QCOMPARE(window->frames()->count(), 1);
  }
};

VV_GUI_TEST_MAIN(CompareEpochsTest)
#include "compare_epochs_test.moc"
