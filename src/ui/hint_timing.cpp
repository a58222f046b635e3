#include "ui/hint_timing.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace vv {

namespace {

class HintPauseStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return kHintPauseMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// The control whose hint a tool-tip event for receiver would show: the
// receiver or the nearest of its parents with a hint.
QWidget* hintOwner(QWidget* receiver) {
  QWidget* w = receiver;
  while (w && w->toolTip().isEmpty()) w = w->isWindow() ? nullptr : w->parentWidget();
  return w;
}

}  // namespace

HintTiming::HintTiming(QObject* parent) : QObject(parent) {
  shortPause_.setSingleShot(true);
  shortPause_.setInterval(kHintShortPauseMs);
  connect(&shortPause_, &QTimer::timeout, this, &HintTiming::deliverWaiting);
  if (!dynamic_cast<HintPauseStyle*>(QApplication::style()))
    QApplication::setStyle(new HintPauseStyle(QApplication::style()->name()));
  qApp->installEventFilter(this);
}

HintTiming::~HintTiming() {
  if (qApp) qApp->removeEventFilter(this);
}

bool HintTiming::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
  QWidget* owner = hintOwner(static_cast<QWidget*>(watched));
  if (!owner) return false;
  if (owner->toolTipDuration() != kHintVisibleMs) owner->setToolTipDuration(kHintVisibleMs);
  if (delivering_) return false;

  const bool movedOn = (QToolTip::isVisible() && shown_ && owner != shown_) ||
                       (shortPause_.isActive() && owner != waiting_);
  if (movedOn) {
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::hideText();  // goes after Qt's own short delay
    shown_ = nullptr;
    waiting_ = owner;
    waitingPos_ = owner->mapFromGlobal(help->globalPos());
    waitingGlobalPos_ = help->globalPos();
    shortPause_.start();
    return true;
  }
  if (shortPause_.isActive()) return true;  // the same control, still pausing
  shown_ = owner;
  return false;
}

void HintTiming::deliverWaiting() {
  QWidget* w = waiting_;
  waiting_ = nullptr;
  if (!w || !w->isVisible() || !w->underMouse()) return;
  QHelpEvent help(QEvent::ToolTip, waitingPos_, waitingGlobalPos_);
  delivering_ = true;
  QApplication::sendEvent(w, &help);
  delivering_ = false;
  shown_ = w;
}

}  // namespace vv
