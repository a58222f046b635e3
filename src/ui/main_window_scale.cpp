// The Scale menu: the display scale of the picture, BMP saving and the
// batches (fits/display_scale.h), remembered in veskavue.conf.
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "fits/render.h"
#include "ui/error_guard.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/wait_cursor.h"
#include "viewer/display_settings.h"

namespace vv {

struct ScaleMenu {
  std::vector<std::pair<QAction*, ScaleLimits>> limits;
  std::vector<std::pair<QAction*, ScaleStretch>> stretches;
  std::vector<std::pair<QAction*, Rgb>> nanColours;
  QAction* invert = nullptr;
};

namespace {

constexpr std::pair<const char*, ScaleLimits> kLimitItems[] = {
    {"&Header range (standard)", ScaleLimits::standard},
    {"&Min/max", ScaleLimits::minmax},
    {"&zscale", ScaleLimits::zscale},
    {"99.&5 %", ScaleLimits::percentile995},
    {"99.&9 %", ScaleLimits::percentile999},
};
constexpr std::pair<const char*, ScaleStretch> kStretchItems[] = {
    {"&Linear", ScaleStretch::linear},
    {"L&og", ScaleStretch::log},
    {"S&quare root", ScaleStretch::sqrt},
    {"&Asinh", ScaleStretch::asinh},
};
constexpr std::pair<const char*, Rgb> kNanItems[] = {
    {"&Black", Rgb{0, 0, 0}},   {"&White", Rgb{255, 255, 255}}, {"&Red", Rgb{255, 0, 0}},
    {"&Green", Rgb{0, 255, 0}}, {"Bl&ue", Rgb{0, 0, 255}},
};

template <typename Value, std::size_t N>
void addChoices(QMenu* menu, const std::pair<const char*, Value> (&items)[N],
                std::vector<std::pair<QAction*, Value>>& into, const QString& namePrefix) {
  auto* group = new QActionGroup(menu);
  group->setExclusive(true);
  int k = 0;
  for (const auto& [text, value] : items) {
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setCheckable(true);
    a->setObjectName(namePrefix + QString::number(k++));
    group->addAction(a);
    into.emplace_back(a, value);
  }
}

}  // namespace

void Tmainwindow::dropScaleMenu() {
  disconnect(scaleMenuGone_);
  delete scaleMenu_;
  scaleMenu_ = nullptr;
}

void Tmainwindow::buildScaleMenu() {
  auto* menu = new QMenu(QStringLiteral("&Scale"), this);
  menu->setObjectName(QStringLiteral("Scale"));
  menu->menuAction()->setObjectName(QStringLiteral("Scale"));
  QAction* before = nullptr;
  for (QAction* a : menuBar()->actions())
    if (a->objectName() == QLatin1String("Help")) before = a;
  menuBar()->insertMenu(before, menu);

  scaleMenu_ = new ScaleMenu;
  // A menu taken away before the window goes takes its actions along. The
  // window's own end disconnects first: by the time its children go, it is
  // no Tmainwindow any more.
  scaleMenuGone_ = connect(menu, &QObject::destroyed, this, [this] { dropScaleMenu(); });
  addChoices(menu, kLimitItems, scaleMenu_->limits, QStringLiteral("ScaleLimits"));
  menu->addSeparator();
  addChoices(menu, kStretchItems, scaleMenu_->stretches, QStringLiteral("ScaleStretch"));
  menu->addSeparator();
  scaleMenu_->invert = menu->addAction(QStringLiteral("&Invert (black stars on white)"));
  scaleMenu_->invert->setObjectName(QStringLiteral("ScaleInvert"));
  scaleMenu_->invert->setCheckable(true);
  QMenu* nan = menu->addMenu(QStringLiteral("&NaN colour"));
  addChoices(nan, kNanItems, scaleMenu_->nanColours, QStringLiteral("ScaleNan"));
  showDisplayScaleChecks();

  const auto choose = [this](auto change) {
    return [this, change] {
      guarded(this, dialogs_, [&] {
        DisplayScale next = displayScale_;
        change(next);
        chooseDisplayScale(next);
      });
    };
  };
  for (const auto& [a, value] : scaleMenu_->limits)
    connect(a, &QAction::triggered, this, choose([v = value](DisplayScale& s) { s.limits = v; }));
  for (const auto& [a, value] : scaleMenu_->stretches)
    connect(a, &QAction::triggered, this, choose([v = value](DisplayScale& s) { s.stretch = v; }));
  for (const auto& [a, value] : scaleMenu_->nanColours)
    connect(a, &QAction::triggered, this,
            choose([v = value](DisplayScale& s) { s.nanColour = v; }));
  connect(scaleMenu_->invert, &QAction::triggered, this,
          choose([this](DisplayScale& s) { s.invert = scaleMenu_->invert->isChecked(); }));
}

void Tmainwindow::showDisplayScaleChecks() {
  if (!scaleMenu_) return;
  for (const auto& [a, value] : scaleMenu_->limits) a->setChecked(value == displayScale_.limits);
  for (const auto& [a, value] : scaleMenu_->stretches)
    a->setChecked(value == displayScale_.stretch);
  for (const auto& [a, value] : scaleMenu_->nanColours)
    a->setChecked(value == displayScale_.nanColour);
  scaleMenu_->invert->setChecked(displayScale_.invert);
}

void Tmainwindow::setUpDisplayScale(const std::string& settingsPath) {
  displaySettingsPath_ = settingsPath;
  displayScale_ = readDisplayScale(settingsPath);
  showDisplayScaleChecks();
}

void Tmainwindow::chooseDisplayScale(const DisplayScale& scale) {
  displayScale_ = scale;
  showDisplayScaleChecks();
  if (!displaySettingsPath_.empty()) {
    const std::string error = writeDisplayScale(displaySettingsPath_, scale);
    if (!error.empty())
      dialogs_.message(this, QString(),
                       QString::fromStdString("Cannot keep the display scale: " + error),
                       MessageIcon::warning);
  }
  // The shown picture follows at once, as after a scroll of the bars.
  if (imageWindow_ && imageWindow_->isVisible() && !shown().file.empty()) {
    const WaitCursor wait;
    showFitsImage(shown().file, shown(), *imageWindow_, controls(), autoAdjust());
  }
}

}  // namespace vv
