#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include "extract/extraction_library.h"
#include "fits/render.h"
#include "sky/angle_text.h"
#include "ui/dde_link.h"
#include "ui/application_title.h"
#include "ui/error_guard.h"
#include "ui/extraction_link.h"
#include "ui/header_cards_window.h"
#include "ui/image_window.h"
#include "ui/layout_font.h"
#include "ui/online_request.h"
#include "ui/path_bytes.h"
#include "ui/scale_menu.h"
#include "ui/startup_state.h"
#include "ui/wait_cursor.h"
#include "viewer/image_request.h"
#include "viewer/recent_files.h"
#include "viewer/result_file.h"

namespace vv {

namespace {

class MainWindowControls : public ViewerControls {
 public:
  MainWindowControls(const MainWindowWidgets& ui, const DisplayScale& scale)
      : ui_(ui), scale_(scale) {}
  DisplayScale displayScale() const override { return scale_; }
  bool useDatamin() const override { return ui_.use_datamin->isChecked(); }
  bool northArrow() const override { return ui_.north_arrow->isChecked(); }
  // The slider position is already the new one while a user action is being
  // handled (actionTriggered), before value() follows.
  int background() const override { return ui_.background->sliderPosition(); }
  int brightness() const override { return ui_.brightness->sliderPosition(); }
  void setEightBitCommandsEnabled(bool enabled) override {
    if (ui_.Saveas8bitFITS1) ui_.Saveas8bitFITS1->setEnabled(enabled);
    if (ui_.Saveas8bitFITSfileadjusted) ui_.Saveas8bitFITSfileadjusted->setEnabled(enabled);
  }
  bool dssReadout() const override { return ui_.dsspolynom->isChecked(); }
  void setScrollPositions(int background, int brightness) override {
    const QSignalBlocker b1(ui_.background), b2(ui_.brightness);
    ui_.background->setValue(background);
    ui_.brightness->setValue(brightness);
  }

 private:
  const MainWindowWidgets& ui_;
  const DisplayScale& scale_;
};

struct LabelSpec {
  QLabel* MainWindowWidgets::*member;
  int left, top, width, height;
  const char* caption;
};

constexpr LabelSpec kLabels[] = {
    {&MainWindowWidgets::Label1, 34, 0, 32, 17, "R.A. "},
    {&MainWindowWidgets::Label2, 34, 32, 36, 17, "DEC."},
    {&MainWindowWidgets::Label3, 28, 71, 38, 17, "Width"},
    {&MainWindowWidgets::Label4, 26, 103, 45, 17, "Height "},
    {&MainWindowWidgets::Label5, 0, 144, 74, 17, "Subsample"},
    {&MainWindowWidgets::Label6, 161, 71, 81, 17, "Hi_comp Dir"},
    {&MainWindowWidgets::Label7, 156, 32, 85, 17, "Data location"},
    {&MainWindowWidgets::Label8, 170, 103, 69, 17, "Result File"},
    {&MainWindowWidgets::Label10, 161, 0, 80, 17, "Data source"},
    {&MainWindowWidgets::Label12, 0, 240, 78, 17, "Background"},
    {&MainWindowWidgets::Label13, 0, 270, 70, 17, "Brightness"},
};

constexpr const char* kDdeLinkHintServer =
    "Status of DDE link. Will become green if link is established. Start first the server "
    "application. ";
constexpr const char* kDdeLinkHintClient =
    "Status of DDE link. Will become green if link is established. Start first VESKAVUE before "
    "client application. ";

}  // namespace

Tmainwindow::Tmainwindow(AppState& state, DialogProvider& dialogs, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      state_(state),
      dialogs_(dialogs),
      requests_({[this](RequestQueue::Handler f) { QTimer::singleShot(0, this, std::move(f)); },
                 [this](const std::string& message) { showErrorBox(this, dialogs_, message); }}) {
  setObjectName(QStringLiteral("mainwindow"));
  setWindowTitle(QStringLiteral("The VESKA DDE controlled Realsky image viewer. "));
  showApplicationTitle(this);
  scale_ = logicalDpiX() / 120.0;
  createControls();
  buildMainMenu();
  scaleMenu_ = new ScaleMenu(this, menuBar(), dialogs_);
  connect(scaleMenu_, &ScaleMenu::chosen, this,
          [this] { guard([this] { displayScaleChosen(); }); });
  controls_ = std::make_unique<MainWindowControls>(ui_, scaleMenu_->scale());
  connectControls();
  addConveniences();
  FormCreate();
}

Tmainwindow::~Tmainwindow() { FormDestroy(); }

void Tmainwindow::createControls() {
  auto* client = new QWidget(this);
  client->setFixedSize(scaled(369, scale_), scaled(304, scale_));
  setCentralWidget(client);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  setFont(layoutFont("MS Sans Serif", 13, scale_));
  auto place = [this](QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(scaled(left, scale_), scaled(top, scale_), scaled(width, scale_),
                   scaled(height, scale_));
  };

  std::vector<std::pair<QString, int>> labelBoxes;
  for (const LabelSpec& spec : kLabels)
    labelBoxes.emplace_back(QString::fromLatin1(spec.caption), scaled(spec.width, scale_));
  const QFont arial = fittedFont(layoutFont("Arial", 15, scale_), labelBoxes);
  for (const LabelSpec& spec : kLabels) {
    auto* label = new QLabel(QString::fromLatin1(spec.caption), client);
    label->setFont(arial);
    place(label, spec.left, spec.top, spec.width, spec.height);
    ui_.*spec.member = label;
  }
  // The link labels take the texts of their states ("<X>DDE server !"), in
  // the italic of the start and upright: each reaches to the client's right
  // edge, and the font is the largest in which every state fits there.
  std::vector<std::pair<QString, int>> statusBoxes;
  for (const char* text : {"DDE server", "<->DDE server", "<X>DDE server !", "DDE client",
                           "<->DDE client", "<X>DDE client !"})
    statusBoxes.emplace_back(QString::fromLatin1(text), scaled(369 - 265, scale_));
  QFont statusFont = fittedFont(layoutFont("MS Sans Serif", 15, scale_), statusBoxes);
  statusFont.setItalic(true);
  statusFont = fittedFont(statusFont, statusBoxes);
  ui_.Labelserver = new QLabel(QStringLiteral("DDE server"), client);
  ui_.Labelserver->setFont(statusFont);
  ui_.Labelserver->setToolTip(QString::fromLatin1(kDdeLinkHintServer));
  place(ui_.Labelserver, 265, 135, 369 - 265, 16);
  ui_.Labelclient = new QLabel(QStringLiteral("DDE client"), client);
  ui_.Labelclient->setFont(statusFont);
  ui_.Labelclient->setToolTip(QString::fromLatin1(kDdeLinkHintClient));
  place(ui_.Labelclient, 265, 151, 369 - 265, 16);
  // Sized to its text, as "Error: 12" is wider than its six blanks.
  ui_.error_get_it = new QLabel(QStringLiteral("      "), client);
  place(ui_.error_get_it, 267, 196, 18, 16);

  auto edit = [&](int left, int top, int width, const char* text, const char* hint) {
    auto* e = new QLineEdit(QString::fromLatin1(text), client);
    place(e, left, top, width, 24);
    e->setToolTip(QString::fromLatin1(hint));
    return e;
  };
  ui_.Edit1 =
      edit(73, 0, 59, "02: 32",
           "Target right ascension. This can be DDE controlled or manual.  Format 23:30.0 or "
           "23.500");
  ui_.Edit2 = edit(73, 32, 59, "+89: 16", "Target declination. Format 89:30.0 or 89.500");
  ui_.Edit3 = edit(73, 71, 59, "20", "Image width in arc minutes.");
  ui_.Edit4 = edit(73, 103, 59, "20", "Image height in arc minutes.");

  ui_.combobox1 = new QComboBox(client);
  ui_.combobox1->setEditable(false);
  for (const char* item : {"1", "2", "4", "5", "10", "20", "25", "50", "100", "250"})
    ui_.combobox1->addItem(QString::fromLatin1(item));
  ui_.combobox1->setCurrentIndex(0);
  ui_.combobox1->setToolTip(QStringLiteral("Sub sampling of basis 1.7 arc seconds/pixel"));
  place(ui_.combobox1, 73, 144, 57, 24);

  auto bar = [&](int top, int height, const char* hint) {
    auto* b = new QScrollBar(Qt::Horizontal, client);
    b->setRange(-100, 100);
    b->setSingleStep(1);
    b->setPageStep(1);
    b->setValue(0);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setInvertedControls(false);  // the right arrow key moves right
    b->setToolTip(QString::fromLatin1(hint));
    place(b, 73, top, 121, height);
    return b;
  };
  ui_.background = bar(241, 21, "Adjust the background.");
  ui_.brightness = bar(270, 20, "Adjust the brightness");

  ui_.Edit6 = edit(242, 71, 114, "",
                   "Location supplement files. (Hh2.dat, Hhh.dat, Hi_comn.lis, Hi_comp.lis, "
                   "Hi_coms.list, Lo_comp.lis)");
  // The data location starts at the demo survey beside the program, so a new
  // user's first "Get It" works; empty when there is none (a request then
  // looks in the start folder).
  ui_.Edit7 = edit(242, 32, 114, "", "Location of Realsky or DSS files.");
  ui_.Edit7->setText(pathText(demoSurveyDir()));
  ui_.Edit8 = edit(242, 103, 114, "real1.fit", "The picture is saved to this file.");

  ui_.Button1 = new QPushButton(QStringLiteral("Get It"), client);
  ui_.Button1->setToolTip(QStringLiteral("Get Realsky  image."));
  place(ui_.Button1, 242, 240, 119, 50);

  auto check = [&](int left, int top, int width, int height, const char* caption,
                   const char* hint) {
    auto* c = new QCheckBox(QString::fromLatin1(caption), client);
    c->setChecked(true);
    if (hint) c->setToolTip(QString::fromLatin1(hint));
    place(c, left, top, width, height);
    return c;
  };
  ui_.north_arrow = check(146, 137, 96, 16, "North arrow", nullptr);
  ui_.showpicture = check(146, 156, 96, 18, "Show picture",
                          "Normally enabled. Can be disabled if only the result file is required. "
                          "(E.g. as DDE slave for VESKA)");
  ui_.dsspolynom =
      check(146, 176, 223, 17, "Measure using DSS polynome",
            "Determine mouse position by using DSS high accuracy polynom fit. Else use "
            "simplified WCS .");
  ui_.prompt_CD = check(146, 194, 95, 18, "Prompt CD", "Prompt for missing CD's");
  ui_.auto_adjust = check(74, 198, 55, 17, "Auto",
                          "Auto range for background and brightness based on histogram.");

  ui_.source_selection = new QComboBox(client);
  ui_.source_selection->setEditable(true);
  ui_.source_selection->setInsertPolicy(QComboBox::NoInsert);
  for (const char* item : {"RealSky N", "RealSky S", "102 CD's DSS ", "Realsky N+S"})
    ui_.source_selection->addItem(QString::fromLatin1(item));
  ui_.source_selection->setCurrentIndex(-1);
  ui_.source_selection->setToolTip(
      QStringLiteral("Select here your Realsky version, North, South, North+South or DSS. "));
  place(ui_.source_selection, 242, 0, 119, 24);

  ui_.use_datamin = check(146, 213, 183, 17, "Use datamin/datamax",
                          "Use the DATAMIN and DATAMAX values of the FITS header as the display "
                          "range.");

  // The check boxes' captions inside their boxes, beside the indicator.
  std::vector<std::pair<QString, int>> checkBoxes;
  QCheckBox* const checks[] = {ui_.north_arrow, ui_.showpicture, ui_.dsspolynom,
                               ui_.prompt_CD,   ui_.auto_adjust, ui_.use_datamin};
  for (QCheckBox* c : checks) {
    const int indicator = c->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, c) +
                          c->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, c);
    checkBoxes.emplace_back(c->text(), c->width() - indicator);
  }
  const QFont checkFont = fittedFont(font(), checkBoxes);
  for (QCheckBox* c : checks) c->setFont(checkFont);

  QWidget* order[] = {ui_.Edit1,
                      ui_.Edit2,
                      ui_.Edit3,
                      ui_.Edit4,
                      ui_.combobox1,
                      ui_.background,
                      ui_.brightness,
                      ui_.Edit6,
                      ui_.Edit7,
                      ui_.Edit8,
                      ui_.Button1,
                      ui_.north_arrow,
                      ui_.showpicture,
                      ui_.dsspolynom,
                      ui_.prompt_CD,
                      ui_.auto_adjust,
                      ui_.source_selection,
                      ui_.use_datamin};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

template <typename F>
void Tmainwindow::guard(F&& handler) {
  guarded(this, dialogs_, std::forward<F>(handler));
}

void Tmainwindow::connectControls() {
  connect(ui_.Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
  for (QLineEdit* e : {ui_.Edit3, ui_.Edit4})
    connect(e, &QLineEdit::textChanged, this, [this] { Edit3Change(); });
  connect(ui_.combobox1, &QComboBox::currentIndexChanged, this, [this] { Edit3Change(); });
  // Only what the user does to a bar is a scroll event; positions set by the
  // program (the auto-range, the settings) render nothing.
  for (QScrollBar* b : {ui_.background, ui_.brightness})
    connect(b, &QAbstractSlider::actionTriggered, this,
            [this] { guard([this] { backgroundScroll(); }); });
}

void Tmainwindow::paintEvent(QPaintEvent* event) {
  FormPaint();
  QMainWindow::paintEvent(event);
}

void Tmainwindow::FormPaint() { state_.ddeReady = true; }

bool Tmainwindow::autoAdjust() const { return ui_.auto_adjust->isChecked(); }

void Tmainwindow::Edit3Change() { state_.imageWindowStale = true; }

void Tmainwindow::setImageCommandsEnabled(bool enabled) {
  if (ui_.SaveasBMP1) ui_.SaveasBMP1->setEnabled(enabled);
  if (ui_.SaveFinderChart1) ui_.SaveFinderChart1->setEnabled(enabled);
  if (ui_.ShowFITSheader1) ui_.ShowFITSheader1->setEnabled(enabled);
  if (ui_.AllHeaderCards1) ui_.AllHeaderCards1->setEnabled(enabled);
}

Result Tmainwindow::loadExtractionLibrary() {
  return openExtractionLink(state_.extractionLibraryPath, extraction_);
}

void Tmainwindow::setExtractionLink(std::unique_ptr<ExtractionLink> link) {
  extraction_ = std::move(link);
  std::string message;
  onlineSurveys_ = extraction_ ? extraction_->onlineSurveys(message) : std::vector<OnlineSurvey>{};
  const int selected = ui_.source_selection->currentIndex();
  while (ui_.source_selection->count() > kLocalSourceCount)
    ui_.source_selection->removeItem(ui_.source_selection->count() - 1);
  for (const OnlineSurvey& s : onlineSurveys_)
    ui_.source_selection->addItem(QString::fromStdString(s.title));
  if (pendingSourceIndex_ >= 0) {
    selectDataSource(pendingSourceIndex_);
  } else {
    ui_.source_selection->setCurrentIndex(selected < ui_.source_selection->count() ? selected : -1);
  }
  // A malformed surveys.conf: its line named once; the built-in services stay.
  if (!message.empty()) showErrorBox(this, dialogs_, message);
}

void Tmainwindow::selectDataSource(int index) {
  QComboBox* box = ui_.source_selection;
  pendingSourceIndex_ = index >= box->count() ? index : -1;
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void Tmainwindow::unloadExtractionLibrary() { extraction_.reset(); }

void Tmainwindow::recreateImageWindow() {
  if (imageWindow_) {
    // pos() is the frame's top-left once the window manager framed it.
    state_.imageWindowLeft = imageWindow_->x();
    state_.imageWindowTop = imageWindow_->y();
    // Deferred: a centring click replaces the very window it came from.
    imageWindow_->deleteLater();
  }
  ShownImage carried = imageWindow_ ? std::move(imageWindow_->document()) : ShownImage{};
  imageWindow_ = new TRealsky(this, std::move(carried), *controls_, dialogs_, scale_);
  imageWindow_->placeFrame(QPoint(state_.imageWindowLeft, state_.imageWindowTop));
  connect(imageWindow_, &TRealsky::centreHereClicked, this, [this] { centringClick(); });
  connect(imageWindow_, &TRealsky::positionClicked, this, [this] { sendClickedPosition(); });
  connect(imageWindow_, &TRealsky::shownChanged, this,
          [this](bool shown) { setImageCommandsEnabled(shown); });
  connect(imageWindow_, &TRealsky::statusChanged, this, [this](const QString& text) {
    if (ui_.statusLine) ui_.statusLine->setText(text);
  });
  overlayItemToggled();
}

ShownImage& Tmainwindow::shown() { return imageWindow_->document(); }

void Tmainwindow::Button1Click() {
  // One request at a time: one that comes from anywhere while an online
  // request runs waits for it.
  if (requests_.running()) {
    requests_.deferIfWaiting([this] { Button1Click(); });
    return;
  }
  const WaitCursor wait;
  setApplicationTitle(QStringLiteral(". . . . ."));
  ui_.error_get_it->setText(QString());

  RequestTexts texts;
  texts.ra = ui_.Edit1->text().toStdString();
  texts.dec = ui_.Edit2->text().toStdString();
  texts.width = ui_.Edit3->text().toStdString();
  texts.height = ui_.Edit4->text().toStdString();
  texts.subsample = ui_.combobox1->currentText().toStdString();
  texts.supplementDir = pathBytes(ui_.Edit6->text());
  texts.dataDir = pathBytes(ui_.Edit7->text());
  texts.resultFile = pathBytes(ui_.Edit8->text());
  texts.sourceIndex = ui_.source_selection->currentIndex();
  texts.promptCd = ui_.prompt_CD->isChecked();
  ExtractionRequest request = imageRequestFor(texts, state_.startDirectory);
  request.ownerWindow = static_cast<std::uintptr_t>(winId());

  if (!extraction_) throw std::runtime_error("libgetdss.so is not loaded");
  int result = 0;
  std::string words;
  if (const OnlineSurvey* survey = onlineSurveyAt(onlineSurveys_, texts.sourceIndex)) {
    const OnlineResult online = runOnlineRequest(request, *survey);
    result = online.status;
    words = online.message;
  } else {
    result = extraction_->imageExtract(request);
  }

  ui_.error_get_it->setToolTip(result != 0 && !words.empty()
                                   ? QString::fromStdString(libraryErrorWithWords(result, words))
                                   : QString());
  QPalette palette = ui_.error_get_it->palette();
  palette.setColor(QPalette::WindowText,
                   result != 0 ? QColor(Qt::red) : palette.color(QPalette::Button));
  ui_.error_get_it->setText(QString::fromStdString(libraryErrorText(result)));
  ui_.error_get_it->setPalette(palette);
  ui_.error_get_it->adjustSize();

  shown().file = shownFitsFile(texts.resultFile, state_.startDirectory);
  if (result == 0 && state_.arguments.size() <= 2 && ui_.showpicture->isChecked())
    showRequestedPicture(texts.resultFile);
  setApplicationTitle(QStringLiteral("VESKAVUE"));
  linksRequestFinished(request.ra, request.dec, result == 0);
}

OnlineResult Tmainwindow::runOnlineRequest(const ExtractionRequest& request,
                                           const OnlineSurvey& survey) {
  // What arrives meanwhile runs once this handler has returned.
  const RequestQueue::Online running(requests_);
  return runOnline(this, QStringLiteral("VESKAVUE"), QString::fromStdString(survey.title),
                   [&](const SurveyProgress& progress) {
                     return extraction_->imageExtractFromSurvey(request, survey.name, progress);
                   });
}

void Tmainwindow::showRequestedPicture(const std::string& file) {
  if (state_.imageWindowStale) {
    recreateImageWindow();
    state_.imageWindowStale = false;
  }
  imageWindow_->show();
  imageWindow_->activateWindow();
  imageWindow_->setFocus();
  showFitsImage(file, shown(), *imageWindow_, controls(), autoAdjust());
}

void Tmainwindow::centringClick() {
  imageWindow_->setCaption("Centering on this mouse position");
  const SkyPosition at = shown().lastMousePosition;
  ui_.Edit1->setText(QString::fromStdString(raToMinutesText(at.ra, ':')));
  ui_.Edit2->setText(QString::fromStdString(decToMinutesText(at.dec, ':')));
  Button1Click();
}

void Tmainwindow::setUpDisplayScale(const std::string& settingsPath) {
  scaleMenu_->setUp(settingsPath);
}

const DisplayScale& Tmainwindow::displayScale() const { return scaleMenu_->scale(); }

void Tmainwindow::chooseDisplayScale(const DisplayScale& scale) { scaleMenu_->choose(scale); }

void Tmainwindow::displayScaleChosen() {
  // The shown picture follows at once, as after a scroll of the bars.
  if (imageWindow_ && imageWindow_->isVisible() && !shown().file.empty()) {
    const WaitCursor wait;
    showFitsImage(shown().file, shown(), *imageWindow_, controls(), autoAdjust());
  }
}

void Tmainwindow::backgroundScroll() {
  const WaitCursor wait;
  showFitsImage(shown().file, shown(), *imageWindow_, controls(), false);
  imageWindow_->repaint();
}

}  // namespace vv
