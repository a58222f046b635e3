#include "ui/main_menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "ui/main_window_widgets.h"

namespace vv {

namespace {

QString ascii(const char* text) { return QString::fromLatin1(text); }

QAction* addItem(QMenu* menu, const char* name, const char* caption, QKeySequence shortcut = {},
                 bool enabled = true) {
  QAction* item = menu->addAction(ascii(caption));
  item->setObjectName(ascii(name));
  item->setShortcut(shortcut);
  item->setEnabled(enabled);
  return item;
}

void addSeparator(QMenu* menu, const char* name) {
  menu->addSeparator()->setObjectName(ascii(name));
}

}  // namespace

void buildFileMenu(QMenuBar* menuBar, MainWindowWidgets& ui) {
  QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  file->menuAction()->setObjectName(QStringLiteral("File1"));
  ui.LoadFITSfile1 = addItem(file, "LoadFITSfile1", "&Load FITS file", Qt::CTRL | Qt::Key_L);
  ui.SaveasBMP1 = addItem(file, "SaveasBMP1", "Save as &BMP", Qt::CTRL | Qt::Key_B, false);
  QMenu* extra = file->addMenu(QStringLiteral("Extra tools:"));
  extra->setObjectName(QStringLiteral("Extratool1"));
  extra->menuAction()->setObjectName(QStringLiteral("Extratool1"));
  ui.Saveas8bitFITS1 =
      addItem(extra, "Saveas8bitFITS1", "Save as 8 bit FITS", Qt::CTRL | Qt::Key_W, false);
  ui.Saveas8bitFITSfileadjusted =
      addItem(extra, "Saveas8bitFITSfileadjusted",
              "Save as 8 bit FITS file using current brightness and background settings.",
              Qt::CTRL | Qt::Key_F, false);
  addSeparator(extra, "N4");
  ui.Convertallfiles8bitFITS1 =
      addItem(extra, "Convertallfiles8bitFITS1",
              "Convert selected FITS files to 8 bit FITS. Using settings");
  ui.ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1 = addItem(
      extra, "ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1",
      "Convert selected FITS files to 8 bit FITS. Using datamin, datamax  from FITS header");
  ui.ConvertallFITStoBMP1 = addItem(
      extra, "ConvertallFITStoBMP1",
      "Convert selected FITS files to BMP using current brightness and background settings.");
  ui.FindObject1 = addItem(file, "FindObject1", "&Find object", Qt::CTRL | Qt::Key_G);
  ui.FindObject1->setText(QStringLiteral("&Find object\u2026"));
  addSeparator(file, "N1");
  ui.Savesetting1 = addItem(file, "Savesetting1", "S&ave settings", Qt::CTRL | Qt::Key_S);
  ui.Exit1 = addItem(file, "Exit1", "&Exit", Qt::CTRL | Qt::Key_X);

  // The layout's hints; there is no status line to show them.
  ui.Savesetting1->setStatusTip(QStringLiteral("Make settings permanent."));
  for (QAction* a : {ui.Convertallfiles8bitFITS1,
                     ui.ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1})
    a->setStatusTip(QStringLiteral("Convert 16 and -32 bits FITS files to 8 bit FITS"));
  ui.ConvertallFITStoBMP1->setStatusTip(QStringLiteral("Convert all FITS files to BMP format"));
}

void buildHelpMenu(QMenuBar* menuBar, MainWindowWidgets& ui) {
  QMenu* help = menuBar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help"));
  help->menuAction()->setObjectName(QStringLiteral("Help"));
  ui.About1 = addItem(help, "About1", "&About VESKAVUE");
  addSeparator(help, "N2");
  ui.AboutDSS1 = addItem(help, "AboutDSS1", "About DSS");
  ui.AboutDDEcontrol1 = addItem(help, "AboutDDEcontrol1", "About DDE control");
  ui.Aboutplatesolution1 = addItem(help, "Aboutplatesolution1", "About plate solution");
  addSeparator(help, "N3");
  ui.ShowFITSheader1 = addItem(help, "ShowFITSheader1", "Show FITS header", {}, false);
}

}  // namespace vv
