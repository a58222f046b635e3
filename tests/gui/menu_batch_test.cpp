// The three batch conversions: dialogs, per-file steps, refusals, the
// hour-glass pointer, the progress dialog with its Cancel, and what the BMP
// batch leaves behind.
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QScrollBar>

#include "menu_fixtures.h"
#include "fits/convert8.h"
#include "ui/image_window.h"

using menutest::FakeDialogs;
using menutest::Harness;
using menutest::writeFits;

namespace {

QAction* batchItem(vv::Tmainwindow& w, const QString& which) {
  if (which == "using settings") return widgetsOf(w).Convertallfiles8bitFITS1;
  if (which == "datamin")
    return widgetsOf(w).ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1;
  return widgetsOf(w).ConvertallFITStoBMP1;
}

int byteAt(const QByteArray& bytes, int i) { return static_cast<unsigned char>(bytes.at(i)); }

}  // namespace

class MenuBatchTest : public QObject {
  Q_OBJECT

 private slots:
  void batchDialogs_data();
  void batchDialogs();
  void eightBitBatchOverAnEightBitAndASixteenBitFile_data();
  void eightBitBatchOverAnEightBitAndASixteenBitFile();
  void usingSettingsFollowsAutoAdjust_data();
  void usingSettingsFollowsAutoAdjust();
  void bmpBatch_data();
  void bmpBatch();
  void bmpBatchFailureEndsItAndRestoresThePointer();
  void bmpBatchOntoItsOwnFileIsRefused_data();
  void bmpBatchOntoItsOwnFileIsRefused();
  void bmpBatchSavesTheMessageOfAnUnreadableFileAndGoesOn();
  void bmpBatchKeepsNoPictureOfEarlierFiles();
  void cancelInTheProgressDialogStopsAfterTheCurrentFile();
};

void MenuBatchTest::batchDialogs_data() {
  QTest::addColumn<QString>("which");
  QTest::addColumn<QString>("filter");
  QTest::newRow("8 bit, using settings") << "using settings"
                                         << "16 and -32 bit FITS files (*.FIT;*.FITS)|*.FIT;*.FITS";
  QTest::newRow("8 bit, datamin") << "datamin"
                                  << "16 and -32 bit FITS files (*.fit*)|*.FIT*";
  QTest::newRow("BMP") << "bmp"
                       << "8, 16 and -32 bit FITS files (*.fit*)|*.FIT*";
}

// The dialog as each batch sets it; Cancel converts nothing and leaves the
// pointer alone.
void MenuBatchTest::batchDialogs() {
  QFETCH(QString, which);
  QFETCH(QString, filter);
  Harness h;
  writeFits(h.path("m16.fit"), menutest::twoLevelImage16());
  batchItem(h.w(), which)->trigger();  // no answer: Cancel
  QCOMPARE(h.dialogs().opens.size(), std::size_t(1));
  QCOMPARE(h.dialogs().opens[0].title, QString("Select multiple  files to convert to 8 bit FITS"));
  QCOMPARE(h.dialogs().opens[0].filter, filter);
  QVERIFY(h.dialogs().opens[0].multiple);
  QVERIFY(h.dialogs().messages.empty());
  QVERIFY(!QGuiApplication::overrideCursor());
  QCOMPARE(QDir(h.path("")).entryList(QDir::Files), QStringList{"m16.fit"});
}

void MenuBatchTest::eightBitBatchOverAnEightBitAndASixteenBitFile_data() {
  QTest::addColumn<QString>("which");
  QTest::newRow("using settings") << "using settings";
  QTest::newRow("datamin") << "datamin";
}

// One warning box with the 8-bit file's path as caption, one converted file;
// the pointer is the hour-glass during the batch and restored after it.
void MenuBatchTest::eightBitBatchOverAnEightBitAndASixteenBitFile() {
  QFETCH(QString, which);
  Harness h;
  const QString eight = h.path("m8.fit"), sixteen = h.path("m16.fits");
  writeFits(eight, menutest::smallImage8());
  writeFits(sixteen, menutest::twoLevelImage16());
  h.dialogs().openAnswers.push_back({eight, sixteen});
  Qt::CursorShape shapeAtBox = Qt::ArrowCursor;
  h.dialogs().onMessage = [&](const FakeDialogs::Message&) {
    if (const QCursor* c = QGuiApplication::overrideCursor()) shapeAtBox = c->shape();
  };

  batchItem(h.w(), which)->trigger();

  QCOMPARE(h.dialogs().messages.size(), std::size_t(1));
  QCOMPARE(h.dialogs().messages[0].caption, eight);
  QCOMPARE(h.dialogs().messages[0].text, QString(vv::kAlreadyEightBit));
  QCOMPARE(h.dialogs().messages[0].icon, vv::MessageIcon::warning);
  QCOMPARE(shapeAtBox, Qt::WaitCursor);
  QVERIFY(!QGuiApplication::overrideCursor());
  QVERIFY(!QFile::exists(eight + "8"));
  const QByteArray converted = menutest::readAll(sixteen + "8");
  QCOMPARE(converted.size(), 2 * 2880);
  QCOMPARE(byteAt(converted, 2880), 16);
  QCOMPARE(byteAt(converted, 2880 + 99), 112);
}

void MenuBatchTest::usingSettingsFollowsAutoAdjust_data() {
  QTest::addColumn<bool>("autoAdjust");
  QTest::addColumn<bool>("minmaxShown");  // pictures shown by min/max limits
  QTest::addColumn<int>("dark");
  QTest::addColumn<int>("light");
  QTest::newRow("auto_adjust: the file's own histogram") << true << false << 2 << 254;
  QTest::newRow("auto_adjust under a display scale: the same") << true << true << 2 << 254;
  QTest::newRow("no auto_adjust: as the datamin command") << false << false << 16 << 112;
}

// With auto_adjust each file gets the positions of its own histogram, applied
// to its own range, whatever display scale the pictures are shown in; without
// it the positions in force are not applied.
void MenuBatchTest::usingSettingsFollowsAutoAdjust() {
  QFETCH(bool, autoAdjust);
  QFETCH(bool, minmaxShown);
  QFETCH(int, dark);
  QFETCH(int, light);
  Harness h;
  const QString file = h.path("m16.FIT");
  writeFits(file, menutest::twoLevelImage16());
  widgetsOf(h.w()).auto_adjust->setChecked(autoAdjust);
  if (minmaxShown) {
    vv::DisplayScale minmax;
    minmax.limits = vv::ScaleLimits::minmax;
    h.w().chooseDisplayScale(minmax);
  }
  h.w().controls().setScrollPositions(50, 50);
  h.dialogs().openAnswers.push_back({file});
  widgetsOf(h.w()).Convertallfiles8bitFITS1->trigger();
  QVERIFY(h.dialogs().messages.empty());
  const QByteArray converted = menutest::readAll(file + "8");
  QCOMPARE(converted.size(), 2 * 2880);
  QCOMPARE(byteAt(converted, 2880), dark);
  QCOMPARE(byteAt(converted, 2880 + 99), light);
  QCOMPARE(widgetsOf(h.w()).background->value(), autoAdjust ? 6 : 50);
}

void MenuBatchTest::bmpBatch_data() {
  QTest::addColumn<bool>("imageWindowShown");  // before the batch
  QTest::newRow("image window shown before") << true;
  QTest::newRow("image window never shown") << false;
}

// Each file's BMP beside it; the last window left hidden, "Save as &BMP" and
// "Show FITS header" as they were, the 8-bit items following the last file,
// currentFitsFile unchanged.
void MenuBatchTest::bmpBatch() {
  QFETCH(bool, imageWindowShown);
  Harness h;
  const QString shown = h.path("shown.fit"), sixteen = h.path("m16.fits"), eight = h.path("m8.fit");
  writeFits(shown, menutest::twoLevelImage16());
  writeFits(sixteen, menutest::twoLevelImage16());
  writeFits(eight, menutest::smallImage8());
  if (imageWindowShown) {
    h.dialogs().openAnswers.push_back({shown});
    widgetsOf(h.w()).LoadFITSfile1->trigger();
  }
  const std::string currentBefore = h.w().shown().file;
  QFile::remove(h.path("m8.bmp"));
  QFile stale(h.path("m8.bmp"));  // replaced without a question
  QVERIFY(stale.open(QIODevice::WriteOnly));
  stale.write("old");
  stale.close();
  h.dialogs().openAnswers.push_back({sixteen, eight});

  widgetsOf(h.w()).ConvertallFITStoBMP1->trigger();

  QVERIFY2(h.dialogs().messages.empty(), qPrintable(h.dialogs().firstText()));
  const QByteArray bmp16 = menutest::readAll(h.path("m16.bmp"));
  QVERIFY(bmp16.startsWith("BM"));
  QCOMPARE(bmp16.size(), 54 + 10 * 32);
  // Bottom-up: the first pixel row in the file is the FITS file's first row.
  QCOMPARE(byteAt(bmp16, 54), 16);
  QCOMPARE(byteAt(bmp16, 54 + 9 * 32), 112);
  const QByteArray bmp8 = menutest::readAll(h.path("m8.bmp"));
  QVERIFY(bmp8.startsWith("BM"));
  QCOMPARE(bmp8.size(), 54 + 2 * 12);
  QVERIFY(!h.w().imageWindow()->isVisible());
  QCOMPARE(h.w().imageWindow()->picture().width(), 4);  // the last file's
  QCOMPARE(widgetsOf(h.w()).SaveasBMP1->isEnabled(), imageWindowShown);
  QCOMPARE(widgetsOf(h.w()).ShowFITSheader1->isEnabled(), imageWindowShown);
  QVERIFY(!widgetsOf(h.w()).Saveas8bitFITS1->isEnabled());  // the last file is 8-bit
  QVERIFY(!widgetsOf(h.w()).Saveas8bitFITSfileadjusted->isEnabled());
  QCOMPARE(h.w().shown().file, currentBefore);
}

// A BMP that cannot be written ends the batch in the error box, after the
// pointer is restored; the files after it are not converted.
void MenuBatchTest::bmpBatchFailureEndsItAndRestoresThePointer() {
  Harness h;
  const QString first = h.path("first.fit"), second = h.path("second.fit");
  writeFits(first, menutest::twoLevelImage16());
  writeFits(second, menutest::twoLevelImage16());
  QVERIFY(QDir(h.path("")).mkdir("first.bmp"));  // a folder in the BMP's place
  bool waitCursorAtBox = true;
  h.dialogs().onMessage = [&](const FakeDialogs::Message&) {
    waitCursorAtBox = QGuiApplication::overrideCursor() != nullptr;
  };
  h.dialogs().openAnswers.push_back({first, second});

  widgetsOf(h.w()).ConvertallFITStoBMP1->trigger();

  QCOMPARE(h.dialogs().messages.size(), std::size_t(1));
  QCOMPARE(h.dialogs().messages[0].icon, vv::MessageIcon::error);
  QVERIFY2(h.dialogs().messages[0].text.startsWith("Cannot write " + h.path("first.bmp") + ": "),
           qPrintable(h.dialogs().messages[0].text));
  QVERIFY(!waitCursorAtBox);
  QVERIFY(!QGuiApplication::overrideCursor());
  QVERIFY(!QFile::exists(h.path("second.bmp")));
}

// A file whose BMP name is the file itself (a FITS file named .bmp, a BMP
// name that is a symbolic or hard link to it) ends the batch in the error
// box, the file as it was.
void MenuBatchTest::bmpBatchOntoItsOwnFileIsRefused_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("how");
  QTest::newRow("named .bmp") << "m.bmp"
                              << "";
  QTest::newRow("a symbolic link") << "m.fit"
                                   << "symbolic";
  QTest::newRow("a hard link") << "m.fit"
                               << "hard";
}

void MenuBatchTest::bmpBatchOntoItsOwnFileIsRefused() {
  QFETCH(QString, input);
  QFETCH(QString, how);
  Harness h;
  const QString file = h.path(input), bmp = h.path("m.bmp");
  writeFits(file, menutest::twoLevelImage16());
  if (how == "symbolic") QVERIFY(QFile::link(file, bmp));
  if (how == "hard")
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(bmp).constData()), 0);
  const QByteArray before = menutest::readAll(file);
  h.dialogs().openAnswers.push_back({file});

  widgetsOf(h.w()).ConvertallFITStoBMP1->trigger();

  QCOMPARE(h.dialogs().messages.size(), std::size_t(1));
  QCOMPARE(h.dialogs().messages[0].icon, vv::MessageIcon::error);
  QCOMPARE(h.dialogs().messages[0].text,
           "Cannot write " + bmp + ": The target is the FITS file itself !");
  QVERIFY(menutest::readAll(file) == before);
}

// A file the render cannot read gets the picture with the painted message as
// its BMP, without a box; the batch goes on with the next file.
void MenuBatchTest::bmpBatchSavesTheMessageOfAnUnreadableFileAndGoesOn() {
  Harness h;
  const QString broken = h.path("broken.fit"), good = h.path("good.fit");
  QFile f(broken);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(vv::test::fixedCard("SIMPLE", "T").c_str()));  // no END card
  f.close();
  writeFits(good, menutest::twoLevelImage16());
  h.dialogs().openAnswers.push_back({broken, good});

  widgetsOf(h.w()).ConvertallFITStoBMP1->trigger();

  QVERIFY2(h.dialogs().messages.empty(), qPrintable(h.dialogs().firstText()));
  const QByteArray message = menutest::readAll(h.path("broken.bmp"));
  QVERIFY(message.startsWith("BM"));
  QVERIFY(message.size() > 54);
  QCOMPARE(menutest::readAll(h.path("good.bmp")).size(), 54 + 10 * 32);
  QVERIFY(!QGuiApplication::overrideCursor());
}

// Each file's picture lives in the image window made for it; the windows of
// the files before are gone by the time the batch ends, not only once the
// event loop runs again (a folder of large plates would otherwise be held in
// memory all at once).
void MenuBatchTest::bmpBatchKeepsNoPictureOfEarlierFiles() {
  Harness h;
  QStringList files;
  for (int i = 0; i < 5; ++i) {
    files << h.path(QStringLiteral("f%1.fit").arg(i));
    writeFits(files.back(), menutest::twoLevelImage16());
  }
  h.dialogs().openAnswers.push_back(files);
  const auto before = h.w().findChildren<vv::TRealsky*>().size();

  widgetsOf(h.w()).ConvertallFITStoBMP1->trigger();

  QVERIFY2(h.dialogs().messages.empty(), qPrintable(h.dialogs().firstText()));
  for (int i = 0; i < 5; ++i) QVERIFY(QFile::exists(h.path(QStringLiteral("f%1.bmp").arg(i))));
  // The window from before the batch (released later, as any window is) and
  // the last file's.
  QCOMPARE(h.w().findChildren<vv::TRealsky*>().size(), before + 1);
}

// Cancel pressed while file 1 of 3 is converted (here: while its warning box
// is up) lets that file finish and converts no other.
void MenuBatchTest::cancelInTheProgressDialogStopsAfterTheCurrentFile() {
  Harness h;
  const QString files[] = {h.path("a.fit"), h.path("b.fit"), h.path("c.fit")};
  writeFits(files[0], menutest::smallImage8());
  writeFits(files[1], menutest::twoLevelImage16());
  writeFits(files[2], menutest::twoLevelImage16());
  QString label;
  h.dialogs().onMessage = [&](const FakeDialogs::Message&) {
    auto* progress = h.w().findChild<QProgressDialog*>();
    QVERIFY(progress);
    label = progress->labelText();
    progress->cancel();
  };
  h.dialogs().openAnswers.push_back({files[0], files[1], files[2]});

  widgetsOf(h.w()).ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1->trigger();

  QCOMPARE(h.dialogs().messages.size(), std::size_t(1));
  QCOMPARE(label, QString("File 1 of 3\na.fit"));
  QVERIFY(!QFile::exists(files[1] + "8"));
  QVERIFY(!QFile::exists(files[2] + "8"));
  QVERIFY(!QGuiApplication::overrideCursor());
  QVERIFY(!h.w().findChild<QProgressDialog*>());

  // Without Cancel all three are done.
  h.dialogs().onMessage = nullptr;
  h.dialogs().openAnswers.push_back({files[0], files[1], files[2]});
  widgetsOf(h.w()).ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1->trigger();
  QVERIFY(QFile::exists(files[1] + "8"));
  QVERIFY(QFile::exists(files[2] + "8"));
}

int main(int argc, char** argv) {
  MenuBatchTest test;
  return menutest::runGuiTests(test, argc, argv);
}

#include "menu_batch_test.moc"
