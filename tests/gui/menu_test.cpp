// The main menu: its tree, the single-file commands with their dialogs, the
// information boxes, the header box and "&Exit". The batch conversions and
// dropping files have tests of their own.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>

#include "menu_fixtures.h"
#include "fits/convert8.h"
#include "fits/file_name.h"
#include "ui/image_window.h"
#include "viewer/info_texts.h"

using menutest::FakeDialogs;
using menutest::Harness;
using menutest::writeFits;

namespace {

// Each shown item of a menu as "name|caption|shortcut|enabled"; separators
// as "name|-"; a submenu's items follow it, indented.
void describeMenu(const QMenu* menu, const QString& indent, QStringList& out) {
  for (const QAction* a : menu->actions()) {
    if (!a->isVisible()) continue;
    if (a->isSeparator()) {
      out << indent + a->objectName() + "|-";
      continue;
    }
    out << indent + QStringList{a->objectName(), a->text(), a->shortcut().toString(),
                                a->isEnabled() ? "on" : "off"}
                        .join('|');
    if (a->menu()) describeMenu(a->menu(), indent + "  ", out);
  }
}

const QString kSixteen = QStringLiteral("m16.fit");

}  // namespace

class MenuTest : public QObject {
  Q_OBJECT

 private slots:
  void menuTreeAtStart();
  void loadFitsFile_data();
  void loadFitsFile();
  void loadFitsFileCancelled();
  void loadCompressedAndExtensionFiles();
  void dialogsKeepTheirFolder();
  void realOpenDialogMatchesBothCases_data();
  void realOpenDialogMatchesBothCases();
  void saveAsBmp_data();
  void saveAsBmp();
  void saveAsBmpCancelled();
  void saveAsBmpFailureShowsTheErrorBox();
  void saveAsBmpOntoTheShownFileIsRefused_data();
  void saveAsBmpOntoTheShownFileIsRefused();
  void saveAsEightBit_data();
  void saveAsEightBit();
  void saveAsEightBitConfirmingTheSourceAsksAgain_data();
  void saveAsEightBitConfirmingTheSourceAsksAgain();
  void saveAsEightBitOfAnEightBitFileWarns();
  void informationBoxes_data();
  void informationBoxes();
  void headerBox();
  void exitAsksNothing();
};

void MenuTest::menuTreeAtStart() {
  // An empty config folder: View > Instrument field lists the built-in
  // instruments only, whatever the user's instruments.conf holds.
  QTemporaryDir config;
  const QByteArray userConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  Harness h;
  if (userConfig.isEmpty())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", userConfig);
  QStringList tree;
  for (const QAction* top : h.w().menuBar()->actions()) {
    // An addition beside the layout's menus, tested in scale_menu_test.
    if (top->objectName() == QLatin1String("Scale")) continue;
    tree << top->objectName() + "|" + top->text();
    describeMenu(top->menu(), "  ", tree);
  }
  const QStringList expected = {
      "File1|&File",
      "  LoadFITSfile1|&Load FITS file|Ctrl+L|on",
      "  RecentFiles1|Recent &files||off",
      "  SaveasBMP1|Save as &BMP|Ctrl+B|off",
      "  Extratool1|Extra tools:||on",
      "    Saveas8bitFITS1|Save as 8 bit FITS|Ctrl+W|off",
      "    Saveas8bitFITSfileadjusted|Save as 8 bit FITS file using current brightness and "
      "background settings.|Ctrl+F|off",
      "    N4|-",
      "    Convertallfiles8bitFITS1|Convert selected FITS files to 8 bit FITS. Using settings||on",
      "    ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1|Convert selected "
      "FITS files to 8 bit FITS. Using datamin, datamax  from FITS header||on",
      "    ConvertallFITStoBMP1|Convert selected FITS files to BMP using current brightness and "
      "background settings.||on",
      "  FindObject1|&Find object\u2026|Ctrl+G|on",
      "  N6|-",
      "  OpenRegions1|Open re&gions\u2026||on",
      "  SaveRegions1|Save regio&ns\u2026||on",
      "  OpenCatalogue1|Open &catalogue\u2026||on",
      "  CatalogueLimit1|Catalogue &magnitude limit\u2026||on",
      "  CatalogueLabels1|Catalogue label col&umn\u2026||on",
      "  ConeSearch1|C&one search\u2026||on",
      "  RegionEdit1|Region &edit mode||on",
      "    EditOff1|&Off|Ctrl+Shift+E|on",
      "    EditCircles1|Draw &circles|Ctrl+E|on",
      "    EditBoxes1|Draw &boxes||on",
      "    EditPoints1|Draw &points||on",
      "  N1|-",
      "  Savesetting1|S&ave settings|Ctrl+S|on",
      "  Exit1|&Exit|Ctrl+X|on",
      "View1|&View",
      "  Grid1|Coordinate &grid||on",
      "  Compass1|&Compass and scale bar||on",
      "  TargetMarker1|&Target marker||on",
      "  InstrumentField1|Instrument &field||off",
      "    |&None||on",
      "    |FORS2 \u2014 VLT FORS2, standard resolution collimator||on",
      "    |MUSE-WFM \u2014 VLT MUSE, wide field mode||on",
      "    |HAWKI \u2014 VLT HAWK-I||on",
      "    |XSHOOTER \u2014 VLT X-shooter, 11\u2033 slit and acquisition field||on",
      "    |EFOSC2 \u2014 NTT EFOSC2||on",
      "  N5|-",
      "  SaveFinderChart1|Save finder &chart\u2026||off",
      "  ZoomItems1|-",
      "  ZoomFit1|&Fit picture to window|F|on",
      "  ZoomOne1|Zoom &1:1|1|on",
      "  KeepZoom1|&Keep zoom for new fields||on",
      "  ToolItems1|-",
      "  StatusBar1|&Status bar||on",
      "  PixelTools1|&Pixel table and magnifier||on",
      "  ColourBar1|Colour &bar||on",
      "  N6|-",
      "  AddFrame1|&Add frame\u2026||off",
      "  CompareEpochs1|Compare &epochs\u2026||on",
      "  FrameInterpolation1|Frame &interpolation||on",
      "    FrameNearest1|&Nearest sample||on",
      "    FrameBilinear1|&Bilinear||on",
      "    FrameFlux1|&Flux-keeping (for binning down)||on",
      "  BlinkFrames1|&Blink frames|B|off",
      "  TileFrames1|T&ile frames||off",
      "  MatchFrameScales1|&Match frame scales||off",
      "  DifferenceFrame1|&Difference frame||off",
      "Help|&Help",
      "  About1|&About VESKAVUE||on",
      "  N2|-",
      "  AboutDSS1|About DSS||on",
      "  AboutDDEcontrol1|About DDE control||on",
      "  Aboutplatesolution1|About plate solution||on",
      "  N3|-",
      "  ShowFITSheader1|Show FITS header||off",
      "  AllHeaderCards1|All header cards\u2026||off",
  };
  QCOMPARE(tree, expected);
}

void MenuTest::loadFitsFile_data() {
  QTest::addColumn<bool>("autoAdjust");
  QTest::addColumn<int>("background");  // positions after the load
  QTest::addColumn<int>("brightness");
  QTest::addColumn<int>("dark");  // the two grey levels of the picture
  QTest::addColumn<int>("light");
  QTest::newRow("plain load keeps the positions") << false << 0 << 0 << 16 << 112;
  QTest::newRow("auto_adjust ranges first") << true << 6 << 56 << 2 << 254;
}

void MenuTest::loadFitsFile() {
  QFETCH(bool, autoAdjust);
  QFETCH(int, background);
  QFETCH(int, brightness);
  QFETCH(int, dark);
  QFETCH(int, light);
  Harness h;
  const QString file = h.path(kSixteen);
  writeFits(file, menutest::twoLevelImage16());
  widgetsOf(h.w()).auto_adjust->setChecked(autoAdjust);
  vv::TRealsky* before = h.w().imageWindow();
  h.dialogs().openAnswers.push_back({file});

  widgetsOf(h.w()).LoadFITSfile1->trigger();

  QCOMPARE(h.dialogs().opens.size(), std::size_t(1));
  QCOMPARE(h.dialogs().opens[0].title, QString("Open"));
  QCOMPARE(h.dialogs().opens[0].filter,
           QString("8, 16, 32 and -32 bit FITS files (*.fit*)|*.FIT*"));
  QVERIFY(!h.dialogs().opens[0].multiple);
  QVERIFY2(h.dialogs().messages.empty(), qPrintable(h.dialogs().firstText()));
  QCOMPARE(QString::fromStdString(h.w().shown().file), file);
  QVERIFY(h.w().imageWindow() != before);  // always a new window
  QVERIFY(h.w().imageWindow()->isVisible());
  QVERIFY(widgetsOf(h.w()).SaveasBMP1->isEnabled());
  QVERIFY(widgetsOf(h.w()).ShowFITSheader1->isEnabled());
  QVERIFY(widgetsOf(h.w()).Saveas8bitFITS1->isEnabled());  // a 16-bit file
  QVERIFY(widgetsOf(h.w()).Saveas8bitFITSfileadjusted->isEnabled());
  QCOMPARE(widgetsOf(h.w()).background->value(), background);
  QCOMPARE(widgetsOf(h.w()).brightness->value(), brightness);
  const vv::Raster& picture = h.w().imageWindow()->picture();
  QCOMPARE(picture.width(), 10);
  QCOMPARE(picture.height(), 10);
  // The first rows of the file (the dark half) are the bottom of the picture.
  QCOMPARE(int(picture.row(9)[9]), dark);
  QCOMPARE(int(picture.row(0)[0]), light);
}

// Files in fpack's tile compression, gzip and an image extension open through "Load FITS file"
// and show pixel for pixel what the plain file shows, under the user's name.
void MenuTest::loadCompressedAndExtensionFiles() {
  Harness h;
  menutest::FitsFixture image;
  image.width = 37;
  image.height = 23;
  for (int i = 0; i < image.width * image.height; ++i)
    image.samples.push_back((i * 7919) % 40000 - 5000);
  const QString plain = h.path("plain.fits");
  writeFits(plain, image);
  const std::string folder = h.path("").toStdString();
  const struct {
    const char* name;
    std::string command;
  } files[] = {
      {"rice.fits.fz", "fpack -r -O rice.fits.fz plain.fits"},
      {"hcompress.fits.fz", "fpack -h -O hcompress.fits.fz plain.fits"},
      {"plain.fits.gz", "gzip -k plain.fits"},
      {"extension.fits", "true"},
  };
  for (const auto& f : files)
    QVERIFY2(std::system(("cd '" + folder + "' && " + f.command).c_str()) == 0, f.name);
  // The same image in an extension behind an empty primary HDU.
  const QByteArray bytes = menutest::readAll(plain);
  std::string primary, extension;
  for (const char* c : {"SIMPLE  =                    T", "BITPIX  =                    8",
                        "NAXIS   =                    0", "EXTEND  =                    T", "END"})
    primary += QByteArray(c).leftJustified(80, ' ').toStdString();
  for (const char* c :
       {"XTENSION= 'IMAGE   '", "BITPIX  =                   16", "NAXIS   =                    2",
        "NAXIS1  =                   37", "NAXIS2  =                   23",
        "PCOUNT  =                    0", "GCOUNT  =                    1", "END"})
    extension += QByteArray(c).leftJustified(80, ' ').toStdString();
  primary.resize(2880, ' ');
  extension.resize(2880, ' ');
  QFile ext(h.path("extension.fits"));
  QVERIFY(ext.open(QIODevice::WriteOnly));
  ext.write(QByteArray::fromStdString(primary + extension) + bytes.mid(2880));
  ext.close();

  h.dialogs().openAnswers.push_back({plain});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  const vv::Raster& first = h.w().imageWindow()->picture();
  QCOMPARE(first.width(), 37);
  QCOMPARE(first.height(), 23);
  std::vector<std::uint8_t> shown;
  for (int y = 0; y < first.height(); ++y)
    shown.insert(shown.end(), first.row(y), first.row(y) + first.width());
  for (const auto& f : files) {
    const QString file = h.path(f.name);
    h.dialogs().openAnswers.push_back({file});
    widgetsOf(h.w()).LoadFITSfile1->trigger();
    QVERIFY2(h.dialogs().messages.empty(), f.name);
    QCOMPARE(QString::fromStdString(h.w().shown().file), file);
    QVERIFY2(h.w().imageWindow()->windowTitle().startsWith(f.name),
             qPrintable(h.w().imageWindow()->windowTitle()));
    const vv::Raster& picture = h.w().imageWindow()->picture();
    QCOMPARE(picture.width(), 37);
    QCOMPARE(picture.height(), 23);
    int wrong = 0;
    for (int y = 0; y < picture.height(); ++y)
      wrong += std::memcmp(picture.row(y), shown.data() + 37 * y, 37) != 0;
    QVERIFY2(wrong == 0, f.name);
  }
}

void MenuTest::loadFitsFileCancelled() {
  Harness h;
  h.w().shown().file = "/before.fit";
  vv::TRealsky* before = h.w().imageWindow();
  widgetsOf(h.w()).LoadFITSfile1->trigger();  // no answer: Cancel
  QCOMPARE(h.dialogs().opens.size(), std::size_t(1));
  QCOMPARE(h.w().shown().file, std::string("/before.fit"));
  QCOMPARE(h.w().imageWindow(), before);
  QVERIFY(!before->isVisible());
  QVERIFY(!widgetsOf(h.w()).SaveasBMP1->isEnabled());
}

// Both dialogs keep the folder of their last use, each its own.
void MenuTest::dialogsKeepTheirFolder() {
  Harness h;
  QVERIFY(QDir(h.path("")).mkpath("a"));
  QVERIFY(QDir(h.path("")).mkpath("b"));
  writeFits(h.path("a/" + kSixteen), menutest::twoLevelImage16());
  h.dialogs().openAnswers.push_back({h.path("a/" + kSixteen)});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  h.dialogs().saveAnswers.push_back(h.path("b/x.bmp"));
  widgetsOf(h.w()).SaveasBMP1->trigger();
  widgetsOf(h.w()).ConvertallFITStoBMP1->trigger();  // cancelled
  widgetsOf(h.w()).SaveasBMP1->trigger();            // cancelled
  QCOMPARE(h.dialogs().opens.size(), std::size_t(2));
  QCOMPARE(h.dialogs().opens[1].folderShown, h.path("a"));
  QCOMPARE(h.dialogs().saves.size(), std::size_t(2));
  QCOMPARE(h.dialogs().saves[1].folderShown, h.path("b"));
  QCOMPARE(h.w().OpenDialog1.fileName, kSixteen);
}

void MenuTest::realOpenDialogMatchesBothCases_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QStringList>("matched");
  const QStringList all = {"B.FIT", "D.FITS", "a.fit", "c.fits", "e.fit8"};
  QTest::newRow("&Load FITS file") << "LoadFITSfile1" << all;
  QTest::newRow("8 bit, using settings")
      << "Convertallfiles8bitFITS1" << QStringList{"B.FIT", "D.FITS", "a.fit", "c.fits"};
  QTest::newRow("8 bit, datamin")
      << "ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1" << all;
  QTest::newRow("BMP") << "ConvertallFITStoBMP1" << all;
}

// The commands' filters in the real (Qt) open dialog take names in either
// case, and the descriptions stay in the filter's text.
void MenuTest::realOpenDialogMatchesBothCases() {
  QFETCH(QString, item);
  QFETCH(QStringList, matched);
  QTemporaryDir dir;
  for (const char* name : {"a.fit", "B.FIT", "c.fits", "D.FITS", "e.fit8", "f.txt"}) {
    QFile f(dir.path() + "/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  // The command's filter, as it asks for it.
  QString filter;
  {
    Harness h;
    h.w().menuBar()->findChild<QAction*>(item)->trigger();
    QCOMPARE(h.dialogs().opens.size(), std::size_t(1));
    filter = h.dialogs().opens[0].filter;
  }
  QStringList shown, filterTexts;
  bool listed = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    filterTexts = dialog->nameFilters();
    auto* model = dialog->findChild<QFileSystemModel*>();
    const QModelIndex folder = model->index(dir.path());
    // The folder is read in a thread; names the filter refuses are not listed.
    listed = QTest::qWaitFor([&] { return model->rowCount(folder) >= matched.size(); }, 5000);
    QTest::qWait(100);  // any further names would come now
    for (int r = 0; r < model->rowCount(folder); ++r) {
      const QModelIndex i = model->index(r, 0, folder);
      if (model->flags(i) & Qt::ItemIsEnabled) shown << model->fileName(i);
    }
    dialog->reject();
  });
  vv::QtDialogProvider dialogs;
  vv::DialogMemory memory{dir.path(), {}};
  QVERIFY(dialogs.openFiles(nullptr, "Open", filter, {}, memory).isEmpty());
  QVERIFY(listed);
  shown.sort();
  QCOMPARE(shown, matched);
  QCOMPARE(filterTexts.size(), 1);
  QVERIFY2(filterTexts[0].startsWith(filter.section('|', 0, 0)), qPrintable(filterTexts[0]));
}

void MenuTest::saveAsBmp_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("magic");
  QTest::newRow("bmp") << "picture.bmp" << QByteArray("BM");
  QTest::newRow("png by its name") << "picture.png" << QByteArray("\x89PNG\r\n\x1a\n");
  QTest::newRow("PNG in capitals") << "picture.PNG" << QByteArray("\x89PNG\r\n\x1a\n");
  QTest::newRow("no extension stays bmp") << "picture" << QByteArray("BM");
}

void MenuTest::saveAsBmp() {
  QFETCH(QString, name);
  QFETCH(QByteArray, magic);
  Harness h;
  const QString file = h.path(kSixteen);
  writeFits(file, menutest::twoLevelImage16());
  h.dialogs().openAnswers.push_back({file});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  h.dialogs().saveAnswers.push_back(h.path(name));

  widgetsOf(h.w()).SaveasBMP1->trigger();

  QCOMPARE(h.dialogs().saves.size(), std::size_t(1));
  QCOMPARE(h.dialogs().saves[0].initialName, h.path("m16.bmp"));
  QCOMPARE(h.dialogs().saves[0].filter, QString("BMP files (*.bmp)|*.bmp"));
  QVERIFY2(h.dialogs().messages.empty(), qPrintable(h.dialogs().firstText()));
  const QByteArray bytes = menutest::readAll(h.path(name));
  QVERIFY2(bytes.startsWith(magic), qPrintable(name));
  if (magic == "BM") {
    // 10 x 10 at 24 bits: rows of 32 bytes after a 54-byte header.
    QCOMPARE(bytes.size(), 54 + 10 * 32);
    QCOMPARE(int(static_cast<unsigned char>(bytes[28])), 24);
  }
}

void MenuTest::saveAsBmpCancelled() {
  Harness h;
  const QString file = h.path(kSixteen);
  writeFits(file, menutest::twoLevelImage16());
  h.dialogs().openAnswers.push_back({file});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  widgetsOf(h.w()).SaveasBMP1->trigger();
  QCOMPARE(h.dialogs().saves.size(), std::size_t(1));
  QVERIFY(h.dialogs().messages.empty());
  QCOMPARE(QDir(h.path("")).entryList(QDir::Files), QStringList{kSixteen});
}

void MenuTest::saveAsBmpFailureShowsTheErrorBox() {
  Harness h;
  const QString file = h.path(kSixteen);
  writeFits(file, menutest::twoLevelImage16());
  h.dialogs().openAnswers.push_back({file});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  const QString target = h.path("no-such-folder/m16.bmp");
  h.dialogs().saveAnswers.push_back(target);
  widgetsOf(h.w()).SaveasBMP1->trigger();
  QCOMPARE(h.dialogs().messages.size(), std::size_t(1));
  const FakeDialogs::Message& box = h.dialogs().messages[0];
  QCOMPARE(box.icon, vv::MessageIcon::error);
  QCOMPARE(box.caption, QString("VESKAVUE"));
  QCOMPARE(box.text, "Cannot write " + target + ": No such file or directory.");
}

// The shown file by its own name, another spelling, a symbolic link or a
// hard link: the error box, and the file keeps its bytes.
void MenuTest::saveAsBmpOntoTheShownFileIsRefused_data() {
  QTest::addColumn<QString>("target");
  QTest::newRow("its own name") << kSixteen;
  QTest::newRow("another spelling") << "./" + kSixteen;
  QTest::newRow("a symbolic link") << "alias.bmp";
  QTest::newRow("a hard link") << "hard.bmp";
}

void MenuTest::saveAsBmpOntoTheShownFileIsRefused() {
  QFETCH(QString, target);
  Harness h;
  const QString file = h.path(kSixteen);
  writeFits(file, menutest::twoLevelImage16());
  QVERIFY(QFile::link(file, h.path("alias.bmp")));
  QCOMPARE(::link(QFile::encodeName(file).constData(),
                  QFile::encodeName(h.path("hard.bmp")).constData()),
           0);
  const QByteArray before = menutest::readAll(file);
  h.dialogs().openAnswers.push_back({file});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  h.dialogs().saveAnswers.push_back(h.path(target));
  widgetsOf(h.w()).SaveasBMP1->trigger();
  QCOMPARE(h.dialogs().messages.size(), std::size_t(1));
  QCOMPARE(h.dialogs().messages[0].icon, vv::MessageIcon::error);
  QCOMPARE(h.dialogs().messages[0].text,
           "Cannot write " + h.path(target) + ": The target is the FITS file itself !");
  QVERIFY(menutest::readAll(file) == before);
}

void MenuTest::saveAsEightBit_data() {
  QTest::addColumn<bool>("adjusted");
  QTest::addColumn<int>("dark");  // the converted levels
  QTest::addColumn<int>("light");
  // Unadjusted, the conversion uses the file's own range 0..65535 whatever
  // the scroll bars say; adjusted, background 6 and brightness 56 apply.
  QTest::newRow("Save as 8 bit FITS") << false << 16 << 112;
  QTest::newRow("using current brightness and background") << true << 2 << 254;
}

void MenuTest::saveAsEightBit() {
  QFETCH(bool, adjusted);
  QFETCH(int, dark);
  QFETCH(int, light);
  Harness h;
  const QString file = h.path(kSixteen);
  writeFits(file, menutest::twoLevelImage16());
  h.dialogs().openAnswers.push_back({file});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  h.w().controls().setScrollPositions(6, 56);
  const QString target = h.path("copy.fit8");
  h.dialogs().saveAnswers.push_back(target);

  (adjusted ? widgetsOf(h.w()).Saveas8bitFITSfileadjusted : widgetsOf(h.w()).Saveas8bitFITS1)
      ->trigger();

  QCOMPARE(h.dialogs().saves.size(), std::size_t(1));
  QCOMPARE(h.dialogs().saves[0].initialName, file + "8");
  QCOMPARE(h.dialogs().saves[0].filter, QString("8 bit FITS files (*.fit8)|*.FIT8"));
  QVERIFY(h.dialogs().messages.empty());
  const QByteArray bytes = menutest::readAll(target);
  QCOMPARE(bytes.size(), 2 * 2880);
  QVERIFY(bytes.mid(80, 80).startsWith("BITPIX  =                    8"));
  QCOMPARE(int(static_cast<unsigned char>(bytes[2880])), dark);  // first row of the file
  QCOMPARE(int(static_cast<unsigned char>(bytes[2880 + 99])), light);
}

void MenuTest::saveAsEightBitConfirmingTheSourceAsksAgain_data() {
  QTest::addColumn<QString>("spelling");  // how currentFitsFile names the source
  QTest::newRow("the same text") << "";
  QTest::newRow("another spelling of the same file") << "sub/../";
}

// Confirming the source's own name converts nothing and shows the dialog again
// with the name reset; Cancel then ends the command.
void MenuTest::saveAsEightBitConfirmingTheSourceAsksAgain() {
  QFETCH(QString, spelling);
  Harness h;
  QVERIFY(QDir(h.path("")).mkpath("sub"));
  const QString file = h.path(kSixteen);
  writeFits(file, menutest::twoLevelImage16());
  const QByteArray original = menutest::readAll(file);
  h.dialogs().openAnswers.push_back({file});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  const QString current = h.path(spelling + kSixteen);
  h.w().shown().file = current.toStdString();
  h.dialogs().saveAnswers.push_back(file);          // the source itself
  h.dialogs().saveAnswers.push_back(std::nullopt);  // then Cancel

  widgetsOf(h.w()).Saveas8bitFITS1->trigger();

  QCOMPARE(h.dialogs().saves.size(), std::size_t(2));
  QCOMPARE(h.dialogs().saves[0].initialName, current + "8");
  QCOMPARE(h.dialogs().saves[1].initialName, current + "8");
  QCOMPARE(h.w().SaveDialog1.fileName, current + "8");
  QVERIFY(h.dialogs().messages.empty());
  QCOMPARE(menutest::readAll(file), original);
  QCOMPARE(QDir(h.path("")).entryList(QDir::Files), QStringList{kSixteen});
}

// The command is disabled after loading an 8-bit file; its handler still
// leaves no file and warns, as the conversion refuses.
void MenuTest::saveAsEightBitOfAnEightBitFileWarns() {
  Harness h;
  const QString file = h.path("m8.fit");
  writeFits(file, menutest::smallImage8());
  h.dialogs().openAnswers.push_back({file});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  QVERIFY(!widgetsOf(h.w()).Saveas8bitFITS1->isEnabled());
  h.dialogs().saveAnswers.push_back(h.path("m8.fit8"));
  h.w().Saveas8bitFITS1Click();
  QCOMPARE(h.dialogs().messages.size(), std::size_t(1));
  QCOMPARE(h.dialogs().messages[0].caption, file);
  QCOMPARE(h.dialogs().messages[0].text, QString(vv::kAlreadyEightBit));
  QCOMPARE(h.dialogs().messages[0].icon, vv::MessageIcon::warning);
  QVERIFY(!QFile::exists(h.path("m8.fit8")));
}

void MenuTest::informationBoxes_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<int>("box");
  QTest::newRow("&About VESKAVUE") << "About1" << 0;
  QTest::newRow("About DSS") << "AboutDSS1" << 1;
  QTest::newRow("About DDE control") << "AboutDDEcontrol1" << 2;
  QTest::newRow("About plate solution") << "Aboutplatesolution1" << 3;
}

void MenuTest::informationBoxes() {
  QFETCH(QString, item);
  QFETCH(int, box);
  Harness h;
  const vv::InfoBoxText expected = box == 0   ? vv::aboutVeskavueText()
                                   : box == 1 ? vv::aboutDssText()
                                   : box == 2 ? vv::aboutDdeText()
                                              : vv::aboutPlateSolutionText();
  auto* action = h.w().menuBar()->findChild<QAction*>(item);
  QVERIFY(action);
  action->trigger();
  QCOMPARE(h.dialogs().messages.size(), std::size_t(1));
  QCOMPARE(h.dialogs().messages[0].caption, QString::fromStdString(expected.caption));
  QCOMPARE(h.dialogs().messages[0].text, QString::fromStdString(expected.text));
  QCOMPARE(h.dialogs().messages[0].icon, vv::MessageIcon::none);
}

// The header box after two loads: the second header has no ORIGIN and no
// EQUINOX, so "Origin: " stands alone and the equinox is the first file's.
void MenuTest::headerBox() {
  using menutest::fixedCard;
  Harness h;
  menutest::FitsFixture first = menutest::twoLevelImage16();
  first.cards = {fixedCard("ORIGIN", "'STScI/DSS'"),     fixedCard("TELESCOP", "'Palomar 48-in'"),
                 fixedCard("INSTRUME", "'Photo plate'"), fixedCard("DATE-OBS", "'1989-08-29'"),
                 fixedCard("TIME-OBS", "'05:31:00'"),    fixedCard("UT", "'05:31:00.00'"),
                 fixedCard("PLTLABEL", "'SJ01234 '"),    fixedCard("PLATEID", "'06UL'"),
                 fixedCard("BANDPASS", "2.5"),           fixedCard("EQUINOX", "2000.0"),
                 fixedCard("EXPOSURE", "0.0000015")};
  menutest::FitsFixture second = menutest::smallImage8();
  second.cards = {fixedCard("BANDPASS", "0"), fixedCard("EXPOSURE", "60")};
  writeFits(h.path("first.fit"), first);
  writeFits(h.path("second.fit"), second);
  const QString sep = QLocale::system().decimalPoint();
  const QByteArray expectedSep = qgetenv("VESKAVUE_EXPECT_DECIMAL_POINT");
  if (!expectedSep.isEmpty()) QCOMPARE(sep, QString::fromUtf8(expectedSep));

  h.dialogs().openAnswers.push_back({h.path("first.fit")});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  widgetsOf(h.w()).ShowFITSheader1->trigger();
  h.dialogs().openAnswers.push_back({h.path("second.fit")});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  widgetsOf(h.w()).ShowFITSheader1->trigger();

  QCOMPARE(h.dialogs().messages.size(), std::size_t(2));
  for (const FakeDialogs::Message& m : h.dialogs().messages) {
    QCOMPARE(m.caption, QString("FITS HEADER"));
    QCOMPARE(m.icon, vv::MessageIcon::none);
  }
  QCOMPARE(h.dialogs().messages[0].text,
           "Origin: STScI/DSS\n\r"
           "Telescope: Palomar 48-in\n\r"
           "Instrument: Photo plate\n\r"
           "Date-of-obs: 1989-08-29\n\r"
           "Time-obs: 05:31:00\n\r"
           "UT-time: 05:31:00.00\n\r"
           "Plt-label: SJ01234 \n\r"
           "Plate-id: 06UL\n\r"
           "Bandpass: 2" +
               sep +
               "5\n\r"
               "Equinox: 2000\n\r"
               "Exposure-time: 1" +
               sep + "5E-6");
  QCOMPARE(h.dialogs().messages[1].text,
           "Origin: \n\rTelescope: \n\rInstrument: \n\rDate-of-obs: \n\rTime-obs: \n\r"
           "UT-time: \n\rPlt-label: \n\rPlate-id: \n\rBandpass: 0\n\rEquinox: 2000\n\r"
           "Exposure-time: 60");
}

// "&Exit" ends the event loop at once: no box, no dialog, no settings file.
void MenuTest::exitAsksNothing() {
  Harness h;
  h.w().show();
  widgetsOf(h.w()).north_arrow->setChecked(
      !widgetsOf(h.w()).north_arrow->isChecked());  // a change not saved
  QTimer::singleShot(0, widgetsOf(h.w()).Exit1, &QAction::trigger);
  QTimer watchdog;  // in case the loop does not end
  watchdog.setSingleShot(true);
  connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(10000);
  const int status = QCoreApplication::exec();
  QCOMPARE(status, 0);
  QVERIFY(h.dialogs().opens.empty());
  QVERIFY(h.dialogs().saves.empty());
  QVERIFY(h.dialogs().messages.empty());
  QVERIFY(!QFile::exists(h.path("VESKAVUE.CFG")));
}

int main(int argc, char** argv) {
  MenuTest test;
  return menutest::runGuiTests(test, argc, argv);
}

#include "menu_test.moc"
