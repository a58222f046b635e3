// "Save finder chart...": the chart of the picture shown, by the name asked
// for, read back with pdftotext; refusals leave nothing behind.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <numbers>
#include <stdexcept>

#include "support/fake_dialogs.h"
#include "viewer/shown_image.h"
#include "ui/finder_chart_save.h"
#include "viewer/shown_image.h"

using namespace vv;

namespace {

// 200 x 160 pixels of 2"/pixel at (10.6847, +41.2687) deg, north up.
ShownImage stateWithField() {
  ShownImage s;
  FitsHeaderSummary& h = s.fits.header;
  h.naxis1 = 200;
  h.naxis2 = 160;
  h.subsample = 1;
  h.linear.crval1 = 10.6847 * std::numbers::pi / 180;
  h.linear.crval2 = 41.2687 * std::numbers::pi / 180;
  h.linear.crpix1 = 100.5;
  h.linear.crpix2 = 80.5;
  h.linear.cd = {-2.0 / 3600, 0, 0, 2.0 / 3600};
  h.origin = "TEST SURVEY";
  s.file = "/data/m31.fit";
  return s;
}

QString pdfText(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"),
          {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

}  // namespace

class FinderChartSaveTest : public QObject {
  Q_OBJECT

 private slots:
  void writesTheChartByTheNameChosen_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("written");
    QTest::newRow("pdf") << "chart.pdf"
                         << "chart.pdf";
    QTest::newRow("no extension") << "chart"
                                  << "chart.pdf";
    QTest::newRow("png") << "chart.PNG"
                         << "chart.PNG";
  }
  void writesTheChartByTheNameChosen() {
    QFETCH(QString, answer);
    QFETCH(QString, written);
    QTemporaryDir dir;
    test::FakeDialogs dialogs;
    dialogs.saveAnswers = {dir.filePath(answer)};
    DialogMemory memory;
    const ShownImage state = stateWithField();
    const Raster picture(200, 160);
    saveFinderChart(nullptr, dialogs, memory, state, picture, true, false);
    QCOMPARE(dialogs.saves.size(), std::size_t{1});
    QCOMPARE(dialogs.saves[0].initialName, QStringLiteral("/data/m31.pdf"));
    const QString path = dir.filePath(written);
    QVERIFY(QFile::exists(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    if (!written.endsWith(".pdf")) return;
    const QString text = pdfText(path);
    QVERIFY2(text.contains("m31.fit Position 0: 42.7 +41: 16"), qPrintable(text));
    QVERIFY2(text.contains("Survey TEST SURVEY"), qPrintable(text));
    // Asked for the polynomial, but the header has none: the linear solution.
    QVERIFY2(text.contains("Solution linear WCS"), qPrintable(text));
  }

  // The shown file as the chart's name, by any spelling or link: refused,
  // the file as it was.
  void chartOntoTheShownFileIsRefused() {
    QTemporaryDir dir;
    const QString shown = dir.filePath("m31.pdf");
    QFile f(shown);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("SIMPLE  =                    T");
    f.close();
    QVERIFY(QFile::link(shown, dir.filePath("alias.pdf")));
    QCOMPARE(::link(QFile::encodeName(shown).constData(),
                    QFile::encodeName(dir.filePath("hard.pdf")).constData()),
             0);
    ShownImage state = stateWithField();
    state.file = QFile::encodeName(shown).toStdString();
    const Raster picture(200, 160);
    for (const char* target : {"m31.pdf", "./m31.pdf", "alias.pdf", "hard.pdf"}) {
      test::FakeDialogs dialogs;
      DialogMemory memory;
      dialogs.saveAnswers = {dir.filePath(QString::fromLatin1(target))};
      try {
        saveFinderChart(nullptr, dialogs, memory, state, picture, false, false);
        QFAIL(target);
      } catch (const std::runtime_error& e) {
        QVERIFY2(
            QString::fromStdString(e.what()).endsWith(": The target is the FITS file itself !"),
            e.what());
      }
      QFile back(shown);
      QVERIFY(back.open(QIODevice::ReadOnly));
      QCOMPARE(back.readAll(), QByteArray("SIMPLE  =                    T"));
    }
  }

  void refusalsLeaveNothing() {
    QTemporaryDir dir;
    test::FakeDialogs dialogs;
    DialogMemory memory;
    const Raster picture(200, 160);
    ShownImage unsolved = stateWithField();
    unsolved.fits.header.linear.cd = {};
    dialogs.saveAnswers = {dir.filePath("chart.pdf"), std::nullopt,
                           dir.filePath("missing/chart.pdf")};
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, saveFinderChart(nullptr, dialogs, memory, unsolved,
                                                                 picture, false, false));
    QVERIFY(dialogs.saves.empty());  // refused before the dialog
    dialogs.saveAnswers.pop_front();
    saveFinderChart(nullptr, dialogs, memory, stateWithField(), picture, false,
                    false);  // cancelled
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error,
        saveFinderChart(nullptr, dialogs, memory, stateWithField(), picture, false, false));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FinderChartSaveTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "finder_chart_save_test.moc"
