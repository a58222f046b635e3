#include "ui/view_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "chart/instruments_config.h"
#include "ui/main_window_widgets.h"

namespace vv {

namespace {

QAction* addToggle(QMenu* menu, const char* name, const char* caption) {
  QAction* item = menu->addAction(QString::fromLatin1(caption));
  item->setObjectName(QString::fromLatin1(name));
  item->setCheckable(true);
  return item;
}

}  // namespace

ViewMenu::ViewMenu(QObject* parent, QMenuBar* menuBar, MainWindowWidgets& ui)
    : QObject(parent), ui_(ui) {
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
  // Fields are drawn round a shown picture's centre: offered while one is shown.
  ui_.InstrumentFieldMenu1->setVisible(false);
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
