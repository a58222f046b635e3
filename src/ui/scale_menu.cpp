/*
 * Builds the menu of display choices and keeps the one DisplayScale they edit. A picked item
 * changes a copy of scale_ and hands it to choose(), which stores it, redraws the ticks, saves it
 * once setUp() has given a path, and emits chosen(). The ticks follow scale_, not the other way
 * round, so showChecks() can restore them after a refused or cancelled entry.
 */
#include "ui/scale_menu.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "fits/colour_map.h"
#include "ui/dialog_provider.h"
#include "ui/error_guard.h"
#include "viewer/display_settings.h"

namespace vv {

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

// Adds one exclusive group of tickable items and records each action with its value in into, which
// showChecks() and the connections walk later. Object names are the prefix plus the position from
// 0, so zscale is "ScaleLimits2"; reordering a table renames its items.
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

ScaleMenu::ScaleMenu(QWidget* owner, QMenuBar* menuBar, DialogProvider& dialogs)
    : QObject(owner), owner_(owner), dialogs_(dialogs) {
  auto* menu = new QMenu(QStringLiteral("&Scale"), owner);
  menu->setObjectName(QStringLiteral("Scale"));
  menu->menuAction()->setObjectName(QStringLiteral("Scale"));
  // Without a "Help" entry this stays null, and insertMenu then appends the menu at the end.
  QAction* before = nullptr;
  for (QAction* a : menuBar->actions())
    if (a->objectName() == QLatin1String("Help")) before = a;
  menuBar->insertMenu(before, menu);

  // A menu taken away before the window goes takes its actions along.
  connect(menu, &QObject::destroyed, this, [this] {
    // showChecks() walks these lists and can still be called through setUp() or choose() after the
    // menu is gone; emptied lists and null pointers keep it off deleted actions.
    limits_.clear();
    stretches_.clear();
    nanColours_.clear();
    colourMaps_.clear();
    invert_ = nullptr;
    typedLimits_ = nullptr;
  });
  addChoices(menu, kLimitItems, limits_, QStringLiteral("ScaleLimits"));
  typedLimits_ = menu->addAction(QStringLiteral("&Typed limits\u2026"));
  typedLimits_->setObjectName(QStringLiteral("ScaleTypedLimits"));
  typedLimits_->setCheckable(true);
  // Joins the limit rules' exclusive group, so ticking it unticks them. It is kept out of limits_
  // because it has to ask for values first. The group is reached through the first limit item, so
  // addChoices must have filled limits_ before.
  limits_.front().first->actionGroup()->addAction(typedLimits_);
  menu->addSeparator();
  addChoices(menu, kStretchItems, stretches_, QStringLiteral("ScaleStretch"));
  menu->addSeparator();
  invert_ = menu->addAction(QStringLiteral("&Invert (black stars on white)"));
  invert_->setObjectName(QStringLiteral("ScaleInvert"));
  invert_->setCheckable(true);
  QMenu* nan = menu->addMenu(QStringLiteral("&NaN colour"));
  addChoices(nan, kNanItems, nanColours_, QStringLiteral("ScaleNan"));
  QMenu* maps = menu->addMenu(QStringLiteral("&Colour map"));
  maps->menuAction()->setObjectName(QStringLiteral("ScaleColourMap"));
  auto* mapGroup = new QActionGroup(maps);
  for (ColourMap map : kColourMaps) {
    QAction* a = maps->addAction(QString::fromLatin1(colourMapName(map)));
    a->setCheckable(true);
    a->setObjectName(QStringLiteral("ScaleColourMap_") + colourMapName(map));
    mapGroup->addAction(a);
    colourMaps_.emplace_back(a, map);
  }
  showChecks();

  // Makes a slot from a change to one field. The change is applied to a copy of the current scale,
  // so the other fields carry over: picking Log under zscale keeps zscale.
  const auto choice = [this](auto change) {
    return [this, change] {
      guarded(owner_, dialogs_, [&] {
        DisplayScale next = scale_;
        change(next);
        choose(next);
      });
    };
  };
  // triggered comes from a user's pick and not from setChecked, so the ticks showChecks() sets do
  // not call choose() again.
  for (const auto& [a, value] : limits_)
    connect(a, &QAction::triggered, this, choice([v = value](DisplayScale& s) { s.limits = v; }));
  for (const auto& [a, value] : stretches_)
    connect(a, &QAction::triggered, this, choice([v = value](DisplayScale& s) { s.stretch = v; }));
  for (const auto& [a, value] : nanColours_)
    connect(a, &QAction::triggered, this,
            choice([v = value](DisplayScale& s) { s.nanColour = v; }));
  // Qt flips a checkable action before it emits triggered, so isChecked() is already the new
  // state.
  connect(invert_, &QAction::triggered, this,
          choice([this](DisplayScale& s) { s.invert = invert_->isChecked(); }));
  for (const auto& [a, value] : colourMaps_)
    connect(a, &QAction::triggered, this,
            choice([v = value](DisplayScale& s) { s.colourMap = v; }));
  connect(typedLimits_, &QAction::triggered, this,
          [this] { guarded(owner_, dialogs_, [this] { askTypedLimits(); }); });
}

// By the time this runs, the click has moved the tick to the typed item. Each way out without new
// limits therefore calls showChecks() to put it back.
void ScaleMenu::askTypedLimits() {
  // Picking another rule leaves typedLimits in scale_, but the box offers them only while the
  // typed rule holds; after a switch to zscale it opens empty.
  const QString initial = scale_.limits == ScaleLimits::typed
                              ? QString::fromStdString(valueLimitsToText(scale_.typedLimits))
                              : QString();
  const std::optional<QString> text =
      dialogs_.askText(owner_, QStringLiteral("Limits"),
                       QStringLiteral("Black and white at physical values LOW,HIGH:"), initial);
  if (!text) {
    showChecks();  // cancelled: the choice before stays ticked
    return;
  }
  const std::optional<ValueLimits> typed = valueLimitsFromText(text->trimmed().toStdString());
  if (!typed) {
    showChecks();
    tellFailure(owner_, dialogs_, Severity::error,
                "\"" + text->toStdString() + "\" is not two different numbers LOW,HIGH");
    return;
  }
  DisplayScale next = scale_;
  next.limits = ScaleLimits::typed;
  next.typedLimits = *typed;
  choose(next);
}

void ScaleMenu::showChecks() {
  // While the typed rule holds, no item here matches and the tick comes from typedLimits_ below.
  for (const auto& [a, value] : limits_) a->setChecked(value == scale_.limits);
  for (const auto& [a, value] : stretches_) a->setChecked(value == scale_.stretch);
  for (const auto& [a, value] : nanColours_) a->setChecked(value == scale_.nanColour);
  if (invert_) invert_->setChecked(scale_.invert);
  if (typedLimits_) typedLimits_->setChecked(scale_.limits == ScaleLimits::typed);
  for (const auto& [a, value] : colourMaps_) a->setChecked(value == scale_.colourMap);
}

// Emits no chosen(), so a picture already shown does not follow the scale read here by that
// signal.
void ScaleMenu::setUp(const std::string& settingsPath) {
  settingsPath_ = settingsPath;
  scale_ = readDisplayScale(settingsPath);
  showChecks();
}

// The scale is stored before chosen() goes out because the signal carries no value and listeners
// have to read scale(). Picking the current choice again is not filtered out: it is saved and
// announced once more.
void ScaleMenu::choose(const DisplayScale& scale) {
  scale_ = scale;
  showChecks();
  if (!settingsPath_.empty()) {
    tellUnkept(owner_, dialogs_, "the display scale", writeDisplayScale(settingsPath_, scale));
  }
  emit chosen();
}

}  // namespace vv
