#include "ui/view_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

#include "chart/instruments_config.h"
#include "ui/colour_bar_window.h"
#include "ui/error_guard.h"
#include "ui/frame_menu.h"
#include "ui/image_window.h"
#include "ui/main_window_widgets.h"
#include "ui/pixel_tools_window.h"
#include "viewer/view_settings.h"

namespace vv {

namespace {

QAction* addToggle(QMenu* menu, const char* name, const char* caption) {
  QAction* item = menu->addAction(QString::fromLatin1(caption));
  item->setObjectName(QString::fromLatin1(name));
  item->setCheckable(true);
  return item;
}

}  // namespace

// An item of the picture window: its key shows in the menu and works in the
// picture window (which reads it itself), never in the main window's boxes.
QAction* addWindowKey(QMenu* menu, const char* name, const char* caption, Qt::Key key) {
  QAction* item = menu->addAction(QString::fromLatin1(caption));
  item->setObjectName(QString::fromLatin1(name));
  item->setShortcut(QKeySequence(key));
  item->setShortcutContext(Qt::WidgetShortcut);
  return item;
}

ViewMenu::ViewMenu(QWidget* owner, QMenuBar* menuBar, MainWindowWidgets& ui,
                   DialogProvider& dialogs)
    : QObject(owner), owner_(owner), ui_(ui), dialogs_(dialogs) {
  QMenu* view = menuBar->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("View1"));
  view->menuAction()->setObjectName(QStringLiteral("View1"));
  ui_.Grid1 = addToggle(view, "Grid1", "Coordinate &grid");
  ui_.Compass1 = addToggle(view, "Compass1", "&Compass and scale bar");
  ui_.TargetMarker1 = addToggle(view, "TargetMarker1", "&Target marker");
  // The instruments as instruments.conf has them when the window is made; a
  // bad file leaves the built-in ones and says why in a greyed item.
  QMenu* fields = view->addMenu(QStringLiteral("Instrument &field"));
  ui_.InstrumentFieldMenu1 = fields->menuAction();
  ui_.InstrumentFieldMenu1->setObjectName(QStringLiteral("InstrumentField1"));
  // Fields are drawn round a shown picture's centre: enabled while one is
  // shown, as "Save finder chart" is.
  ui_.InstrumentFieldMenu1->setEnabled(false);
  ui_.InstrumentField1 = new QActionGroup(fields);
  ui_.InstrumentField1->setExclusive(true);
  std::string error;
  const std::vector<Instrument> instruments = loadInstruments(error);
  QAction* none = fields->addAction(QStringLiteral("&None"));
  none->setCheckable(true);
  none->setChecked(true);
  ui_.InstrumentField1->addAction(none);
  for (const Instrument& i : instruments) {
    QAction* item = fields->addAction(QString::fromStdString(i.name + " — " + i.title));
    item->setCheckable(true);
    item->setData(QString::fromStdString(i.name));
    ui_.InstrumentField1->addAction(item);
  }
  if (!error.empty()) fields->addAction(QString::fromStdString(error))->setEnabled(false);
  connect(ui_.InstrumentField1, &QActionGroup::triggered, this, [this] { emit overlayChanged(); });
  view->addSeparator()->setObjectName(QStringLiteral("N5"));
  ui_.SaveFinderChart1 = view->addAction(QStringLiteral("Save finder &chart\u2026"));
  ui_.SaveFinderChart1->setObjectName(QStringLiteral("SaveFinderChart1"));
  ui_.SaveFinderChart1->setEnabled(false);
  for (QAction* item : {ui_.Grid1, ui_.Compass1, ui_.TargetMarker1})
    connect(item, &QAction::toggled, this, [this] { emit overlayChanged(); });
  connect(ui_.SaveFinderChart1, &QAction::triggered, this, [this] { emit finderChartAsked(); });

  view->addSeparator()->setObjectName(QStringLiteral("ZoomItems1"));
  zoomFit_ = addWindowKey(view, "ZoomFit1", "&Fit picture to window", Qt::Key_F);
  zoomOne_ = addWindowKey(view, "ZoomOne1", "Zoom &1:1", Qt::Key_1);
  keepZoom_ = addToggle(view, "KeepZoom1", "&Keep zoom for new fields");
  view->addSeparator()->setObjectName(QStringLiteral("ToolItems1"));
  statusBar_ = addToggle(view, "StatusBar1", "&Status bar");
  pixelTools_ = addToggle(view, "PixelTools1", "&Pixel table and magnifier");
  connect(pixelTools_, &QAction::toggled, this, [this](bool shown) { showPixelTools(shown); });
  colourBar_ = addToggle(view, "ColourBar1", "Colour &bar");
  connect(colourBar_, &QAction::toggled, this, [this](bool shown) {
    if (!colourBarWindow_) {
      if (!shown) return;
      colourBarWindow_ = new ColourBarWindow(owner_);
      colourBarWindow_->installEventFilter(this);
    }
    colourBarWindow_->setVisible(shown);
    showColourBar();
  });
  connect(zoomFit_, &QAction::triggered, this, [this] {
    if (window_) window_->zoomToFit();
  });
  connect(zoomOne_, &QAction::triggered, this, [this] {
    if (window_) window_->zoomOneToOne();
  });
  connect(keepZoom_, &QAction::toggled, this, [this](bool keep) {
    if (window_) window_->setKeepZoom(keep);
    keepSettings();
  });
  connect(statusBar_, &QAction::toggled, this, [this](bool shown) {
    if (window_) window_->setReadoutBarShown(shown);
    keepSettings();
  });
  frames_ = new FrameMenu(this, view, [this] { return window_.data(); });
}

void ViewMenu::showPixelTools(bool shown) {
  if (!toolsWindow_) {
    if (!shown) return;
    toolsWindow_ = new PixelToolsWindow(owner_);
    // Closed by its own frame: the item follows.
    toolsWindow_->installEventFilter(this);
  }
  toolsWindow_->setVisible(shown);
  // Opened while the cross-hair is fixed: no pointer move will tell it where.
  if (shown && window_)
    if (const std::optional<QPoint> at = window_->fixedCrossHair())
      toolsWindow_->showAt(window_->picture(), window_->samples(), at->x(), at->y());
}

bool ViewMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == toolsWindow_ && event->type() == QEvent::Hide && pixelTools_->isChecked())
    pixelTools_->setChecked(false);
  if (watched == colourBarWindow_ && event->type() == QEvent::Hide && colourBar_->isChecked())
    colourBar_->setChecked(false);
  return QObject::eventFilter(watched, event);
}

void ViewMenu::showColourBar() {
  if (colourBarWindow_ && colourBarWindow_->isVisible() && window_)
    colourBarWindow_->showScale(window_->document().fits, window_->document().scale,
                                window_->physicalScaling());
}

void ViewMenu::keepSettings() {
  if (settingsPath_.empty()) return;
  tellUnkept(owner_, dialogs_, "the View menu's choice",
             writeViewSettings(settingsPath_, {keepZoom_->isChecked(), statusBar_->isChecked()}));
}

void ViewMenu::setUp(const std::string& settingsPath) {
  const ViewSettings kept = readViewSettings(settingsPath);
  // Before the path: read, not written back.
  keepZoom_->setChecked(kept.keepZoom);
  statusBar_->setChecked(kept.statusBar);
  settingsPath_ = settingsPath;
}

void ViewMenu::applyTo(TRealsky& window) {
  window_ = &window;
  window.setOverlayShown(shown());
  window.setOverlayFields(fields());
  window.setKeepZoom(keepZoom_->isChecked());
  window.setReadoutBarShown(statusBar_->isChecked());
  disconnect(toolsFollow_);
  toolsFollow_ = connect(&window, &TRealsky::toolPixelChanged, this, [this](int x, int y) {
    if (toolsWindow_ && toolsWindow_->isVisible() && window_)
      toolsWindow_->showAt(window_->picture(), window_->samples(), x, y);
  });
  disconnect(colourBarFollow_);
  colourBarFollow_ = connect(&window, &TRealsky::rendered, this, [this] { showColourBar(); });
  showColourBar();
}

std::vector<InstrumentField> ViewMenu::fields() const {
  const QAction* field = ui_.InstrumentField1->checkedAction();
  if (!field || field->data().toString().isEmpty()) return {};
  std::string error;
  const std::vector<Instrument> instruments = loadInstruments(error);
  if (const Instrument* i = findInstrument(instruments, field->data().toString().toStdString()))
    return i->fields;
  return {};
}

PictureOverlay::Shown ViewMenu::shown() const {
  return {ui_.Grid1->isChecked(), ui_.Compass1->isChecked(), ui_.TargetMarker1->isChecked()};
}

}  // namespace vv
