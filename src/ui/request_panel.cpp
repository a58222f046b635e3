#include "ui/request_panel.h"

#include <algorithm>

#include <cmath>
#include <numbers>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QAction>
#include <QSignalBlocker>
#include <QStyle>

#include <functional>
#include <utility>

#include "extract/extraction_library.h"
#include "extract/request_angles.h"
#include "sky/angle_text.h"
#include "ui/dialog_provider.h"
#include "ui/layout_font.h"
#include "ui/path_bytes.h"
#include "viewer/data_source.h"
#include "viewer/image_request.h"
#include "viewer/position_hint.h"
#include "viewer/sky_position_text.h"
#include "viewer/text_fields.h"

namespace vv {

namespace {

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

// Sets a bar's hint to the layout's hint and the bar's position just before
// the hint shows, whoever moved the bar (the user, the auto-range, the
// settings).
class PositionHints : public QObject {
 public:
  explicit PositionHints(QObject* parent) : QObject(parent) {}

  void watch(QScrollBar* bar) {
    bars_.push_back({bar, bar->toolTip().toStdString()});
    bar->installEventFilter(this);
    refresh(bar);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTip)
      if (auto* bar = qobject_cast<QScrollBar*>(watched)) refresh(bar);
    return false;
  }

 private:
  void refresh(QScrollBar* bar) {
    for (const auto& [b, hint] : bars_)
      if (b == bar)
        bar->setToolTip(QString::fromStdString(positionHintText(hint, bar->sliderPosition())));
  }

  std::vector<std::pair<QScrollBar*, std::string>> bars_;
};

}  // namespace

bool PanelControls::useDatamin() const { return ui_.use_datamin->isChecked(); }
bool PanelControls::northArrow() const { return ui_.north_arrow->isChecked(); }
int PanelControls::background() const { return ui_.background->sliderPosition(); }
int PanelControls::brightness() const { return ui_.brightness->sliderPosition(); }
bool PanelControls::dssReadout() const { return ui_.dsspolynom->isChecked(); }

void PanelControls::setEightBitCommandsEnabled(bool enabled) {
  if (ui_.Saveas8bitFITS1) ui_.Saveas8bitFITS1->setEnabled(enabled);
  if (ui_.Saveas8bitFITSfileadjusted) ui_.Saveas8bitFITSfileadjusted->setEnabled(enabled);
}

void PanelControls::setScrollPositions(int background, int brightness) {
  const QSignalBlocker b1(ui_.background), b2(ui_.brightness);
  ui_.background->setValue(background);
  ui_.brightness->setValue(brightness);
}

namespace {

// Runs a function at each left click of the widgets it filters.
class ClickFilter : public QObject {
 public:
  explicit ClickFilter(std::function<void()> clicked) : clicked_(std::move(clicked)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      clicked_();
    return false;
  }

 private:
  std::function<void()> clicked_;
};

}  // namespace

RequestPanel::~RequestPanel() = default;

RequestPanel::RequestPanel(QWidget* client, double layoutScale, MainWindowWidgets& ui,
                           DialogProvider& dialogs)
    : ui_(ui), dialogs_(dialogs) {
  auto place = [layoutScale](QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(scaled(left, layoutScale), scaled(top, layoutScale), scaled(width, layoutScale),
                   scaled(height, layoutScale));
  };

  std::vector<std::pair<QString, int>> labelBoxes;
  for (const LabelSpec& spec : kLabels)
    labelBoxes.emplace_back(QString::fromLatin1(spec.caption), scaled(spec.width, layoutScale));
  const QFont arial = fittedFont(layoutFont("Arial", 15, layoutScale), labelBoxes);
  for (const LabelSpec& spec : kLabels) {
    auto* label = new QLabel(QString::fromLatin1(spec.caption), client);
    label->setFont(arial);
    place(label, spec.left, spec.top, spec.width, spec.height);
    ui_.*spec.member = label;
  }
  // Sized to its text, as "Error: 12" is wider than its six blanks.
  ui_.error_get_it = new QLabel(QStringLiteral("      "), client);
  place(ui_.error_get_it, 267, 196, 18, 16);
  clicks_ = std::make_unique<ClickFilter>([this] { showDetails(); });
  ui_.error_get_it->installEventFilter(clicks_.get());
  ui_.error_words = new QLabel(client);
  ui_.error_words->setObjectName(QStringLiteral("errorWords"));
  ui_.error_words->setFont(layoutFont("Arial", 11, layoutScale));
  place(ui_.error_words, 2, 290, 365, 14);
  {
    QPalette palette = ui_.error_words->palette();
    palette.setColor(QPalette::WindowText, QColor(Qt::red));
    ui_.error_words->setPalette(palette);
  }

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
  // The closed box names a selected online survey by its short name while
  // the list holds its whole title: the box puts the item's title into its
  // line edit whenever it sets the selection (also the same one again), and
  // the name takes its place there.
  QComboBox* sources = ui_.source_selection;
  QObject::connect(
      sources->lineEdit(), &QLineEdit::textChanged, sources, [sources](const QString& text) {
        const int index = sources->currentIndex();
        const QString name = sources->itemData(index).toString();
        if (index < kLocalSourceCount || name.isEmpty() || text != sources->itemText(index)) return;
        sources->lineEdit()->setText(name);
        sources->lineEdit()->home(false);
      });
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
  const QFont checkFont = fittedFont(client->font(), checkBoxes);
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
  for (std::size_t i = 0; i + 1 < std::size(order); ++i)
    QWidget::setTabOrder(order[i], order[i + 1]);

  auto* hints = new PositionHints(client);
  hints->watch(ui_.background);
  hints->watch(ui_.brightness);
}

RequestTexts RequestPanel::texts() const {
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
  texts.exact = !exactRaText_.isEmpty() && ui_.Edit1->text() == exactRaText_ &&
                ui_.Edit2->text() == exactDecText_;
  texts.exactRa = exact_.ra;
  texts.exactDec = exact_.dec;
  return texts;
}

void RequestPanel::showTarget(const SkyPosition& at) {
  ui_.Edit1->setText(QString::fromStdString(raToMinutesText(at.ra, ':')));
  ui_.Edit2->setText(QString::fromStdString(decToMinutesText(at.dec, ':')));
}

void RequestPanel::showExactTarget(const SkyPosition& at, const std::string& name) {
  exact_ = at;
  exactName_ = name;
  exactRaText_ = QString::fromStdString(raToSecondsText(at.ra, ':'));
  exactDecText_ = QString::fromStdString(decToSecondsText(at.dec, ':'));
  ui_.Edit1->setText(exactRaText_);
  ui_.Edit2->setText(exactDecText_);
}

std::string RequestPanel::sentImageName(const SkyPosition& at) const {
  constexpr double kDegree = std::numbers::pi / 180;
  const RequestTexts now = texts();
  std::string name = now.exact && !exactName_.empty()
                         ? exactName_
                         : positionText({at.ra / kDegree, at.dec / kDegree});
  const int source = ui_.source_selection->currentIndex();
  const std::string title =
      source < 0 ? std::string()
                 : std::string(trimmedBlanks(ui_.source_selection->itemText(source).toStdString()));
  return title.empty() ? name : name + " \u2014 " + title;
}

void RequestPanel::clearResult() {
  ui_.error_get_it->setText(QString());
  ui_.error_words->clear();
  ui_.error_words->setToolTip(QString());
}

void RequestPanel::showResult(int result, const std::string& words, const std::string& detail) {
  // What happened and where: the whole text in the hint, as much as the
  // line holds on it.
  const QString what = result != 0 ? QString::fromStdString(detail) : QString();
  ui_.error_words->setToolTip(what);
  ui_.error_words->setText(
      ui_.error_words->fontMetrics().elidedText(what, Qt::ElideRight, ui_.error_words->width()));
  QLabel* label = ui_.error_get_it;
  const QString text = QString::fromStdString(libraryErrorText(result));
  details_ = result == 0     ? QString()
             : words.empty() ? text
                             : QString::fromStdString(libraryErrorWithWords(result, words));
  label->setToolTip(details_);
  label->setCursor(details_.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText,
                   result != 0 ? QColor(Qt::red) : palette.color(QPalette::Button));
  // Up to the client's right edge and no further.
  const int room = label->parentWidget()->width() - label->x();
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, room));
  label->setPalette(palette);
  label->adjustSize();
  if (label->width() > room) label->resize(room, label->height());
}

void RequestPanel::showDetails() const {
  if (details_.isEmpty()) return;
  dialogs_.message(ui_.error_get_it->window(), QStringLiteral("Details"), details_,
                   MessageIcon::error);
}

void RequestPanel::listOnlineSurveys(const std::vector<OnlineSurvey>& surveys) {
  QComboBox* box = ui_.source_selection;
  const int selected = box->currentIndex();
  while (box->count() > kLocalSourceCount) box->removeItem(box->count() - 1);
  int widest = 0;
  for (const OnlineSurvey& s : surveys) {
    // The list shows whole titles, the survey's name beside each.
    const QString title = QString::fromStdString(s.title);
    box->addItem(title, QString::fromStdString(s.name));
    box->setItemData(box->count() - 1, title, Qt::ToolTipRole);
  }
  for (int i = 0; i < box->count(); ++i)
    widest = std::max(widest, box->view()->fontMetrics().horizontalAdvance(box->itemText(i)));
  box->view()->setTextElideMode(Qt::ElideNone);
  // Room for the text's margins and a scroll bar beside the longest title.
  box->view()->setMinimumWidth(widest +
                               4 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                               box->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16);
  if (pendingSourceIndex_ >= 0)
    selectDataSource(pendingSourceIndex_);
  else
    box->setCurrentIndex(selected < box->count() ? selected : -1);
}

void RequestPanel::selectDataSource(int index) {
  QComboBox* box = ui_.source_selection;
  pendingSourceIndex_ = index >= box->count() ? index : -1;
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

std::optional<SkyPosition> RequestPanel::typedTarget() const {
  try {
    const double ra = raHoursToRadians(parseAngle(ui_.Edit1->text().toStdString()));
    const double dec = decDegreesToRadians(parseAngle(ui_.Edit2->text().toStdString()));
    if (ra >= 0 && ra < 2 * std::numbers::pi && std::abs(dec) <= std::numbers::pi / 2)
      return SkyPosition{ra, dec};
  } catch (const std::exception&) {
    // Not a position yet: a later edit may make one.
  }
  return std::nullopt;
}

}  // namespace vv
