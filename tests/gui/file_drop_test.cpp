// A FITS file dropped onto the main window or onto the image window opens as
// "&Load FITS file" opens it; other drops are refused.
#include <QMimeData>
#include <QUrl>

#include <QDragEnterEvent>
#include <QDropEvent>

#include "menu_fixtures.h"
#include "ui/file_drop.h"
#include "ui/image_window.h"

using menutest::Harness;
using menutest::writeFits;

namespace {

struct DropResult {
  bool enterAccepted = false;
  bool dropAccepted = false;
};

DropResult dropOnto(QWidget* target, const QList<QUrl>& urls) {
  QMimeData mime;
  mime.setUrls(urls);
  const QPoint at(5, 5);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  QCoreApplication::processEvents();  // the file opens after the drop has ended
  return {enter.isAccepted(), drop.isAccepted()};
}

}  // namespace

class FileDropTest : public QObject {
  Q_OBJECT

 private slots:
  void fitsNames_data();
  void fitsNames();
  void dropOpensTheFile_data();
  void dropOpensTheFile();
  void otherDropsAreRefused_data();
  void otherDropsAreRefused();
};

void FileDropTest::fitsNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("fits");
  QTest::newRow("fit") << "/d/m31.fit" << true;
  QTest::newRow("FITS in capitals") << "/d/M31.FITS" << true;
  QTest::newRow("8-bit copy") << "/d/m31.fit8" << true;
  QTest::newRow("fit only in the folder name") << "/d.fit/m31.txt" << false;
  QTest::newRow("bmp") << "/d/m31.bmp" << false;
}

void FileDropTest::fitsNames() {
  QFETCH(QString, name);
  QFETCH(bool, fits);
  QCOMPARE(vv::looksLikeFitsName(name), fits);
}

void FileDropTest::dropOpensTheFile_data() {
  QTest::addColumn<bool>("ontoImageWindow");
  QTest::newRow("onto the main window") << false;
  QTest::newRow("onto the image window") << true;
}

void FileDropTest::dropOpensTheFile() {
  QFETCH(bool, ontoImageWindow);
  Harness h;
  const QString first = h.path("first.fit"), dropped = h.path("dropped.FITS");
  writeFits(first, menutest::twoLevelImage16());
  writeFits(dropped, menutest::smallImage8());
  // An image window made after the menu was built, and shown, takes drops too.
  h.dialogs().openAnswers.push_back({first});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  vv::TRealsky* shownBefore = h.w().imageWindow();
  QVERIFY(shownBefore->isVisible());
  QVERIFY(shownBefore->acceptDrops());

  const DropResult r =
      dropOnto(ontoImageWindow ? static_cast<QWidget*>(shownBefore) : &h.w(),
               {QUrl::fromLocalFile(h.path("notes.txt")), QUrl::fromLocalFile(dropped)});

  QVERIFY(r.enterAccepted);
  QVERIFY(r.dropAccepted);
  QVERIFY(h.dialogs().messages.empty());
  QCOMPARE(QString::fromStdString(h.w().shown().file), dropped);
  QVERIFY(h.w().imageWindow() != shownBefore);  // recreated, as the menu command does
  QVERIFY(h.w().imageWindow()->isVisible());
  QCOMPARE(h.w().imageWindow()->picture().width(), 4);
  QVERIFY(!widgetsOf(h.w()).Saveas8bitFITS1->isEnabled());  // an 8-bit file
}

void FileDropTest::otherDropsAreRefused_data() {
  QTest::addColumn<QString>("what");
  QTest::newRow("not a FITS name") << "notes.txt";
  QTest::newRow("a folder named like a FITS file") << "folder.fit";
  QTest::newRow("a FITS name that does not exist") << "missing.fit";
  QTest::newRow("not a local file") << "http";
}

void FileDropTest::otherDropsAreRefused() {
  QFETCH(QString, what);
  Harness h;
  QFile notes(h.path("notes.txt"));
  QVERIFY(notes.open(QIODevice::WriteOnly));
  notes.close();
  QVERIFY(QDir(h.path("")).mkdir("folder.fit"));
  const QUrl url =
      what == "http" ? QUrl("http://example.invalid/m31.fit") : QUrl::fromLocalFile(h.path(what));
  vv::TRealsky* before = h.w().imageWindow();

  const DropResult r = dropOnto(&h.w(), {url});

  QVERIFY(!r.enterAccepted);
  QVERIFY(!r.dropAccepted);
  QCOMPARE(h.w().imageWindow(), before);
  QVERIFY(h.w().shown().file.empty());
}

int main(int argc, char** argv) {
  FileDropTest test;
  return menutest::runGuiTests(test, argc, argv);
}

#include "file_drop_test.moc"
