// The request panel's result label: "Error: N" with the whole text in its
// hint and in a "Details" box on a click, elided at the client's right edge.
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "support/fake_dialogs.h"
#include "ui/main_window_widgets.h"
#include "ui/request_panel.h"

using namespace vv;

class RequestPanelTest : public QObject {
  Q_OBJECT

  QWidget client_;
  MainWindowWidgets ui_;
  test::FakeDialogs dialogs_;
  std::unique_ptr<RequestPanel> panel_;

  void click() { QTest::mouseClick(ui_.error_get_it, Qt::LeftButton); }

 private slots:
  void init() {
    client_.setFixedSize(369, 304);
    ui_ = MainWindowWidgets{};
    panel_ = std::make_unique<RequestPanel>(&client_, 1.0, ui_, dialogs_);
    dialogs_.messages.clear();
  }

  void result_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("hint");  // also the Details box's text; none when empty
    QTest::newRow("with the library's words") << 8 << "timed out after 60 s"
                                              << "Error: 8: timed out after 60 s";
    QTest::newRow("a number alone") << 3 << ""
                                    << "Error: 3";
    QTest::newRow("success") << 0 << ""
                             << "";
  }
  void result() {
    QFETCH(int, result);
    QFETCH(QString, words);
    QFETCH(QString, hint);
    panel_->showResult(result, words.toStdString());
    QCOMPARE(ui_.error_get_it->text(), result == 0 ? QString() : QString("Error: %1").arg(result));
    QCOMPARE(ui_.error_get_it->toolTip(), hint);
    click();
    if (hint.isEmpty()) {
      QVERIFY(dialogs_.messages.empty());
    } else {
      QCOMPARE(dialogs_.messages.size(), std::size_t(1));
      QCOMPARE(dialogs_.messages[0].caption, QStringLiteral("Details"));
      QCOMPARE(dialogs_.messages[0].text, hint);
    }
  }

  // A text wider than the room left of the client's edge is elided there;
  // the hint keeps it whole.
  void longTextElided() {
    ui_.error_get_it->setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
    panel_->showResult(-2147483647, "the words");
    const QLabel* label = ui_.error_get_it;
    QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
    QVERIFY(label->x() + label->width() <= client_.width());
    QCOMPARE(label->toolTip(), QStringLiteral("Error: -2147483647: the words"));
  }
};

QTEST_MAIN(RequestPanelTest)
#include "request_panel_test.moc"
