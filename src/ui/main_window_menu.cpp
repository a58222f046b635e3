// The main menu and its commands.
#include "ui/main_window.h"

#include <numbers>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QKeySequence>
#include <QLabel>
#include <QStatusBar>

#include "fits/file_name.h"
#include "ui/compare_epochs.h"
#include "ui/eight_bit_commands.h"
#include "ui/error_guard.h"
#include "ui/main_menu.h"
#include "ui/extraction_link.h"
#include "ui/file_drop.h"
#include "ui/image_window.h"
#include "ui/online_request.h"
#include "ui/picture_save.h"
#include "ui/request_panel.h"
#include "viewer/object_catalogue.h"
#include "viewer/info_texts.h"
#include "viewer/result_file.h"
#include "ui/path_bytes.h"
#include "ui/view_menu.h"
#include "ui/recent_files_menu.h"
#include "ui/sky_files_menu.h"
#include "ui/header_cards_window.h"
#include "viewer/header_cards.h"
#include "ui/finder_chart_save.h"
#include "ui/wait_cursor.h"

namespace vv {

namespace {

constexpr const char* kLoadTitle = "Open";
constexpr const char* kLoadFilter = "8, 16, 32 and -32 bit FITS files (*.fit*)|*.FIT*";
constexpr const char* kBmpBatchFilter = "8, 16 and -32 bit FITS files (*.fit*)|*.FIT*";

QString ascii(const char* text) { return QString::fromLatin1(text); }

// What "&Load FITS file" does with the chosen path, and a dropped file too.
void openForDisplay(Tmainwindow& w, const std::string& path) {
  w.recreateImageWindow();
  w.imageWindow()->show();
  w.shown().setFile(path);
  showFitsImage(path, w.shown(), *w.imageWindow(), w.controls(), w.autoAdjust());
  w.rememberRecentFile(path);
}

}  // namespace

void Tmainwindow::buildMainMenu() {
  buildFileMenu(menuBar(), ui_);

  viewMenu_ = new ViewMenu(this, menuBar(), ui_, dialogs_);
  new CompareEpochs(this, dialogs_, *viewMenu_->frames(), epochRequestRoad());
  connect(viewMenu_, &ViewMenu::overlayChanged, this, [this] { overlayItemToggled(); });
  connect(viewMenu_, &ViewMenu::finderChartAsked, this,
          [this] { guarded(this, dialogs_, [this] { SaveFinderChart1Click(); }); });
  // The overlay follows the readout's solution.
  connect(ui_.dsspolynom, &QCheckBox::toggled, this, [this](bool polynomial) {
    if (imageWindow_) imageWindow_->setOverlayPolynomial(polynomial);
  });

  buildHelpMenu(menuBar(), ui_);
  skyFiles_ = new SkyFilesMenu(
      this, qobject_cast<QMenu*>(ui_.FindObject1->parent()), ui_.FindObject1, dialogs_,
      [this] { return imageWindow(); }, [this] { return extraction_.get(); }, requests_);

  const std::pair<QAction*, void (Tmainwindow::*)()> handlers[] = {
      {ui_.LoadFITSfile1, &Tmainwindow::LoadFITSfile1Click},
      {ui_.SaveasBMP1, &Tmainwindow::SaveasBMP1Click},
      {ui_.Saveas8bitFITS1, &Tmainwindow::Saveas8bitFITS1Click},
      {ui_.Saveas8bitFITSfileadjusted, &Tmainwindow::Saveas8bitFITSfileadjustedClick},
      {ui_.Convertallfiles8bitFITS1, &Tmainwindow::Convertallfiles8bitFITS1_usingsettingsClick},
      {ui_.ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1,
       &Tmainwindow::Convertallfiles8bitFITS1_datamindatamaxClick},
      {ui_.ConvertallFITStoBMP1, &Tmainwindow::ConvertallFITStoBMP1Click},
      {ui_.Savesetting1, &Tmainwindow::Savesetting1Click},
      {ui_.Exit1, &Tmainwindow::Exit1Click},
      {ui_.About1, &Tmainwindow::About1Click},
      {ui_.AboutDSS1, &Tmainwindow::AboutDSS1Click},
      {ui_.AboutDDEcontrol1, &Tmainwindow::AboutDDEcontrol1Click},
      {ui_.Aboutplatesolution1, &Tmainwindow::Aboutplatesolution1Click},
      {ui_.ShowFITSheader1, &Tmainwindow::ShowFITSheader1Click},
      {ui_.FindObject1, &Tmainwindow::FindObject1Click},
  };
  for (const auto& [item, handler] : handlers)
    connect(item, &QAction::triggered, this,
            [this, handler] { guarded(this, dialogs_, [this, handler] { (this->*handler)(); }); });

  // A FITS file dropped onto this window or onto the image window (whichever
  // one is current) opens as "&Load FITS file" opens it.
  auto* drops = new FileDropFilter(
      [this](const QString& path) {
        guarded(this, dialogs_, [this, path] { openForDisplay(*this, pathBytes(path)); });
      },
      [](QObject* child) { return qobject_cast<TRealsky*>(child) != nullptr; }, this);
  drops->watch(this);
}

void Tmainwindow::LoadFITSfile1Click() {
  const QString path = dialogs_.openFile(this, ascii(kLoadTitle), ascii(kLoadFilter), OpenDialog1);
  if (path.isEmpty()) return;
  openForDisplay(*this, pathBytes(path));
}

void Tmainwindow::openFitsForDisplay(const QString& path) {
  openForDisplay(*this, pathBytes(path));
}

void Tmainwindow::SaveasBMP1Click() { savePictureOf(*imageWindow(), this, dialogs_, SaveDialog1); }

void Tmainwindow::Saveas8bitFITS1Click() {
  saveAsEightBit(this, dialogs_, SaveDialog1, shown(), controls(), false);
}

void Tmainwindow::Saveas8bitFITSfileadjustedClick() {
  saveAsEightBit(this, dialogs_, SaveDialog1, shown(), controls(), true);
}

void Tmainwindow::Convertallfiles8bitFITS1_usingsettingsClick() {
  convertChosenToEightBit(this, dialogs_, OpenDialog1, true, autoAdjust(), shown().fits,
                          *imageWindow(), controls());
}

void Tmainwindow::Convertallfiles8bitFITS1_datamindatamaxClick() {
  convertChosenToEightBit(this, dialogs_, OpenDialog1, false, false, shown().fits, *imageWindow(),
                          controls());
}

void Tmainwindow::ConvertallFITStoBMP1Click() {
  // A window this batch made goes as soon as the next file replaces it, not
  // when the event loop runs again: no event of its own can be under way, and
  // a folder of large plates would otherwise be held in memory all at once.
  TRealsky* made = nullptr;
  runBatch(this, dialogs_, OpenDialog1, kBmpBatchFilter, [this, &made](const std::string& f) {
    recreateImageWindow();  // left hidden
    delete made;
    made = imageWindow();
    showFitsImage(f, shown(), *imageWindow(), controls(), autoAdjust());
    savePicture(imageWindow()->picture(), bmpNameOf(f), f, false);
  });
}

// At once, no question, nothing saved; the window's destruction does the rest.
void Tmainwindow::Exit1Click() { QCoreApplication::exit(0); }

namespace {
void showInfoBox(Tmainwindow& w, const InfoBoxText& box) {
  w.dialogs().message(&w, QString::fromLatin1(box.caption.data(), qsizetype(box.caption.size())),
                      QString::fromLatin1(box.text.data(), qsizetype(box.text.size())),
                      MessageIcon::none);
}
}  // namespace

void Tmainwindow::About1Click() { showInfoBox(*this, aboutVeskavueText()); }
void Tmainwindow::AboutDSS1Click() { showInfoBox(*this, aboutDssText()); }
void Tmainwindow::AboutDDEcontrol1Click() { showInfoBox(*this, aboutDdeText()); }
void Tmainwindow::Aboutplatesolution1Click() { showInfoBox(*this, aboutPlateSolutionText()); }

void Tmainwindow::ShowFITSheader1Click() {
  // The user's regional decimal separator, as it is now.
  const std::string separator = QLocale::system().decimalPoint().toStdString();
  showInfoBox(*this, {kFitsHeaderCaption, fitsHeaderText(shown().fits.header, separator)});
}

void Tmainwindow::FindObject1Click() {
  const std::optional<QString> text = dialogs_.askText(
      this, QStringLiteral("Find object"),
      QStringLiteral("Object name (M31, NGC 7000, Vega) or position (00 42 44.3 +41 16 09):"));
  if (!text || text->trimmed().isEmpty()) return;
  OnlineResolver online;
  // What arrives during the lookup runs after the request it leads to.
  if (extraction_) online = onlineObjectResolver(this, *extraction_, requests_);
  std::string message;
  const std::optional<FoundObject> found = findObject(text->toStdString(), online, message);
  if (!found) {
    dialogs_.message(this, QStringLiteral("Find object"), QString::fromStdString(message),
                     MessageIcon::warning);
    requests_.drain();
    return;
  }
  constexpr double kDegree = std::numbers::pi / 180;
  const std::string name = found->by == FoundBy::BuiltinList ? found->name
                           : found->by == FoundBy::Resolver  ? text->trimmed().toStdString()
                                                             : std::string();
  requestPanel_->showExactTarget({found->position.ra * kDegree, found->position.dec * kDegree},
                                 name);
  Button1Click();
  requests_.drain();
}

void Tmainwindow::overlayItemToggled() {
  if (imageWindow_ && viewMenu_) viewMenu_->applyTo(*imageWindow_);
}

void Tmainwindow::SaveFinderChart1Click() {
  saveFinderChart(this, dialogs_, ChartDialog1, shown(), imageWindow()->picture(),
                  ui_.dsspolynom->isChecked(), shown().scale.invert);
}

// --- Conveniences beside the layout's items: the status line, Ctrl+O and
// Ctrl+Q, Return in an edit box, the recent files and "All header cards...".

void Tmainwindow::addConveniences() {
  // The status line: three lines of what the image window reads under the
  // pointer, as wide as the window whatever the text (the window keeps its
  // size).
  ui_.statusLine = new QLabel(this);
  ui_.statusLine->setObjectName(QStringLiteral("statusLine"));
  ui_.statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  ui_.statusLine->setFixedHeight(3 * ui_.statusLine->fontMetrics().lineSpacing() + 4);
  ui_.statusLine->setTextFormat(Qt::PlainText);
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(ui_.statusLine, 1);
  // Beside the layout's short-cuts, which stay the first ones (and are shown).
  ui_.LoadFITSfile1->setShortcuts(
      {ui_.LoadFITSfile1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O)});
  ui_.Exit1->setShortcuts({ui_.Exit1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q)});

  for (QLineEdit* e : {ui_.Edit1, ui_.Edit2, ui_.Edit3, ui_.Edit4, ui_.Edit6, ui_.Edit7, ui_.Edit8})
    connect(e, &QLineEdit::returnPressed, this,
            [this] { guarded(this, dialogs_, [this] { Button1Click(); }); });

  // After "&Load FITS file", as the files it opened.
  recent_ = new RecentFilesMenu(this, qobject_cast<QMenu*>(ui_.LoadFITSfile1->parent()),
                                ui_.SaveasBMP1, dialogs_, ui_);
  connect(recent_, &RecentFilesMenu::openAsked, this, [this](const std::string& path) {
    guarded(this, dialogs_, [this, &path] { openFitsForDisplay(pathText(path)); });
  });

  // Beside "Show FITS header", enabled with it.
  QMenu* help = qobject_cast<QMenu*>(ui_.ShowFITSheader1->parent());
  ui_.AllHeaderCards1 = help->addAction(QStringLiteral("All header cards\u2026"));
  ui_.AllHeaderCards1->setObjectName(QStringLiteral("AllHeaderCards1"));
  ui_.AllHeaderCards1->setEnabled(ui_.ShowFITSheader1->isEnabled());
  connect(ui_.AllHeaderCards1, &QAction::triggered, this,
          [this] { guarded(this, dialogs_, [this] { AllHeaderCards1Click(); }); });
}

void Tmainwindow::useRecentFiles(const std::string& configPath) { recent_->use(configPath); }

void Tmainwindow::rememberRecentFile(const std::string& path) { recent_->remember(path); }

HeaderCardsWindow* Tmainwindow::headerCardsWindow() const { return headerCards_; }

void Tmainwindow::AllHeaderCards1Click() {
  HeaderCardsWindow::showCardsOf(shown().file, headerCards_, this, dialogs_);
}

}  // namespace vv
