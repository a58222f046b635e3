// Start-up of the main window: the settings file, the command line, batch
// mode, the single-file start and "Save settings", each in a folder of its own
// with the real libgetdss.so.
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include "plate_writer.h"
#include "support/fake_dialogs.h"
#include "support/fits_bytes.h"
#include "ui/app_state.h"
#include "ui/dialog_provider.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"
#include "ui/startup.h"

namespace vv {
namespace {

using RecordingDialogs = vv::test::FakeDialogs;

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray cfg(const QList<QByteArray>& lines) {
  QByteArray b;
  for (const QByteArray& l : lines) b += l + "\r\n";
  return b;
}

// An 8-bit FITS image of 4 x 3 pixels.
QByteArray smallFits() {
  std::vector<double> samples;
  for (int i = 0; i < 12; ++i) samples.push_back(i * 20);
  return QByteArray::fromStdString(vv::test::imageFile(8, 4, 3, samples));
}

// A plate part of 1200 x 1200 pixels centred on ra, dec in folder.
void writePlate(const QString& folder, int raH, int raM, int decD, int decM) {
  survey::PlateHeader h;
  h.raH = raH;
  h.raM = raM;
  h.decD = decD;
  h.decM = decM;
  const getdss::Sky target{(raH + raM / 60.0) * std::numbers::pi / 12,
                           (decD + decM / 60.0) * std::numbers::pi / 180};
  const auto onScan = getdss::skyToPixel(survey::plateModel(h), target);
  QVERIFY(onScan.has_value());
  const long side = 1200;
  h.cnpix1 = static_cast<int>(std::lround(onScan->x)) - side / 2;
  h.cnpix2 = static_cast<int>(std::lround(onScan->y)) - side / 2;
  std::vector<std::uint16_t> samples(side * side);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 1000 + i % 997;
  std::string error;
  QDir().mkpath(folder);
  QVERIFY2(survey::writePlate((folder + "/plate.fits").toStdString(), h, side, side, samples,
                              survey::Compression::None, error),
           error.c_str());
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString previous_;
  std::unique_ptr<AppState> state_;
  RecordingDialogs dialogs_;

  QString path(const QString& name) const { return dir_->filePath(name); }
  std::unique_ptr<Tmainwindow> start(const QStringList& arguments) {
    state_ = std::make_unique<AppState>();
    state_->extractionLibraryPath = VESKAVUE_TEST_GETDSS;
    for (const QString& a : arguments) state_->arguments.push_back(a.toStdString());
    return std::make_unique<Tmainwindow>(*state_, dialogs_);
  }
  // A settings file whose data location is folder (line 8).
  void writeSettingsWithData(const QString& folder, const QByteArray& subsampleIndex = "0") {
    writeFile(path("VESKAVUE.CFG"),
              cfg({"5.0",           "02: 32",    "+89: 16", "20",   "20",   subsampleIndex, "",
                   folder.toUtf8(), "real1.fit", "3",       "100",  "100",  "30",           "30",
                   "true",          "true",      "true",    "true", "true", "true"}));
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    previous_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    qputenv("XDG_CACHE_HOME", path("cache").toUtf8());  // the plate index's cache
    dialogs_.messages.clear();
  }
  void cleanup() {
    QDir::setCurrent(previous_);
    dir_.reset();
  }

  void noSettingsFileSelectsTheDefaults() {
    auto w = start({});
    QCOMPARE(widgetsOf(*w).combobox1->currentText(), QStringLiteral("4"));
    QCOMPARE(widgetsOf(*w).source_selection->currentText(), QStringLiteral("Realsky N+S"));
    QCOMPARE(widgetsOf(*w).Edit1->text(), QStringLiteral("02: 32"));
    QCOMPARE(widgetsOf(*w).Edit8->text(), QStringLiteral("real1.fit"));
    QVERIFY(widgetsOf(*w).north_arrow->isChecked());
    QCOMPARE(dialogs_.messages.size(), std::size_t{0});
    QCOMPARE(QString::fromStdString(state_->startDirectory), dir_->path() + "/");
    QVERIFY(!startupOutcome(*w).exitStatus);
  }

  void eighteenLineFileKeepsTheLastTwoBoxes() {
    writeFile(path("VESKAVUE.CFG"),
              cfg({"5.0", "12:30", "+41:16", "30", "40", "5", "hicomp", "/srv/dss", "m31.fit", "1",
                   "210", "160", "333", "244", "false", "false", "false", "false"}));
    auto w = start({});
    QCOMPARE(widgetsOf(*w).Edit1->text(), QStringLiteral("12:30"));
    QCOMPARE(widgetsOf(*w).Edit2->text(), QStringLiteral("+41:16"));
    QCOMPARE(widgetsOf(*w).Edit3->text(), QStringLiteral("30"));
    QCOMPARE(widgetsOf(*w).Edit4->text(), QStringLiteral("40"));
    QCOMPARE(widgetsOf(*w).combobox1->currentText(), QStringLiteral("20"));
    QCOMPARE(widgetsOf(*w).Edit6->text(), QStringLiteral("hicomp"));
    QCOMPARE(widgetsOf(*w).Edit7->text(), QStringLiteral("/srv/dss"));
    QCOMPARE(widgetsOf(*w).Edit8->text(), QStringLiteral("m31.fit"));
    QCOMPARE(widgetsOf(*w).source_selection->currentText(), QStringLiteral("RealSky S"));
    QCOMPARE(w->pos(), QPoint(210, 160));
    QCOMPARE(w->imageWindow()->pos(), QPoint(333, 244));
    QVERIFY(!widgetsOf(*w).north_arrow->isChecked());
    QVERIFY(!widgetsOf(*w).showpicture->isChecked());
    QVERIFY(!widgetsOf(*w).dsspolynom->isChecked());
    QVERIFY(!widgetsOf(*w).prompt_CD->isChecked());
    QVERIFY(widgetsOf(*w).auto_adjust->isChecked());
    QVERIFY(widgetsOf(*w).use_datamin->isChecked());
    QCOMPARE(dialogs_.messages.size(), std::size_t{0});
  }

  void onlyExactTrueTicks_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("True") << QByteArray("True") << false;
    QTest::newRow("true with a blank") << QByteArray("true ") << false;
    QTest::newRow("false") << QByteArray("false") << false;
  }
  void onlyExactTrueTicks() {
    QFETCH(QByteArray, line);
    QFETCH(bool, ticked);
    writeFile(path("VESKAVUE.CFG"),
              cfg({"5.0", "02: 32", "+89: 16", "20", "20", "0", "", "/", "real1.fit", "3", "0", "0",
                   "30", "30", line, "true", "true", "true"}));
    auto w = start({});
    QCOMPARE(widgetsOf(*w).north_arrow->isChecked(), ticked);
    QVERIFY(widgetsOf(*w).showpicture->isChecked());
  }

  void saveThenReadRestoresEverything() {
    {
      auto w = start({});
      widgetsOf(*w).Edit1->setText(" 5: 10.5");
      widgetsOf(*w).Edit2->setText("-12: 30");
      widgetsOf(*w).Edit3->setText("12.5");
      widgetsOf(*w).Edit4->setText("7");
      widgetsOf(*w).combobox1->setCurrentIndex(9);
      widgetsOf(*w).Edit6->setText("  supplement dir ");
      widgetsOf(*w).Edit7->setText("/data/plates/");
      widgetsOf(*w).Edit8->setText("out.fit");
      widgetsOf(*w).source_selection->setCurrentIndex(0);
      w->move(123, 87);
      w->imageWindow()->move(444, 321);
      widgetsOf(*w).north_arrow->setChecked(false);
      widgetsOf(*w).showpicture->setChecked(true);
      widgetsOf(*w).dsspolynom->setChecked(false);
      widgetsOf(*w).prompt_CD->setChecked(true);
      widgetsOf(*w).auto_adjust->setChecked(false);
      widgetsOf(*w).use_datamin->setChecked(false);
      w->Savesetting1Click();
      QCOMPARE(dialogs_.messages.size(), std::size_t{0});
    }
    QCOMPARE(
        readFile(path("VESKAVUE.CFG")),
        cfg({"5.0",           " 5: 10.5", "-12: 30", "12.5", "7",     "9",    "  supplement dir ",
             "/data/plates/", "out.fit",  "0",       "123",  "87",    "444",  "321",
             "false",         "true",     "false",   "true", "false", "false"}));
    auto w = start({});
    QCOMPARE(widgetsOf(*w).Edit1->text(), QStringLiteral(" 5: 10.5"));
    QCOMPARE(widgetsOf(*w).Edit2->text(), QStringLiteral("-12: 30"));
    QCOMPARE(widgetsOf(*w).Edit3->text(), QStringLiteral("12.5"));
    QCOMPARE(widgetsOf(*w).Edit4->text(), QStringLiteral("7"));
    QCOMPARE(widgetsOf(*w).combobox1->currentText(), QStringLiteral("250"));
    QCOMPARE(widgetsOf(*w).Edit6->text(), QStringLiteral("  supplement dir "));
    QCOMPARE(widgetsOf(*w).Edit7->text(), QStringLiteral("/data/plates/"));
    QCOMPARE(widgetsOf(*w).Edit8->text(), QStringLiteral("out.fit"));
    QCOMPARE(widgetsOf(*w).source_selection->currentText(), QStringLiteral("RealSky N"));
    QCOMPARE(w->pos(), QPoint(123, 87));
    QCOMPARE(w->imageWindow()->pos(), QPoint(444, 321));
    QVERIFY(!widgetsOf(*w).north_arrow->isChecked());
    QVERIFY(widgetsOf(*w).showpicture->isChecked());
    QVERIFY(!widgetsOf(*w).dsspolynom->isChecked());
    QVERIFY(widgetsOf(*w).prompt_CD->isChecked());
    QVERIFY(!widgetsOf(*w).auto_adjust->isChecked());
    QVERIFY(!widgetsOf(*w).use_datamin->isChecked());
  }

  void failedSaveNamesTheFileAndKeepsIt() {
    const QByteArray old = cfg({"4.0", "old"});
    writeFile(path("VESKAVUE.CFG"), old);
    ::chmod(path("VESKAVUE.CFG").toLocal8Bit().constData(), 0444);
    auto w = start({});
    w->Savesetting1Click();
    QCOMPARE(dialogs_.texts(),
             QStringList{"Cannot create file \"VESKAVUE.CFG\". Permission denied."});
    QCOMPARE(readFile(path("VESKAVUE.CFG")), old);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"VESKAVUE.CFG"});
  }

  // A bad file shows its message; the rest of start-up still runs: the start
  // folder, the command line, the library.
  void badSettingsFileStillCompletesStartUp_data() {
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("edit8");
    const QList<QByteArray> good = {"5.0",  "1:00",     "+2:00", "30", "30",  "1",  "",
                                    "/srv", "kept.fit", "1",     "50", "x60", "30", "30"};
    QTest::newRow("bad integer") << good << "'x60' is not a valid integer value."
                                 << "kept.fit";
    QTest::newRow("short file") << good.mid(0, 8) << "List index out of bounds (8)"
                                << "real1.fit";
  }
  void badSettingsFileStillCompletesStartUp() {
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QString, message);
    QFETCH(QString, edit8);
    writeFile(path("VESKAVUE.CFG"), cfg(lines));
    auto w = start({"3:00", "+4:00"});
    QCOMPARE(dialogs_.texts(), QStringList{message});
    QCOMPARE(widgetsOf(*w).Edit3->text(), QStringLiteral("30"));  // applied before the bad line
    QCOMPARE(widgetsOf(*w).Edit8->text(), edit8);
    QCOMPARE(widgetsOf(*w).Edit1->text(), QStringLiteral("3:00"));  // the command line still ran
    QCOMPARE(widgetsOf(*w).Edit2->text(), QStringLiteral("+4:00"));
    QCOMPARE(QString::fromStdString(state_->startDirectory), dir_->path() + "/");
    QVERIFY(w->extractionLibraryLoaded());
    QVERIFY(!startupOutcome(*w).exitStatus);
  }

  void twoArgumentsFillThePositionWithoutRequest() {
    auto w = start({"12:30", "+41:16"});
    QCOMPARE(widgetsOf(*w).Edit1->text(), QStringLiteral("12:30"));
    QCOMPARE(widgetsOf(*w).Edit2->text(), QStringLiteral("+41:16"));
    QCOMPARE(widgetsOf(*w).Edit8->text(), QStringLiteral("real1.fit"));
    QVERIFY(!(w->windowState() & Qt::WindowMinimized));
    const StartupOutcome outcome = startupOutcome(*w);
    QVERIFY(!outcome.exitStatus);
    QVERIFY(!outcome.batchStopped);
    QVERIFY(!QFile::exists(path("real1.fit")));
    QVERIFY(widgetsOf(*w).error_get_it->text().trimmed().isEmpty());
  }

  void batchWritesBothFilesAndEnds() {
    writePlate(path("sky"), 12, 30, 41, 16);
    writeSettingsWithData(path("sky"));
    auto w = start({"12:30", "+41:16", "m31.fit8", "30", "30", "2"});
    QCOMPARE(widgetsOf(*w).Edit8->text(), QStringLiteral("m31.fit"));
    QCOMPARE(widgetsOf(*w).combobox1->currentText(), QStringLiteral("2"));
    QCOMPARE(widgetsOf(*w).Edit3->text(), QStringLiteral("30"));
    QVERIFY(state_->eightBitFlag);
    QVERIFY(w->windowState() & Qt::WindowMinimized);
    QCOMPARE(dialogs_.texts(), QStringList{});
    QCOMPARE(startupOutcome(*w).exitStatus, std::optional<int>(0));
    QCOMPARE(QString::fromStdString(w->shown().file), path("m31.fit"));
    const QByteArray fits = readFile(path("m31.fit"));
    const QByteArray fits8 = readFile(path("m31.fit8"));
    QVERIFY(fits.startsWith("SIMPLE  ="));
    QVERIFY(fits.contains("BITPIX  =                   16"));
    QVERIFY(fits8.contains("BITPIX  =                    8"));
    QVERIFY(!w->imageWindow()->isVisible());
  }

  void batchEndsWithTheLibrarysErrorNumber() {
    QDir().mkpath(path("empty"));
    writeSettingsWithData(path("empty"));
    auto w = start({"12:30", "+41:16", "image8"});
    QCOMPARE(widgetsOf(*w).Edit8->text(), QStringLiteral("image"));
    QVERIFY(state_->eightBitFlag);
    QCOMPARE(startupOutcome(*w).exitStatus, std::optional<int>(3));  // no plate there
    QCOMPARE(widgetsOf(*w).error_get_it->text(), QStringLiteral("Error: 3"));
    QVERIFY(!QFile::exists(path("image")));
    QVERIFY(!QFile::exists(path("image8")));
  }

  void argumentSixOutsideTheListKeepsTheSettingsFilesChoice() {
    QDir().mkpath(path("empty"));
    writeSettingsWithData(path("empty"), "5");
    auto w = start({"12:30", "+41:16", "f.fit", "10", "11", "3"});
    QCOMPARE(widgetsOf(*w).combobox1->currentText(), QStringLiteral("20"));
    QCOMPARE(widgetsOf(*w).Edit3->text(), QStringLiteral("10"));
    QCOMPARE(widgetsOf(*w).Edit4->text(), QStringLiteral("11"));
    QVERIFY(!state_->eightBitFlag);
  }

  void batchParseErrorShowsItsBoxAndStaysOpen() {
    writePlate(path("sky"), 12, 30, 41, 16);
    writeSettingsWithData(path("sky"));
    auto w = start({"12:3x", "+41:16", "m31.fit8"});
    QCOMPARE(dialogs_.texts(), QStringList{"3x contains illegal character(s)!"});
    const StartupOutcome outcome = startupOutcome(*w);
    QVERIFY(!outcome.exitStatus);
    QVERIFY(outcome.batchStopped);
    QVERIFY(w->windowState() & Qt::WindowMinimized);
    QVERIFY(!QFile::exists(path("m31.fit")));
    QVERIFY(!QFile::exists(path("m31.fit8")));
  }

  void missingLibraryEndsTheProgram() {
    writePlate(path("sky"), 12, 30, 41, 16);
    writeSettingsWithData(path("sky"));
    state_ = std::make_unique<AppState>();
    state_->extractionLibraryPath = path("nowhere/libgetdss.so").toStdString();
    state_->arguments = {"12:30", "+41:16", "m31.fit"};
    Tmainwindow w(*state_, dialogs_);
    QCOMPARE(dialogs_.messages.size(), std::size_t{1});
    QVERIFY2(dialogs_.messages[0].text.startsWith("libgetdss.so not loaded ! Error: "),
             qPrintable(dialogs_.messages[0].text));
    QVERIFY(dialogs_.messages[0].text.contains("nowhere/libgetdss.so"));
    QCOMPARE(startupOutcome(w).exitStatus, std::optional<int>(1));
    QVERIFY(!QFile::exists(path("m31.fit")));
  }

  void oneArgumentOpensThatFileAtShow() {
    writeFile(path("single.fit"), smallFits());
    auto w = start({path("single.fit")});
    QVERIFY(!w->imageWindow()->isVisible());
    w->show();
    QVERIFY(w->imageWindow()->isVisible());
    QCOMPARE(QString::fromStdString(w->shown().file), path("single.fit"));
    QVERIFY2(w->imageWindow()->windowTitle().startsWith("single.fit"),
             qPrintable(w->imageWindow()->windowTitle()));
    QCOMPARE(w->imageWindow()->Image1->size(), QSize(4, 3));
    QCOMPARE(dialogs_.messages.size(), std::size_t{0});
  }

  // Files as a desktop's "Open with" names them (Exec=veskavue %F): each
  // opened, the first left shown, all of them in the recent files in the
  // order given.
  void filesFromTheDesktopAreAllOpened() {
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    const QStringList files = {path("first.fit"), path("second.fit"), path("third.fit")};
    for (const QString& f : files) writeFile(f, smallFits());
    state_ = std::make_unique<AppState>();
    state_->extractionLibraryPath = VESKAVUE_TEST_GETDSS;
    state_->arguments = {files[0].toStdString()};
    state_->moreFiles = {files[1].toStdString(), files[2].toStdString()};
    auto w = std::make_unique<Tmainwindow>(*state_, dialogs_);
    w->show();
    QVERIFY(w->imageWindow()->isVisible());
    QCOMPARE(QString::fromStdString(w->shown().file), files[0]);
    QVERIFY2(w->imageWindow()->windowTitle().startsWith("first.fit"),
             qPrintable(w->imageWindow()->windowTitle()));
    QStringList recent;
    for (const QAction* a : widgetsOf(*w).RecentFiles1->actions())
      if (a->isVisible()) recent << a->text();
    QCOMPARE(recent, (QStringList{"&1 " + files[0], "&2 " + files[1], "&3 " + files[2]}));
    QCOMPARE(dialogs_.messages.size(), std::size_t{0});
    qunsetenv("XDG_CONFIG_HOME");
  }
};

}  // namespace vv

QTEST_MAIN(vv::StartupTest)
#include "startup_test.moc"
