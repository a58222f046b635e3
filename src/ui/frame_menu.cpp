#include "ui/frame_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "ui/error_guard.h"
#include "ui/frame_panel.h"
#include "ui/image_window.h"

namespace vv {

namespace {

QAction* addItem(QMenu* menu, const char* name, const char* caption, bool checkable) {
  QAction* item = menu->addAction(QString::fromUtf8(caption));
  item->setObjectName(QString::fromLatin1(name));
  item->setCheckable(checkable);
  item->setEnabled(false);
  return item;
}

}  // namespace

FrameMenu::FrameMenu(QObject* parent, QMenu* view, std::function<TRealsky*()> currentWindow)
    : QObject(parent), currentWindow_(std::move(currentWindow)) {
  view->addSeparator()->setObjectName(QStringLiteral("N6"));
  addFrame_ = addItem(view, "AddFrame1", "&Add frame\u2026", false);
  QMenu* ways = view->addMenu(QStringLiteral("Frame &interpolation"));
  ways->menuAction()->setObjectName(QStringLiteral("FrameInterpolation1"));
  auto* group = new QActionGroup(ways);
  const struct {
    const char* name;
    const char* caption;
    Interpolation how;
  } choices[] = {{"FrameNearest1", "&Nearest sample", Interpolation::nearest},
                 {"FrameBilinear1", "&Bilinear", Interpolation::bilinear},
                 {"FrameFlux1", "&Flux-keeping (for binning down)", Interpolation::flux}};
  for (const auto& c : choices) {
    QAction* item = ways->addAction(QString::fromLatin1(c.caption));
    item->setObjectName(QString::fromLatin1(c.name));
    item->setCheckable(true);
    item->setChecked(c.how == how_);
    group->addAction(item);
    connect(item, &QAction::triggered, this, [this, how = c.how] { how_ = how; });
  }
  blink_ = addItem(view, "BlinkFrames1", "&Blink frames", true);
  // Its key works in the picture window (ui/frame_panel.h), never in the
  // main window's boxes.
  blink_->setShortcut(QKeySequence(Qt::Key_B));
  blink_->setShortcutContext(Qt::WidgetShortcut);
  tile_ = addItem(view, "TileFrames1", "T&ile frames", true);
  matchScale_ = addItem(view, "MatchFrameScales1", "&Match frame scales", false);
  difference_ = addItem(view, "DifferenceFrame1", "&Difference frame", false);
  connect(view, &QMenu::aboutToShow, this, [this] { follow(); });
  // Each item on the window shown now, its failures in a box of that window.
  const auto on = [this](QAction* item, auto body) {
    connect(item, &QAction::triggered, this, [this, body](bool checked) {
      TRealsky* window = currentWindow_();
      if (!window) return;
      guarded(window, window->frames()->dialogs(), [&] { body(*window->frames(), checked); });
      follow();
    });
  };
  on(addFrame_, [this](FramePanel& frames, bool) { frames.askForFrame(how_); });
  on(blink_, [](FramePanel& frames, bool checked) { frames.setBlinking(checked); });
  on(tile_, [](FramePanel& frames, bool checked) { frames.setTiled(checked); });
  on(matchScale_, [](FramePanel& frames, bool) { frames.matchScale(); });
  on(difference_, [](FramePanel& frames, bool) { frames.addDifference(); });
}

void FrameMenu::follow() {
  const TRealsky* window = currentWindow_();
  const FramePanel* frames = window ? window->frames() : nullptr;
  const bool picture = window && window->isVisible() && !window->picture().empty();
  const bool several = picture && frames->count() > 1;
  addFrame_->setEnabled(picture);
  for (QAction* item : {blink_, tile_, matchScale_, difference_}) item->setEnabled(several);
  blink_->setChecked(several && frames->blinking());
  tile_->setChecked(several && frames->tiled());
}

}  // namespace vv
