// The main window's texts under a real window manager at the display scale
// QT_SCALE_FACTOR gives (under_openbox.sh; run at 1, 1.5 and 2): every label
// and check box caption, in each state of the link labels, is drawn whole
// inside its own box, and no caption's ink runs into another control.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include "gui/gui_test_support.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"
#include "window_manager_wait.h"

using namespace vv;
using namespace vv::testing;

namespace {

// The rectangle (in the widget's own coordinates, logical pixels) of what
// differs clearly from the background in a picture of the widget.
QRect inkOf(QWidget& w) {
  const QImage picture = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const double ratio = picture.devicePixelRatio();
  const QRgb background = picture.pixel(picture.width() - 1, picture.height() / 2);
  auto clear = [background](QRgb p) {
    return std::abs(qRed(p) - qRed(background)) > 60 ||
           std::abs(qGreen(p) - qGreen(background)) > 60 ||
           std::abs(qBlue(p) - qBlue(background)) > 60;
  };
  int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (clear(picture.pixel(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return {};
  return QRect(QPoint(int(left / ratio), int(top / ratio)),
               QPoint(int(right / ratio), int(bottom / ratio)));
}

// The ink of a label's or check box's text when it has room to spare: a copy
// with the same text, font, colours and state, wider by far than the control.
// Ink of the copy past the control's own box is text that the control cuts.
QRect freeInkOf(QWidget* control) {
  std::unique_ptr<QWidget> copy;
  if (auto* label = qobject_cast<QLabel*>(control)) {
    auto* l = new QLabel(label->text());
    l->setAlignment(label->alignment());
    copy.reset(l);
  } else {
    auto* box = qobject_cast<QCheckBox*>(control);
    auto* c = new QCheckBox(box->text());
    c->setChecked(box->isChecked());
    copy.reset(c);
  }
  copy->setFont(control->font());
  copy->setPalette(control->palette());
  copy->resize(control->width() + 300, control->height());
  return inkOf(*copy);
}

}  // namespace

class MainWindowTextTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<Tmainwindow> main_;

  // Leaves the screen in VESKAVUE_SCREENSHOTS/main_window_NAME_xSCALE.png
  // when that is set.
  static void screenshot(const char* name) {
    const QString dir = qEnvironmentVariable("VESKAVUE_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QTest::qWait(300);  // the window manager's own drawing of the frame
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral("%1/main_window_%2_x%3.png")
            .arg(dir, QLatin1String(name),
                 qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"))));
  }

  // Every caption whole in its box and clear of every other control.
  void checkTexts(const char* state) {
    QWidget* client = main_->centralWidget();
    const QList<QWidget*> controls = client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : controls) {
      if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w))) continue;
      const QString text = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                    : qobject_cast<QCheckBox*>(w)->text();
      if (text.trimmed().isEmpty()) continue;
      const QRect ink = freeInkOf(w);
      const QString where = QStringLiteral("%1: \"%2\" (%3 px font) in %4 x %5, ink to x %6, y %7")
                                .arg(QLatin1String(state), text)
                                .arg(w->font().pixelSize())
                                .arg(w->width())
                                .arg(w->height())
                                .arg(ink.right())
                                .arg(ink.bottom());
      QVERIFY2(!ink.isEmpty(), qPrintable(where));
      QVERIFY2(ink.right() < w->width() && ink.height() <= w->height(), qPrintable(where));
      // The caption's ink, where the window draws it, meets no other control.
      const QRect placed = ink.translated(w->pos());
      for (QWidget* other : controls) {
        if (other == w || !other->isVisible()) continue;
        const QRect theirs = (qobject_cast<QLabel*>(other) || qobject_cast<QCheckBox*>(other))
                                 ? freeInkOf(other).translated(other->pos())
                                 : other->geometry();
        QVERIFY2(!placed.intersects(theirs),
                 qPrintable(where + QStringLiteral(" meets ") + other->objectName() +
                            QStringLiteral(" at %1,%2 %3 x %4")
                                .arg(theirs.x())
                                .arg(theirs.y())
                                .arg(theirs.width())
                                .arg(theirs.height())));
      }
    }
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QDir::setCurrent(dir_.path());  // no settings file of another run
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "run under_openbox.sh");
    QVERIFY2(windowManagerRuns(), "no window manager frames windows");
  }

  void init() {
    state_ = std::make_unique<AppState>();
    dialogs_ = std::make_unique<FakeDialogs>();
    main_ = std::make_unique<Tmainwindow>(*state_, *dialogs_);
    QFile conf(dir_.filePath(QStringLiteral("veskavue.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(
        "[stellarium]\nenabled = false\n[samp]\nenabled = false\n[kstars]\nenabled = false\n");
    conf.close();
    main_->setUpLinks(conf.fileName().toStdString());
    main_->show();
    QVERIFY(framed(main_.get()));
  }
  void cleanup() {
    main_.reset();
    dialogs_.reset();
    state_.reset();
  }

  void captionsFitAtStart() {
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(),
             qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
    checkTexts("at start");
    screenshot("start");
  }

  // The link labels' texts after the links opened and closed again, upright
  // then, and closed without having opened, italic.
  void linkStatesFit() {
    main_->DdeClientConv1Open();
    main_->outputOpen();
    checkTexts("links open");
    main_->DdeClientConv1Close();
    main_->outputClose();
    checkTexts("links closed after open");
    screenshot("links_closed");
    cleanup();
    init();
    main_->DdeClientConv1Close();
    main_->outputClose();
    checkTexts("links closed, never open");
  }

  // A failed request's "Error: N" clear of the link labels, with the labels
  // of every link shown (each one's own hint under the pointer).
  void errorClearOfTheLinkLabels() {
    main_->DdeClientConv1Open();
    MainWindowTestAccess::requestPanel(*main_).showResult(12, "cancelled");
    checkTexts("error shown");
    const QLabel* error = widgetsOf(*main_).error_get_it;
    for (const char* name : {"LabelStellarium", "LabelSAMP", "LabelKStars"}) {
      const QLabel* link = main_->findChild<QLabel*>(QLatin1String(name));
      QVERIFY2(link, name);
      QVERIFY2(!link->geometry().intersects(error->geometry()), name);
      QVERIFY2(link->toolTip() != error->toolTip(), name);
    }
    screenshot("error");
  }
};

QTEST_MAIN(MainWindowTextTest)
#include "main_window_text_test.moc"
