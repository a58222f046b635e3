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

#include "extract/extraction_library.h"
#include "fits/render.h"
#include "sky/angle_text.h"
#include "ui/error_guard.h"
#include "ui/extraction_link.h"
#include "ui/image_window.h"
#include "ui/layout_font.h"
#include "ui/path_bytes.h"
#include "ui/wait_cursor.h"
#include "viewer/image_request.h"
#include "viewer/result_file.h"

namespace vv {

namespace {

class MainWindowControls : public ViewerControls {
 public:
  explicit MainWindowControls(Tmainwindow& w) : w_(w) {}
  bool useDatamin() const override { return w_.use_datamin->isChecked(); }
  bool northArrow() const override { return w_.north_arrow->isChecked(); }
  // The slider position is already the new one while a user action is being
  // handled (actionTriggered), before value() follows.
  int background() const override { return w_.background->sliderPosition(); }
  int brightness() const override { return w_.brightness->sliderPosition(); }
  void setEightBitCommandsEnabled(bool enabled) override {
    if (w_.Saveas8bitFITS1) w_.Saveas8bitFITS1->setEnabled(enabled);
    if (w_.Saveas8bitFITSfileadjusted) w_.Saveas8bitFITSfileadjusted->setEnabled(enabled);
  }
  void setScrollPositions(int background, int brightness) override {
    const QSignalBlocker b1(w_.background), b2(w_.brightness);
    w_.background->setValue(background);
    w_.brightness->setValue(brightness);
  }

 private:
  Tmainwindow& w_;
};

struct LabelSpec {
  QLabel* Tmainwindow::*member;
  int left, top, width, height;
  const char* caption;
};

constexpr LabelSpec kLabels[] = {
    {&Tmainwindow::Label1, 34, 0, 32, 17, "R.A. "},
    {&Tmainwindow::Label2, 34, 32, 36, 17, "DEC."},
    {&Tmainwindow::Label3, 28, 71, 38, 17, "Width"},
    {&Tmainwindow::Label4, 26, 103, 45, 17, "Height "},
    {&Tmainwindow::Label5, 0, 144, 74, 17, "Subsample"},
    {&Tmainwindow::Label6, 161, 71, 81, 17, "Hi_comp Dir"},
    {&Tmainwindow::Label7, 156, 32, 85, 17, "Data location"},
    {&Tmainwindow::Label8, 170, 103, 69, 17, "Result File"},
    {&Tmainwindow::Label10, 161, 0, 80, 17, "Data source"},
    {&Tmainwindow::Label12, 0, 240, 78, 17, "Background"},
    {&Tmainwindow::Label13, 0, 270, 70, 17, "Brightness"},
};

constexpr const char* kDdeLinkHintServer =
    "Status of DDE link. Will become green if link is established. Start first the server "
    "application. ";
constexpr const char* kDdeLinkHintClient =
    "Status of DDE link. Will become green if link is established. Start first VESKAVUE before "
    "client application. ";

// The application title is the display name that Qt adds to every window
// title on X11. Qt does not redo the titles already shown when it changes, so
// each shown window's title is set anew (an identical title would be skipped).
void setApplicationTitle(const QString& title) {
  QGuiApplication::setApplicationDisplayName(title);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->windowHandle()) continue;
    const QString own = window->windowTitle();
    window->setWindowTitle(own + QLatin1Char(' '));
    window->setWindowTitle(own);
  }
}

}  // namespace

Tmainwindow::Tmainwindow(AppState& state, DialogProvider& dialogs, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      state_(state),
      dialogs_(dialogs),
      controls_(std::make_unique<MainWindowControls>(*this)) {
  setObjectName(QStringLiteral("mainwindow"));
  setWindowTitle(QStringLiteral("The VESKA DDE controlled Realsky image viewer. "));
  scale_ = logicalDpiX() / 120.0;
  createControls();
  buildMainMenu();
  connectControls();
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
    this->*spec.member = label;
  }
  const QFont statusFont =
      fittedFont(layoutFont("MS Sans Serif", 15, scale_, true),
                 {{QStringLiteral("DDE server"), scaled(77, scale_)},
                  {QStringLiteral("DDE client"), scaled(70, scale_)}});
  Labelserver = new QLabel(QStringLiteral("DDE server"), client);
  Labelserver->setFont(statusFont);
  Labelserver->setToolTip(QString::fromLatin1(kDdeLinkHintServer));
  place(Labelserver, 265, 135, 77, 16);
  Labelclient = new QLabel(QStringLiteral("DDE client"), client);
  Labelclient->setFont(statusFont);
  Labelclient->setToolTip(QString::fromLatin1(kDdeLinkHintClient));
  place(Labelclient, 265, 151, 70, 16);
  // Sized to its text, as "Error: 12" is wider than its six blanks.
  error_get_it = new QLabel(QStringLiteral("      "), client);
  place(error_get_it, 267, 196, 18, 16);

  auto edit = [&](int left, int top, int width, const char* text, const char* hint) {
    auto* e = new QLineEdit(QString::fromLatin1(text), client);
    place(e, left, top, width, 24);
    e->setToolTip(QString::fromLatin1(hint));
    return e;
  };
  Edit1 = edit(73, 0, 59, "02: 32",
               "Target right ascension. This can be DDE controlled or manual.  Format 23:30.0 or "
               "23.500");
  Edit2 = edit(73, 32, 59, "+89: 16", "Target declination. Format 89:30.0 or 89.500");
  Edit3 = edit(73, 71, 59, "20", "Image width in arc minutes.");
  Edit4 = edit(73, 103, 59, "20", "Image height in arc minutes.");

  combobox1 = new QComboBox(client);
  combobox1->setEditable(false);
  for (const char* item : {"1", "2", "4", "5", "10", "20", "25", "50", "100", "250"})
    combobox1->addItem(QString::fromLatin1(item));
  combobox1->setCurrentIndex(0);
  combobox1->setToolTip(QStringLiteral("Sub sampling of basis 1.7 arc seconds/pixel"));
  place(combobox1, 73, 144, 57, 24);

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
  background = bar(241, 21, "Adjust the background.");
  brightness = bar(270, 20, "Adjust the brightness");

  Edit6 = edit(242, 71, 114, "",
               "Location supplement files. (Hh2.dat, Hhh.dat, Hi_comn.lis, Hi_comp.lis, "
               "Hi_coms.list, Lo_comp.lis)");
  // The data location starts at the demo survey beside the program, so a new
  // user's first "Get It" works; empty when there is none (a request then
  // looks in the start folder).
  Edit7 = edit(242, 32, 114, "", "Location of Realsky or DSS files.");
  Edit7->setText(pathText(demoSurveyDir()));
  Edit8 = edit(242, 103, 114, "real1.fit", "The picture is saved to this file.");

  Button1 = new QPushButton(QStringLiteral("Get It"), client);
  Button1->setToolTip(QStringLiteral("Get Realsky  image."));
  place(Button1, 242, 240, 119, 50);

  auto check = [&](int left, int top, int width, int height, const char* caption,
                   const char* hint) {
    auto* c = new QCheckBox(QString::fromLatin1(caption), client);
    c->setChecked(true);
    if (hint) c->setToolTip(QString::fromLatin1(hint));
    place(c, left, top, width, height);
    return c;
  };
  north_arrow = check(146, 137, 96, 16, "North arrow", nullptr);
  showpicture = check(146, 156, 96, 18, "Show picture",
                      "Normally enabled. Can be disabled if only the result file is required. "
                      "(E.g. as DDE slave for VESKA)");
  dsspolynom = check(146, 176, 223, 17, "Measure using DSS polynome",
                     "Determine mouse position by using DSS high accuracy polynom fit. Else use "
                     "simplified WCS .");
  prompt_CD = check(146, 194, 95, 18, "Prompt CD", "Prompt for missing CD's");
  auto_adjust = check(74, 198, 55, 17, "Auto",
                      "Auto range for background and brightness based on histogram.");

  source_selection = new QComboBox(client);
  source_selection->setEditable(true);
  source_selection->setInsertPolicy(QComboBox::NoInsert);
  for (const char* item : {"RealSky N", "RealSky S", "102 CD's DSS ", "Realsky N+S"})
    source_selection->addItem(QString::fromLatin1(item));
  source_selection->setCurrentIndex(-1);
  source_selection->setToolTip(
      QStringLiteral("Select here your Realsky version, North, South, North+South or DSS. "));
  place(source_selection, 242, 0, 119, 24);

  use_datamin = check(146, 213, 183, 17, "Use datamin/datamax",
                      "Use the DATAMIN and DATAMAX values of the FITS header as the display "
                      "range.");

  // The check boxes' captions inside their boxes, beside the indicator.
  std::vector<std::pair<QString, int>> checkBoxes;
  QCheckBox* const checks[] = {north_arrow, showpicture, dsspolynom, prompt_CD, auto_adjust,
                               use_datamin};
  for (QCheckBox* c : checks) {
    const int indicator = c->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, c) +
                          c->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, c);
    checkBoxes.emplace_back(c->text(), c->width() - indicator);
  }
  const QFont checkFont = fittedFont(font(), checkBoxes);
  for (QCheckBox* c : checks) c->setFont(checkFont);

  QWidget* order[] = {Edit1,      Edit2,      Edit3,       Edit4,       combobox1,   background,
                      brightness, Edit6,      Edit7,       Edit8,       Button1,     north_arrow,
                      showpicture, dsspolynom, prompt_CD, auto_adjust, source_selection,
                      use_datamin};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

template <typename F>
void Tmainwindow::guard(F&& handler) {
  guarded(this, dialogs_, std::forward<F>(handler));
}

void Tmainwindow::connectControls() {
  connect(Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
  for (QLineEdit* e : {Edit3, Edit4})
    connect(e, &QLineEdit::textChanged, this, [this] { Edit3Change(); });
  connect(combobox1, &QComboBox::currentIndexChanged, this, [this] { Edit3Change(); });
  // Only what the user does to a bar is a scroll event; positions set by the
  // program (the auto-range, the settings) render nothing.
  for (QScrollBar* b : {background, brightness})
    connect(b, &QAbstractSlider::actionTriggered, this,
            [this] { guard([this] { backgroundScroll(); }); });
}

void Tmainwindow::paintEvent(QPaintEvent* event) {
  FormPaint();
  QMainWindow::paintEvent(event);
}

void Tmainwindow::FormPaint() { state_.ddeReady = true; }

void Tmainwindow::Edit3Change() { state_.imageWindowStale = true; }

void Tmainwindow::setImageCommandsEnabled(bool enabled) {
  if (SaveasBMP1) SaveasBMP1->setEnabled(enabled);
  if (ShowFITSheader1) ShowFITSheader1->setEnabled(enabled);
}

Result Tmainwindow::loadExtractionLibrary() {
  return openExtractionLink(state_.extractionLibraryPath, extraction_);
}

void Tmainwindow::setExtractionLink(std::unique_ptr<ExtractionLink> link) {
  extraction_ = std::move(link);
}

void Tmainwindow::unloadExtractionLibrary() { extraction_.reset(); }

void Tmainwindow::recreateImageWindow() {
  if (imageWindow_) {
    state_.imageWindowLeft = imageWindow_->x();
    state_.imageWindowTop = imageWindow_->y();
    // Deferred: a centring click replaces the very window it came from.
    imageWindow_->deleteLater();
  }
  imageWindow_ = new TRealsky(this);
  imageWindow_->move(state_.imageWindowLeft, state_.imageWindowTop);
}

void Tmainwindow::Button1Click() {
  const WaitCursor wait;
  setApplicationTitle(QStringLiteral(". . . . ."));
  error_get_it->setText(QString());

  RequestTexts texts;
  texts.ra = Edit1->text().toStdString();
  texts.dec = Edit2->text().toStdString();
  texts.width = Edit3->text().toStdString();
  texts.height = Edit4->text().toStdString();
  texts.subsample = combobox1->currentText().toStdString();
  texts.supplementDir = pathBytes(Edit6->text());
  texts.dataDir = pathBytes(Edit7->text());
  texts.resultFile = pathBytes(Edit8->text());
  texts.sourceIndex = source_selection->currentIndex();
  texts.promptCd = prompt_CD->isChecked();
  ExtractionRequest request = imageRequestFor(texts, state_.startDirectory);
  request.ownerWindow = static_cast<std::uintptr_t>(winId());

  if (!extraction_) throw std::runtime_error("libgetdss.so is not loaded");
  const int result = extraction_->imageExtract(request);

  QPalette palette = error_get_it->palette();
  palette.setColor(QPalette::WindowText,
                   result != 0 ? QColor(Qt::red) : palette.color(QPalette::Button));
  error_get_it->setText(QString::fromStdString(libraryErrorText(result)));
  error_get_it->setPalette(palette);
  error_get_it->adjustSize();

  state_.currentFitsFile = shownFitsFile(texts.resultFile, state_.startDirectory);
  if (result == 0 && state_.arguments.size() <= 2 && showpicture->isChecked())
    showRequestedPicture(texts.resultFile);
  setApplicationTitle(QStringLiteral("VESKAVUE"));
}

void Tmainwindow::showRequestedPicture(const std::string& file) {
  if (state_.imageWindowStale) {
    recreateImageWindow();
    state_.imageWindowStale = false;
  }
  imageWindow_->show();
  imageWindow_->activateWindow();
  imageWindow_->setFocus();
  if (auto_adjust->isChecked()) AutoRangeFitsImage(file, state_.fits, *imageWindow_, controls());
  LoadFitsImage(file, state_.fits, *imageWindow_, controls());
}

void Tmainwindow::centringClick() {
  imageWindow_->setCaption("Centering on this mouse position");
  Edit1->setText(QString::fromStdString(raToMinutesText(state_.lastMousePosition.ra, ':')));
  Edit2->setText(QString::fromStdString(decToMinutesText(state_.lastMousePosition.dec, ':')));
  Button1Click();
}

void Tmainwindow::backgroundScroll() {
  const WaitCursor wait;
  LoadFitsImage(state_.currentFitsFile, state_.fits, *imageWindow_, controls());
  imageWindow_->repaint();
}

}  // namespace vv
