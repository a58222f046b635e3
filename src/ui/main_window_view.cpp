// The View menu: the coordinate overlay over the image window's picture, an
// instrument's fields over it, and "Save finder chart...".
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>

#include "chart/instruments_config.h"
#include "ui/error_guard.h"
#include "ui/finder_chart_save.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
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

void Tmainwindow::buildViewMenu() {
  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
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
  connect(ui_.InstrumentField1, &QActionGroup::triggered, this, [this] { overlayItemToggled(); });
  view->addSeparator()->setObjectName(QStringLiteral("N5"));
  ui_.SaveFinderChart1 = view->addAction(QStringLiteral("Save finder &chart\u2026"));
  ui_.SaveFinderChart1->setObjectName(QStringLiteral("SaveFinderChart1"));
  ui_.SaveFinderChart1->setEnabled(false);
  for (QAction* item : {ui_.Grid1, ui_.Compass1, ui_.TargetMarker1})
    connect(item, &QAction::toggled, this, [this] { overlayItemToggled(); });
  connect(ui_.SaveFinderChart1, &QAction::triggered, this,
          [this] { guarded(this, dialogs_, [this] { SaveFinderChart1Click(); }); });
  // The overlay follows the readout's solution.
  connect(ui_.dsspolynom, &QCheckBox::toggled, this, [this](bool polynomial) {
    if (imageWindow_) imageWindow_->setOverlayPolynomial(polynomial);
  });
}

void Tmainwindow::overlayItemToggled() {
  if (!imageWindow_ || !ui_.Grid1) return;
  imageWindow_->setOverlayShown(
      {ui_.Grid1->isChecked(), ui_.Compass1->isChecked(), ui_.TargetMarker1->isChecked()});
  std::vector<InstrumentField> fields;
  const QAction* field = ui_.InstrumentField1 ? ui_.InstrumentField1->checkedAction() : nullptr;
  if (field && !field->data().toString().isEmpty()) {
    std::string error;
    const std::vector<Instrument> instruments = loadInstruments(error);
    if (const Instrument* i = findInstrument(instruments, field->data().toString().toStdString()))
      fields = i->fields;
  }
  imageWindow_->setOverlayFields(std::move(fields));
}

void Tmainwindow::SaveFinderChart1Click() {
  saveFinderChart(this, dialogs_, ChartDialog1, shown(), imageWindow()->picture(),
                  ui_.dsspolynom->isChecked(), controls().displayScale().invert);
}

}  // namespace vv
