// The main menu and its commands.
#include "ui/main_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace vv {

void Tmainwindow::buildMainMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  LoadFITSfile1 = file->addAction(QStringLiteral("&Load FITS file"));
  SaveasBMP1 = file->addAction(QStringLiteral("Save as &BMP"));
  QMenu* extra = file->addMenu(QStringLiteral("Extra tools:"));
  Saveas8bitFITS1 = extra->addAction(QStringLiteral("Save as 8 bit FITS"));
  Saveas8bitFITSfileadjusted = extra->addAction(QStringLiteral(
      "Save as 8 bit FITS file using current brightness and background settings."));
  extra->addSeparator();
  Convertallfiles8bitFITS1 =
      extra->addAction(QStringLiteral("Convert selected FITS files to 8 bit FITS. Using settings"));
  ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1 = extra->addAction(
      QStringLiteral("Convert selected FITS files to 8 bit FITS. Using datamin, datamax  from FITS header"));
  ConvertallFITStoBMP1 = extra->addAction(QStringLiteral(
      "Convert selected FITS files to BMP using current brightness and background settings."));
  file->addSeparator();
  Savesetting1 = file->addAction(QStringLiteral("S&ave settings"));
  Exit1 = file->addAction(QStringLiteral("&Exit"));
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  About1 = help->addAction(QStringLiteral("&About VESKAVUE"));
  help->addSeparator();
  AboutDSS1 = help->addAction(QStringLiteral("About DSS"));
  AboutDDEcontrol1 = help->addAction(QStringLiteral("About DDE control"));
  Aboutplatesolution1 = help->addAction(QStringLiteral("About plate solution"));
  help->addSeparator();
  ShowFITSheader1 = help->addAction(QStringLiteral("Show FITS header"));
}

void Tmainwindow::LoadFITSfile1Click() {}
void Tmainwindow::SaveasBMP1Click() {}
void Tmainwindow::Saveas8bitFITS1Click() {}
void Tmainwindow::Saveas8bitFITSfileadjustedClick() {}
void Tmainwindow::Convertallfiles8bitFITS1_usingsettingsClick() {}
void Tmainwindow::Convertallfiles8bitFITS1_datamindatamaxClick() {}
void Tmainwindow::ConvertallFITStoBMP1Click() {}
void Tmainwindow::Exit1Click() {}
void Tmainwindow::About1Click() {}
void Tmainwindow::AboutDSS1Click() {}
void Tmainwindow::AboutDDEcontrol1Click() {}
void Tmainwindow::Aboutplatesolution1Click() {}
void Tmainwindow::ShowFITSheader1Click() {}

}  // namespace vv
