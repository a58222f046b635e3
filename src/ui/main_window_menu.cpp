// The main menu and its commands.
#include "ui/main_window.h"

#include <stdexcept>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QKeySequence>
#include <QLabel>
#include <QStatusBar>
#include <QProgressDialog>

#include "fits/convert8.h"
#include "fits/file_name.h"
#include "fits/render.h"
#include "ui/error_guard.h"
#include "ui/extraction_link.h"
#include "ui/file_drop.h"
#include "ui/image_window.h"
#include "ui/online_request.h"
#include "ui/picture_save.h"
#include "viewer/object_catalogue.h"
#include "viewer/info_texts.h"
#include "viewer/result_file.h"
#include "ui/path_bytes.h"
#include "ui/view_menu.h"
#include "ui/recent_files_menu.h"
#include "ui/header_cards_window.h"
#include "viewer/header_cards.h"
#include "ui/finder_chart_save.h"
#include "ui/wait_cursor.h"

namespace vv {

namespace {

constexpr const char* kLoadTitle = "Open";
constexpr const char* kLoadFilter = "8, 16, 32 and -32 bit FITS files (*.fit*)|*.FIT*";
constexpr const char* kBatchTitle = "Select multiple  files to convert to 8 bit FITS";
constexpr const char* kUsingSettingsFilter =
    "16 and -32 bit FITS files (*.FIT;*.FITS)|*.FIT;*.FITS";
constexpr const char* kDataminFilter = "16 and -32 bit FITS files (*.fit*)|*.FIT*";
constexpr const char* kBmpBatchFilter = "8, 16 and -32 bit FITS files (*.fit*)|*.FIT*";
constexpr const char* kEightBitFilter = "8 bit FITS files (*.fit8)|*.FIT8";

QString ascii(const char* text) { return QString::fromLatin1(text); }

// What "&Load FITS file" does with the chosen path, and a dropped file too.
void openForDisplay(Tmainwindow& w, const std::string& path) {
  w.recreateImageWindow();
  w.imageWindow()->show();
  w.shown().file = path;
  showFitsImage(path, w.shown(), *w.imageWindow(), w.controls(), w.autoAdjust());
  w.rememberRecentFile(path);
}

void convertShowingRefusal(Tmainwindow& w, const std::string& source, const std::string& target,
                           bool adjust) {
  const ConversionOutcome outcome =
      convertTo8BitFits(source, target, adjust, w.shown().fits, w.controls());
  if (outcome.warns())
    w.dialogs().message(&w, pathText(outcome.caption), pathText(outcome.text),
                        MessageIcon::warning);
}

// "Save as 8 bit FITS" and its adjusted twin.
// Viewer controls with the standard display scale in place of the chosen
// one: the 8-bit conversion maps through the display range alone, so the
// auto-range before it is the histogram's over that range, whatever scale
// the pictures are shown in.
class StandardScaleControls : public ViewerControls {
 public:
  explicit StandardScaleControls(ViewerControls& shown) : shown_(shown) {}
  bool useDatamin() const override { return shown_.useDatamin(); }
  bool northArrow() const override { return shown_.northArrow(); }
  int background() const override { return shown_.background(); }
  int brightness() const override { return shown_.brightness(); }
  bool dssReadout() const override { return shown_.dssReadout(); }
  void setEightBitCommandsEnabled(bool enabled) override {
    shown_.setEightBitCommandsEnabled(enabled);
  }
  void setScrollPositions(int background, int brightness) override {
    shown_.setScrollPositions(background, brightness);
  }

 private:
  ViewerControls& shown_;
};

void saveAsEightBit(Tmainwindow& w, bool adjust) {
  const std::string source = w.shown().file;
  for (;;) {
    const std::optional<QString> chosen = w.dialogs().saveFile(
        &w, pathText(eightBitNameOf(source)), ascii(kEightBitFilter), w.SaveDialog1);
    if (!chosen) return;
    const std::string target = pathBytes(*chosen);
    // Confirming the source itself converts nothing and asks again.
    if (sameFile(target, source)) continue;
    convertShowingRefusal(w, source, target, adjust);
    return;
  }
}

// The frame of the three batch conversions: the chosen files in the dialog's
// order under the hour-glass pointer (restored also when a step throws), with
// a progress dialog whose Cancel ends the batch after the current file.
template <typename Step>
void runBatch(Tmainwindow& w, const char* filter, Step step) {
  const QStringList files = w.dialogs().openFiles(&w, ascii(kBatchTitle), ascii(filter),
                                                  OpenFileOptions{.multiple = true}, w.OpenDialog1);
  if (files.isEmpty()) return;
  const WaitCursor wait;
  const auto n = static_cast<int>(files.size());
  QProgressDialog progress(&w);
  progress.setWindowTitle(ascii(kBatchTitle));
  progress.setWindowModality(Qt::WindowModal);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.setMinimumDuration(500);
  progress.setRange(0, n);
  for (int i = 0; i < n; ++i) {
    progress.setLabelText(
        QStringLiteral("File %1 of %2\n%3").arg(i + 1).arg(n).arg(QFileInfo(files[i]).fileName()));
    progress.setValue(i);
    if (progress.wasCanceled()) return;
    step(pathBytes(files[i]));
  }
  progress.setValue(n);
}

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

void Tmainwindow::buildMainMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  file->menuAction()->setObjectName(QStringLiteral("File1"));
  ui_.LoadFITSfile1 = addItem(file, "LoadFITSfile1", "&Load FITS file", Qt::CTRL | Qt::Key_L);
  ui_.SaveasBMP1 = addItem(file, "SaveasBMP1", "Save as &BMP", Qt::CTRL | Qt::Key_B, false);
  QMenu* extra = file->addMenu(QStringLiteral("Extra tools:"));
  extra->setObjectName(QStringLiteral("Extratool1"));
  extra->menuAction()->setObjectName(QStringLiteral("Extratool1"));
  ui_.Saveas8bitFITS1 =
      addItem(extra, "Saveas8bitFITS1", "Save as 8 bit FITS", Qt::CTRL | Qt::Key_W, false);
  ui_.Saveas8bitFITSfileadjusted =
      addItem(extra, "Saveas8bitFITSfileadjusted",
              "Save as 8 bit FITS file using current brightness and background settings.",
              Qt::CTRL | Qt::Key_F, false);
  addSeparator(extra, "N4");
  ui_.Convertallfiles8bitFITS1 =
      addItem(extra, "Convertallfiles8bitFITS1",
              "Convert selected FITS files to 8 bit FITS. Using settings");
  ui_.ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1 = addItem(
      extra, "ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1",
      "Convert selected FITS files to 8 bit FITS. Using datamin, datamax  from FITS header");
  ui_.ConvertallFITStoBMP1 = addItem(
      extra, "ConvertallFITStoBMP1",
      "Convert selected FITS files to BMP using current brightness and background settings.");
  ui_.FindObject1 = addItem(file, "FindObject1", "&Find object", Qt::CTRL | Qt::Key_G);
  ui_.FindObject1->setText(QStringLiteral("&Find object\u2026"));
  addSeparator(file, "N1");
  ui_.Savesetting1 = addItem(file, "Savesetting1", "S&ave settings", Qt::CTRL | Qt::Key_S);
  ui_.Exit1 = addItem(file, "Exit1", "&Exit", Qt::CTRL | Qt::Key_X);

  viewMenu_ = new ViewMenu(this, menuBar(), ui_);
  connect(viewMenu_, &ViewMenu::overlayChanged, this, [this] { overlayItemToggled(); });
  connect(viewMenu_, &ViewMenu::finderChartAsked, this,
          [this] { guarded(this, dialogs_, [this] { SaveFinderChart1Click(); }); });
  // The overlay follows the readout's solution.
  connect(ui_.dsspolynom, &QCheckBox::toggled, this, [this](bool polynomial) {
    if (imageWindow_) imageWindow_->setOverlayPolynomial(polynomial);
  });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help"));
  help->menuAction()->setObjectName(QStringLiteral("Help"));
  ui_.About1 = addItem(help, "About1", "&About VESKAVUE");
  addSeparator(help, "N2");
  ui_.AboutDSS1 = addItem(help, "AboutDSS1", "About DSS");
  ui_.AboutDDEcontrol1 = addItem(help, "AboutDDEcontrol1", "About DDE control");
  ui_.Aboutplatesolution1 = addItem(help, "Aboutplatesolution1", "About plate solution");
  addSeparator(help, "N3");
  ui_.ShowFITSheader1 = addItem(help, "ShowFITSheader1", "Show FITS header", {}, false);

  // The layout's hints; there is no status line to show them.
  ui_.Savesetting1->setStatusTip(QStringLiteral("Make settings permanent."));
  for (QAction* a : {ui_.Convertallfiles8bitFITS1,
                     ui_.ConvertselectedFITSfilesto8bitFITSUsingdatamindatamaxfromFITSheader1})
    a->setStatusTip(QStringLiteral("Convert 16 and -32 bits FITS files to 8 bit FITS"));
  ui_.ConvertallFITStoBMP1->setStatusTip(QStringLiteral("Convert all FITS files to BMP format"));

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

void Tmainwindow::Saveas8bitFITS1Click() { saveAsEightBit(*this, false); }

void Tmainwindow::Saveas8bitFITSfileadjustedClick() { saveAsEightBit(*this, true); }

void Tmainwindow::Convertallfiles8bitFITS1_usingsettingsClick() {
  runBatch(*this, kUsingSettingsFilter, [this](const std::string& f) {
    const bool adjust = ui_.auto_adjust->isChecked();
    if (adjust) {
      StandardScaleControls standard(controls());
      AutoRangeFitsImage(f, shown().fits, *imageWindow(), standard);
    }
    convertShowingRefusal(*this, f, eightBitNameOf(f), adjust);
  });
}

void Tmainwindow::Convertallfiles8bitFITS1_datamindatamaxClick() {
  runBatch(*this, kDataminFilter, [this](const std::string& f) {
    convertShowingRefusal(*this, f, eightBitNameOf(f), false);
  });
}

void Tmainwindow::ConvertallFITStoBMP1Click() {
  // A window this batch made goes as soon as the next file replaces it, not
  // when the event loop runs again: no event of its own can be under way, and
  // a folder of large plates would otherwise be held in memory all at once.
  TRealsky* made = nullptr;
  runBatch(*this, kBmpBatchFilter, [this, &made](const std::string& f) {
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
  if (extraction_)
    online = [this](const std::string& name,
                    std::string& message) -> std::optional<SkyPositionDegrees> {
      SkyPositionDegrees p;
      // What arrives meanwhile runs after the request the lookup leads to.
      const RequestQueue::Online running(requests_, RequestQueue::AfterOnline::callerDrains);
      const OnlineResult r =
          runOnline(this, QStringLiteral("VESKAVUE"),
                    QStringLiteral("Looking up %1").arg(QString::fromStdString(name)),
                    [&](const SurveyProgress& progress) {
                      return extraction_->resolveObjectName(name, p.ra, p.dec, progress);
                    });
      if (r.status == 0) return p;
      message = libraryErrorWithWords(r.status, r.message);
      return std::nullopt;
    };
  std::string message;
  const std::optional<FoundObject> found = findObject(text->toStdString(), online, message);
  if (!found) {
    dialogs_.message(this, QStringLiteral("Find object"), QString::fromStdString(message),
                     MessageIcon::warning);
    requests_.drain();
    return;
  }
  const TargetTexts t = targetTextsFor(found->position);
  ui_.Edit1->setText(QString::fromStdString(t.ra));
  ui_.Edit2->setText(QString::fromStdString(t.dec));
  Button1Click();
  requests_.drain();
}

void Tmainwindow::overlayItemToggled() {
  if (!imageWindow_ || !viewMenu_) return;
  imageWindow_->setOverlayShown(viewMenu_->shown());
  imageWindow_->setOverlayFields(viewMenu_->fields());
}

void Tmainwindow::SaveFinderChart1Click() {
  saveFinderChart(this, dialogs_, ChartDialog1, shown(), imageWindow()->picture(),
                  ui_.dsspolynom->isChecked(), controls().displayScale().invert);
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
  const std::string path = shown().file;
  HeaderCards header = readHeaderCards(path);
  if (!header.failure.empty()) {
    dialogs_.message(this, QStringLiteral("All header cards"),
                     pathText(path + "\n\r" + header.failure), MessageIcon::warning);
    return;
  }
  if (!headerCards_) headerCards_ = new HeaderCardsWindow(this);
  headerCards_->showHeader(path, std::move(header));
  headerCards_->show();
  headerCards_->raise();
  headerCards_->activateWindow();
}

}  // namespace vv
