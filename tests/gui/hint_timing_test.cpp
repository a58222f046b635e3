// The hint timing: first pause, visible time, and the short pause when the
// pointer moves to another control while a hint is up.
#include "ui/hint_timing.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolTip>
#include <QtTest>

namespace vv {

namespace {
// A shown window with two controls side by side, each with its hint.
struct TwoControls : QWidget {
  TwoControls() {
    resize(200, 100);
    a->setGeometry(0, 0, 80, 24);
    b->setGeometry(100, 0, 80, 24);
    a->setToolTip("hint of a");
    b->setToolTip("hint of b");
    show();
  }
  QLineEdit* a = new QLineEdit(this);
  QLineEdit* b = new QLineEdit(this);
};
}  // namespace

class HintTimingTest : public QObject {
  Q_OBJECT

 private:
  static void askForHint(QWidget* w) {
    const QPoint local(5, 5);
    QHelpEvent e(QEvent::ToolTip, local, w->mapToGlobal(local));
    QApplication::sendEvent(w, &e);
  }

 private slots:
  void cleanup() { QToolTip::hideText(); }

  void firstPauseIsTheStylesWakeUpDelay() {
    HintTiming timing(nullptr);
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), kHintPauseMs);
  }

  void nextControlWaitsOutTheShortPause() {
    TwoControls window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLineEdit *a = window.a, *b = window.b;
    HintTiming timing(nullptr);

    askForHint(a);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("hint of a"));
    QCOMPARE(a->toolTipDuration(), kHintVisibleMs);

    // Moving on to b while a's hint is up: a's goes, b's is held back.
    QTest::mouseMove(window.windowHandle(), b->geometry().center());
    askForHint(b);
    QCOMPARE(timing.waiting(), b);
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 900);  // Qt lets a hint go in 300 ms
    askForHint(b);  // Qt asking again during the pause changes nothing
    QVERIFY(!QToolTip::isVisible());
    QCOMPARE(timing.waiting(), b);

    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("hint of b"), 5000);
    QCOMPARE(timing.waiting(), nullptr);
  }

  void pointerGoneDuringThePauseShowsNothing() {
    TwoControls window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLineEdit *a = window.a, *b = window.b;
    HintTiming timing(nullptr);

    askForHint(a);
    QTest::mouseMove(window.windowHandle(), b->geometry().center());
    askForHint(b);
    QCOMPARE(timing.waiting(), b);
    QTest::mouseMove(window.windowHandle(), QPoint(190, 90));  // off both controls
    QTRY_COMPARE_WITH_TIMEOUT(timing.waiting(), nullptr, 5000);
    QVERIFY(!QToolTip::isVisible());
  }
};

}  // namespace vv

QTEST_MAIN(vv::HintTimingTest)
#include "hint_timing_test.moc"
