// The View menu: the coordinate overlay over the image window's picture and
// "Save finder chart...".
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>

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
}

void Tmainwindow::SaveFinderChart1Click() {
  saveFinderChart(this, dialogs_, ChartDialog1, shown(), imageWindow()->picture(),
                  ui_.dsspolynom->isChecked(), controls().displayScale().invert);
}

}  // namespace vv
