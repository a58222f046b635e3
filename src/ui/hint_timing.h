// The timing of the viewer's hints (tool tips):
//  - the first hint shows after the pointer rests 500 ms on a control;
//  - a hint stays visible 5000 ms;
//  - when the pointer moves to another control while a hint is visible, that
//    hint goes and the next one shows after 1000 ms.
//
// Qt has no setting for the last one: while a tip is up it shows the next
// after a fixed 20 ms. HintTiming holds the tool-tip event of the new control
// back for 1000 ms and delivers it again when the pointer is still there.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace vv {

inline constexpr int kHintPauseMs = 500;
inline constexpr int kHintVisibleMs = 5000;
inline constexpr int kHintShortPauseMs = 1000;

class HintTiming : public QObject {
  Q_OBJECT

 public:
  // Installs itself on the application and sets the first-hint pause in the
  // application style; parent owns it. Every hint shown while it lives stays
  // kHintVisibleMs.
  explicit HintTiming(QObject* parent);
  ~HintTiming() override;

  // The control whose hint is waiting out the short pause, if any.
  QWidget* waiting() const { return waiting_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void deliverWaiting();

  QPointer<QWidget> shown_;    // control of the hint last shown
  QPointer<QWidget> waiting_;  // control held back for the short pause
  QPoint waitingPos_, waitingGlobalPos_;
  QTimer shortPause_;
  bool delivering_ = false;
};

}  // namespace vv
