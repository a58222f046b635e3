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
#include "ui/dde_lights.h"
#include "ui/path_bytes.h"
#include "ui/request_panel.h"
#include "ui/scale_menu.h"
#include "ui/view_menu.h"
#include "ui/startup_state.h"
#include "ui/wait_cursor.h"
#include "links/request_failure.h"
#include "viewer/image_request.h"
#include "viewer/recent_files.h"
#include "viewer/result_file.h"

namespace vv {

Tmainwindow::Tmainwindow(AppState& state, DialogProvider& dialogs, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      state_(state),
      dialogs_(dialogs),
      // Through a timer, not a zero single shot (a posted event): a handler
      // whose failure opens a box would run that box's loop inside the
      // delivery of posted events, which then delivers none of those queued
      // behind it (pokes among them) until the box is closed.
      requests_({[this](RequestQueue::Handler f) { QTimer::singleShot(1, this, std::move(f)); },
                 [this](const std::string& message) { showErrorBox(this, dialogs_, message); }}) {
  setObjectName(QStringLiteral("mainwindow"));
  setWindowTitle(QStringLiteral("The VESKA DDE controlled Realsky image viewer. "));
  showApplicationTitle(this);
  scale_ = logicalDpiX() / 120.0;
  auto* client = new QWidget(this);
  client->setFixedSize(scaled(369, scale_), scaled(304, scale_));
  setCentralWidget(client);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  setFont(layoutFont("MS Sans Serif", 13, scale_));
  requestPanel_ = std::make_unique<RequestPanel>(client, scale_, ui_, dialogs_);
  ddeLights_ = std::make_unique<DdeLights>(client, scale_, ui_);
  buildMainMenu();
  scaleMenu_ = new ScaleMenu(this, menuBar(), dialogs_);
  connect(scaleMenu_, &ScaleMenu::chosen, this,
          [this] { guard([this] { displayScaleChosen(); }); });
  controls_ = std::make_unique<PanelControls>(ui_, scaleMenu_->scale());
  connectControls();
  addConveniences();
  FormCreate();
}

Tmainwindow::~Tmainwindow() { FormDestroy(); }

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

void Tmainwindow::FormPaint() { dde_->setReady(); }

bool Tmainwindow::autoAdjust() const { return ui_.auto_adjust->isChecked(); }

void Tmainwindow::Edit3Change() { imageWindowStale_ = true; }

void Tmainwindow::setImageCommandsEnabled(bool enabled) {
  if (ui_.SaveasBMP1) ui_.SaveasBMP1->setEnabled(enabled);
  if (ui_.SaveFinderChart1) ui_.SaveFinderChart1->setEnabled(enabled);
  if (ui_.InstrumentFieldMenu1) ui_.InstrumentFieldMenu1->setEnabled(enabled);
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
  requestPanel_->listOnlineSurveys(onlineSurveys_);
  // A malformed surveys.conf: its line named once; the built-in services stay.
  if (!message.empty()) showErrorBox(this, dialogs_, message);
}

void Tmainwindow::selectDataSource(int index) { requestPanel_->selectDataSource(index); }

void Tmainwindow::unloadExtractionLibrary() { extraction_.reset(); }

void Tmainwindow::recreateImageWindow() {
  if (imageWindow_) {
    // pos() is the frame's top-left once the window manager framed it.
    imageWindowPlace_ = imageWindow_->pos();
    // Deferred: a centring click replaces the very window it came from.
    imageWindow_->deleteLater();
  }
  ShownImage carried = imageWindow_ ? std::move(imageWindow_->document()) : ShownImage{};
  if (!imageWindow_) carried.scale = displayScale();
  imageWindow_ = new TRealsky(this, std::move(carried), *controls_, dialogs_, scale_);
  imageWindow_->placeFrame(imageWindowPlace_);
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
  requestPanel_->clearResult();

  const RequestTexts texts = requestPanel_->texts();
  ExtractionRequest request = imageRequestFor(texts, state_.startDirectory);
  request.ownerWindow = static_cast<std::uintptr_t>(winId());

  if (!extraction_) throw std::runtime_error("libgetdss.so is not loaded");
  int result = 0;
  std::string words, detail;
  if (const OnlineSurvey* survey = onlineSurveyAt(onlineSurveys_, texts.sourceIndex)) {
    const OnlineResult online = runOnlineRequest(request, *survey);
    result = online.status;
    words = online.message;
    detail = online.detail.empty() ? online.message : online.detail;
  } else {
    result = extraction_->imageExtract(request);
  }

  requestPanel_->showResult(result, words, detail);

  shown().setFile(shownFitsFile(texts.resultFile, state_.startDirectory));
  if (result == 0 && state_.arguments.size() <= 2 && ui_.showpicture->isChecked())
    showRequestedPicture(texts.resultFile);
  setApplicationTitle(QStringLiteral("VESKAVUE"));
  linksRequestFinished(request.ra, request.dec, result == 0, requestFailureText(result, words));
}

OnlineResult Tmainwindow::runOnlineRequest(const ExtractionRequest& request,
                                           const OnlineSurvey& survey) {
  // What arrives meanwhile runs once this handler has returned.
  const RequestQueue::Online running(requests_);
  return runOnline(this, QStringLiteral("VESKAVUE"), QString::fromStdString(survey.title),
                   [&](const SurveyProgress& progress, const TileProgress& tiles) {
                     return extraction_->imageExtractFromSurveyCounting(request, survey.name,
                                                                        progress, tiles);
                   });
}

void Tmainwindow::showRequestedPicture(const std::string& file) {
  if (imageWindowStale_) {
    recreateImageWindow();
    imageWindowStale_ = false;
  }
  imageWindow_->show();
  imageWindow_->activateWindow();
  imageWindow_->setFocus();
  showFitsImage(file, shown(), *imageWindow_, controls(), autoAdjust());
}

void Tmainwindow::centringClick() {
  imageWindow_->setCaption("Centering on this mouse position");
  requestPanel_->showTarget(shown().lastMousePosition);
  Button1Click();
}

void Tmainwindow::setUpDisplayScale(const std::string& settingsPath) {
  scaleMenu_->setUp(settingsPath);
  if (imageWindow_) shown().scale = displayScale();
  viewMenu_->setUp(settingsPath);
}

const DisplayScale& Tmainwindow::displayScale() const { return scaleMenu_->scale(); }

void Tmainwindow::chooseDisplayScale(const DisplayScale& scale) { scaleMenu_->choose(scale); }

void Tmainwindow::displayScaleChosen() {
  // The window's picture takes the choice, at once when it is shown, as
  // after a scroll of the bars.
  if (!imageWindow_) return;
  shown().scale = displayScale();
  if (imageWindow_->isVisible() && !shown().file.empty()) {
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
