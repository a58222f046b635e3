// The information box texts, the header box text and its numbers, the names
// made from file names, and how a box shows its "\n\r" line breaks.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <string>

#include "fits/file_name.h"
#include "ui/dialog_provider.h"
#include "viewer/info_texts.h"

namespace {

QString q(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// Every line feed is followed by a carriage return and every carriage return
// follows a line feed: the texts break lines only with the pair.
bool onlyPairBreaks(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i + 1 == text.size() || text[i + 1] != '\r')) return false;
    if (text[i] == '\r' && (i == 0 || text[i - 1] != '\n')) return false;
  }
  return true;
}

}  // namespace

class InfoTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void headerNumberText_data();
  void headerNumberText();
  void fitsHeaderTextLines();
  void fitsHeaderTextKeepsValuesUntrimmed();
  void infoBoxes_data();
  void infoBoxes();
  void aboutBoxNamesThisProgram();
  void fileNames_data();
  void fileNames();
  void shownBoxHasNoCarriageReturns();
  void shownHeaderValuesAreNotMarkup();
};

void InfoTextsTest::headerNumberText_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("separator");
  QTest::addColumn<QString>("expected");
  QTest::newRow("whole number") << 2000.0 << "."
                                << "2000";
  QTest::newRow("one decimal") << 2.5 << "."
                               << "2.5";
  QTest::newRow("zero") << 0.0 << "."
                        << "0";
  QTest::newRow("negative zero") << -0.0 << "."
                                 << "0";
  QTest::newRow("negative fraction") << -0.25 << "."
                                     << "-0.25";
  QTest::newRow("below 0.00001") << 0.0000015 << "."
                                 << "1.5E-6";
  QTest::newRow("negative below 0.00001") << -2.5e-7 << "."
                                          << "-2.5E-7";
  QTest::newRow("0.00001 stays fixed") << 0.00001 << "."
                                       << "0.00001";
  QTest::newRow("just below 0.00001") << 0.000009999 << "."
                                      << "9.999E-6";
  QTest::newRow("15 digits before the point") << 123456789012345.0 << "."
                                              << "123456789012345";
  QTest::newRow("16 digits before the point") << 1234567890123456.0 << "."
                                              << "1.23456789012346E15";
  QTest::newRow("rounds up to 16 digits") << 999999999999999.9 << "."
                                          << "1E15";
  QTest::newRow("large exponent") << 1e300 << "."
                                  << "1E300";
  QTest::newRow("15 significant digits") << 1.0 / 3.0 << "."
                                         << "0.333333333333333";
  QTest::newRow("binary noise beyond 15 digits") << 0.1 + 0.2 << "."
                                                 << "0.3";
  QTest::newRow("comma separator") << 2.5 << ","
                                   << "2,5";
  QTest::newRow("comma in the mantissa") << 0.0000015 << ","
                                         << "1,5E-6";
  QTest::newRow("whole number has no separator") << 2000.0 << ","
                                                 << "2000";
  QTest::newRow("not a number") << std::nan("") << "."
                                << "NAN";
}

void InfoTextsTest::headerNumberText() {
  QFETCH(double, value);
  QFETCH(QString, separator);
  QFETCH(QString, expected);
  QCOMPARE(q(vv::headerNumberText(value, separator.toStdString())), expected);
}

void InfoTextsTest::fitsHeaderTextLines() {
  vv::FitsHeaderSummary h;
  h.origin = "STScI";
  h.telescope = "Palomar 48-inch Schmidt";
  h.instrument = "Photographic Plate";
  h.dateObs = "1989-08-29";
  h.timeObs = "05:31";
  h.ut = "05:31:00";
  h.plateLabel = "SJ01234";
  h.plateId = "06UL";
  h.bandpass = 2.5;
  h.equinox = 2000;
  h.exposure = 0.0000015;
  const std::string text = vv::fitsHeaderText(h, ".");
  QCOMPARE(q(text), QString("Origin: STScI\n\r"
                            "Telescope: Palomar 48-inch Schmidt\n\r"
                            "Instrument: Photographic Plate\n\r"
                            "Date-of-obs: 1989-08-29\n\r"
                            "Time-obs: 05:31\n\r"
                            "UT-time: 05:31:00\n\r"
                            "Plt-label: SJ01234\n\r"
                            "Plate-id: 06UL\n\r"
                            "Bandpass: 2.5\n\r"
                            "Equinox: 2000\n\r"
                            "Exposure-time: 1.5E-6"));
  h.exposure = 0;
  QVERIFY2(
      vv::fitsHeaderText(h, ",").ends_with("Bandpass: 2,5\n\rEquinox: 2000\n\rExposure-time: 0"),
      "comma separator in the numbers, no break after the last line");
}

void InfoTextsTest::fitsHeaderTextKeepsValuesUntrimmed() {
  vv::FitsHeaderSummary h;  // nothing scanned: empty texts, numbers 0
  h.telescope = "  KPNO 4m  ";
  const std::string text = vv::fitsHeaderText(h, ".");
  QVERIFY2(text.starts_with("Origin: \n\rTelescope:   KPNO 4m  \n\rInstrument: \n\r"),
           text.c_str());
  QVERIFY2(text.ends_with("Bandpass: 0\n\rEquinox: 0\n\rExposure-time: 0"), text.c_str());
  QVERIFY(onlyPairBreaks(text));
}

void InfoTextsTest::infoBoxes_data() {
  QTest::addColumn<int>("box");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("begins");
  QTest::addColumn<QString>("ends");
  QTest::newRow("About VESKAVUE")
      << 0 << "About VESKAVUE, the Realsky telescope:"
      << "VESKAVUE, Realsky r or Digitial Sky Survey r image viewer:\n\r\n\r"
      << "\n\r\n\r\n\r\n\rThis is VESKAVUE, version " VESKAVUE_VERSION ".";
  QTest::newRow("About DSS") << 1 << "About DSS"
                             << "The Digitized Sky Surveys were produced "
                             << "\n\rReal Sky North. 8  CD-Roms. (very high compression factor)";
  QTest::newRow("About DDE")
      << 2 << "About DDE"
      << "\n\rSome Dynamic Data Exchange or DDE info"
      << "total 18 characters. \n\rThe VESKAVUE client is poking the mouse "
         "position back (after left mouse button click) to item \"telescope\" ";
  QTest::newRow("About plate solution")
      << 3 << "About WCS and DSS plate solution:"
      << "\n\rFITS file headers can contain"
      << "This will give the most accurate solution of the mouse pointer position. ";
}

void InfoTextsTest::infoBoxes() {
  QFETCH(int, box);
  QFETCH(QString, caption);
  QFETCH(QString, begins);
  QFETCH(QString, ends);
  const vv::InfoBoxText t = box == 0   ? vv::aboutVeskavueText()
                            : box == 1 ? vv::aboutDssText()
                            : box == 2 ? vv::aboutDdeText()
                                       : vv::aboutPlateSolutionText();
  QCOMPARE(q(t.caption), caption);
  QVERIFY2(q(t.text).startsWith(begins), t.text.c_str());
  QVERIFY2(q(t.text).endsWith(ends), t.text.c_str());
  QVERIFY2(onlyPairBreaks(t.text), "a line feed or carriage return outside a \\n\\r pair");
}

void InfoTextsTest::aboutBoxNamesThisProgram() {
  const std::string text = vv::aboutVeskavueText().text;
  QVERIFY(text.find("libgetdss.so") != std::string::npos);
  QVERIFY(text.find("  VESKAVUE.EXE  RA DEC [FILENAME WIDTH HEIGHT SUBSAMPLE]\n\r\n\r") !=
          std::string::npos);
  for (const char* foreign : {"@", "http", "www.", "2.0.0c", "2015"})
    QVERIFY2(text.find(foreign) == std::string::npos, foreign);
}

void InfoTextsTest::fileNames_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("bmp");
  QTest::addColumn<QString>("eightBit");
  QTest::newRow("fit") << "/dss/m31.fit"
                       << "/dss/m31.bmp"
                       << "/dss/m31.fit8";
  QTest::newRow("fits") << "/dss/m31.fits"
                        << "/dss/m31.bmp"
                        << "/dss/m31.fits8";
  QTest::newRow("dot only in the folder") << "/dss.old/m31"
                                          << "/dss.old/m31.bmp"
                                          << "/dss.old/m318";
  QTest::newRow("two dots") << "/dss/m31.v2.FIT"
                            << "/dss/m31.v2.bmp"
                            << "/dss/m31.v2.FIT8";
  QTest::newRow("no folder") << "m31.fit"
                             << "m31.bmp"
                             << "m31.fit8";
  QTest::newRow("no extension, no folder") << "image"
                                           << "image.bmp"
                                           << "image8";
}

void InfoTextsTest::fileNames() {
  QFETCH(QString, path);
  QFETCH(QString, bmp);
  QFETCH(QString, eightBit);
  QCOMPARE(QString::fromStdString(vv::bmpNameOf(path.toStdString())), bmp);
  QCOMPARE(QString::fromStdString(vv::eightBitNameOf(path.toStdString())), eightBit);
}

// The real message box shows one line break for each "\n\r" and no carriage
// return, and the information boxes have no icon.
void InfoTextsTest::shownBoxHasNoCarriageReturns() {
  const vv::InfoBoxText about = vv::aboutVeskavueText();
  QString shownText, shownCaption;
  QMessageBox::Icon shownIcon = QMessageBox::Critical;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shownText = box->text();
    shownCaption = box->windowTitle();
    shownIcon = box->icon();
    box->accept();
  });
  vv::QtDialogProvider dialogs;
  dialogs.message(nullptr, q(about.caption), q(about.text), vv::MessageIcon::none);
  QCOMPARE(shownCaption, q(about.caption));
  QVERIFY(!shownText.contains('\r'));
  QString expected = q(about.text);
  expected.replace("\n\r", "\n");
  QCOMPARE(shownText, expected);
  QCOMPARE(shownIcon, QMessageBox::NoIcon);
}

// Header values come from any file: one that looks like markup is shown as it
// stands, not rendered (which would drop its tags and all the line breaks).
void InfoTextsTest::shownHeaderValuesAreNotMarkup() {
  vv::FitsHeaderSummary h;
  h.origin = "<b>STScI</b>";
  h.telescope = "a &amp; b";
  const std::string text = vv::fitsHeaderText(h, ".");
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // What the label shows, read as a screen reader reads it.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
      if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label))
        shown = a->text(QAccessible::Name);
    box->accept();
  });
  vv::QtDialogProvider dialogs;
  dialogs.message(nullptr, vv::kFitsHeaderCaption, q(text), vv::MessageIcon::none);
  QString expected = q(text);
  expected.replace("\n\r", "\n");
  QCOMPARE(shown, expected);
}

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InfoTextsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "info_texts_test.moc"
