// What users look for beside the layout, as a user meets it: Ctrl+O and
// Ctrl+Q, Return in an edit box, + and - in the image window, the recent-files
// list of "&File" (kept in veskavue.conf beside the sections of others), "All
// header cards..." with its search, and the bars' positions in their hints.
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <cstdlib>
#include <memory>

#include "gui_test_support.h"
#include "menu_fixtures.h"
#include "fits/fits_reader.h"
#include "ui/header_cards_window.h"
#include "ui/image_window.h"
#include "viewer/config_file.h"
#include "viewer/header_cards.h"
#include "viewer/position_hint.h"
#include "viewer/recent_files.h"

using menutest::Harness;
using vv::widgetsOf;

namespace {

// The texts of the shown items of the recent-files submenu.
QStringList recentItems(vv::Tmainwindow& w) {
  QStringList out;
  for (const QAction* a : widgetsOf(w).RecentFiles1->actions())
    if (a->isVisible()) out << a->text();
  return out;
}

QAction* recentItem(vv::Tmainwindow& w, int index) {
  QList<QAction*> shown;
  for (QAction* a : widgetsOf(w).RecentFiles1->actions())
    if (a->isVisible()) shown << a;
  return index < shown.size() ? shown[index] : nullptr;
}

void collectShortcuts(const QMenu* menu, QList<QKeySequence>& out) {
  for (const QAction* a : menu->actions()) {
    out << a->shortcuts();
    if (a->menu()) collectShortcuts(a->menu(), out);
  }
}

// The cards of a header as they stand in the file, END included.
QStringList cardsOf(const QByteArray& file) {
  QStringList cards;
  for (qsizetype i = 0; i + 80 <= file.size(); i += 80) {
    cards << QString::fromLatin1(file.mid(i, 80));
    if (file.mid(i, 8) == "END     ") break;
  }
  return cards;
}

void sendToolTipEvent(QWidget* w) {
  const QPoint at(w->width() / 2, w->height() / 2);
  QHelpEvent event(QEvent::ToolTip, at, w->mapToGlobal(at));
  QApplication::sendEvent(w, &event);
}

}  // namespace

class ConveniencesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QToolTip::hideText(); }
  void shortcutsBesideTheLayouts();
  void controlQEndsTheProgram();
  void returnInAnEditBoxPressesGetIt();
  void plusAndMinusZoomLikeTheWheel();
  void recentFiles();
  void recentFileThatIsGone();
  void allHeaderCards();
  void allHeaderCardsOfDecodedAndMissingFiles();
  void barHintsShowTheirPositions();
};

void ConveniencesTest::shortcutsBesideTheLayouts() {
  Harness h;
  auto& ui = widgetsOf(h.w());
  // The layout's short-cut stays the first (the one the menu shows).
  QCOMPARE(ui.LoadFITSfile1->shortcuts(),
           (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_L),
                                QKeySequence(Qt::CTRL | Qt::Key_O)}));
  QCOMPARE(ui.Exit1->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_X),
                                                       QKeySequence(Qt::CTRL | Qt::Key_Q)}));
  QList<QKeySequence> all;
  for (const QAction* top : h.w().menuBar()->actions()) collectShortcuts(top->menu(), all);
  for (const QKeySequence& k : all)
    QVERIFY2(all.count(k) == 1, qPrintable(k.toString() + " taken twice"));

  h.w().show();
  QVERIFY(QTest::qWaitForWindowActive(&h.w()));
  for (const Qt::Key key : {Qt::Key_O, Qt::Key_L}) {
    h.dialogs().forget();
    QTest::keyClick(&h.w(), key, Qt::ControlModifier);
    QCOMPARE(h.dialogs().opens.size(), std::size_t(1));
    QCOMPARE(h.dialogs().opens[0].title, QStringLiteral("Open"));
  }
}

// Ctrl+Q ends the event loop as "&Exit" does: no box, no dialog, no settings.
void ConveniencesTest::controlQEndsTheProgram() {
  Harness h;
  h.w().show();
  QVERIFY(QTest::qWaitForWindowActive(&h.w()));
  QTimer::singleShot(0, &h.w(), [&h] { QTest::keyClick(&h.w(), Qt::Key_Q, Qt::ControlModifier); });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(10000);
  QCOMPARE(QCoreApplication::exec(), 0);
  QVERIFY(h.dialogs().opens.empty());
  QVERIFY(h.dialogs().messages.empty());
  QVERIFY(!QFile::exists(h.path("VESKAVUE.CFG")));
}

void ConveniencesTest::returnInAnEditBoxPressesGetIt() {
  Harness h;
  auto& ui = widgetsOf(h.w());
  auto owned = std::make_unique<vv::testing::RecordingLink>();
  vv::testing::RecordingLink* link = owned.get();
  link->result = 3;  // no file: only the request and the error label
  h.w().setExtractionLink(std::move(owned));
  h.w().show();
  QVERIFY(QTest::qWaitForWindowActive(&h.w()));
  std::size_t requests = 0;
  for (QLineEdit* e : {ui.Edit1, ui.Edit2, ui.Edit3, ui.Edit4, ui.Edit6, ui.Edit7, ui.Edit8}) {
    e->setFocus();
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(link->requests.size(), ++requests);
    QCOMPARE(ui.error_get_it->text(), QStringLiteral("Error: 3"));
    ui.error_get_it->clear();
  }
  QTest::keyClick(ui.Edit3, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(link->requests.size(), ++requests);
  // A refused text ends the request in the error box, as the button does.
  ui.Edit1->setText(QStringLiteral("xx"));
  QTest::keyClick(ui.Edit1, Qt::Key_Return);
  QCOMPARE(link->requests.size(), requests);
  QCOMPARE(h.dialogs().messages.size(), std::size_t(1));
  QCOMPARE(h.dialogs().messages[0].icon, vv::MessageIcon::error);
  // Other keys press nothing.
  QTest::keyClick(ui.Edit2, Qt::Key_Tab);
  QTest::keyClick(ui.Edit4, Qt::Key_A);
  QCOMPARE(link->requests.size(), requests);
}

void ConveniencesTest::plusAndMinusZoomLikeTheWheel() {
  Harness h;
  menutest::FitsFixture image;
  image.bitpix = 8;
  image.width = 100;
  image.height = 60;
  const QString file = h.path("m.fit");
  menutest::writeFits(file, image);
  h.dialogs().openAnswers.push_back({file});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
  vv::TRealsky* window = h.w().imageWindow();
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  QVERIFY(target->window() == window);
  auto sizes = [&] {
    return QList<QSize>{window->Image1->size(),
                        QSize(window->clientWidth(), window->clientHeight())};
  };
  const QList<QSize> start = sizes();
  QCOMPARE(start[0], QSize(100, 60));

  // What one notch of the wheel each way does.
  window->FormMouseWheelDown();
  const QList<QSize> in = sizes();
  window->FormMouseWheelUp();
  const QList<QSize> back = sizes();
  QCOMPARE(in[0], QSize(200, 120));

  struct Press {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  for (const Press& p :
       {Press{"+", Qt::Key_Plus, Qt::ShiftModifier}, Press{"= (+ unshifted)", Qt::Key_Equal, {}},
        Press{"keypad +", Qt::Key_Plus, Qt::KeypadModifier}}) {
    QTest::keyClick(target, p.key, p.modifiers);
    QVERIFY2(sizes() == in, p.name);
    QTest::keyClick(target, Qt::Key_Minus, p.modifiers & Qt::KeypadModifier);
    QVERIFY2(sizes() == back, p.name);
  }
  // The zoom-out limit of the wheel holds for "-" too: a client height below
  // 100 (60 here) stops it.
  QVERIFY(window->clientHeight() < 100);
  QTest::keyClick(target, Qt::Key_Minus);
  QVERIFY(sizes() == back);
  // With Ctrl or Alt they are not zooms.
  QTest::keyClick(target, Qt::Key_Plus, Qt::ControlModifier);
  QTest::keyClick(target, Qt::Key_Equal, Qt::AltModifier);
  QVERIFY(sizes() == back);
}

void ConveniencesTest::recentFiles() {
  Harness h;
  const QString config = h.path("config/veskavue/veskavue.conf");
  QVERIFY(QDir().mkpath(h.path("config/veskavue")));
  const std::string others = "[stellarium]\nport = 10002\n\n[scale]\nlimits = zscale\n";
  {
    QFile f(config);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(others.data(), qsizetype(others.size()));
  }
  h.w().useRecentFiles(config.toStdString());
  auto& ui = widgetsOf(h.w());
  QVERIFY(!ui.RecentFiles1->menuAction()->isEnabled());
  QVERIFY(recentItems(h.w()).isEmpty());

  QStringList files;
  menutest::FitsFixture image = menutest::smallImage8();
  for (int i = 1; i <= 6; ++i) {
    files << h.path(QStringLiteral("f%1.fit").arg(i));
    menutest::writeFits(files.back(), image);
    h.dialogs().openAnswers.push_back({files.back()});
    ui.LoadFITSfile1->trigger();
  }
  QVERIFY(ui.RecentFiles1->menuAction()->isEnabled());
  const QStringList expected = {"&1 " + files[5], "&2 " + files[4], "&3 " + files[3],
                                "&4 " + files[2], "&5 " + files[1]};
  QCOMPARE(recentItems(h.w()), expected);

  const std::string text = menutest::readAll(config).toStdString();
  const std::vector<vv::ConfigEntry> recent = vv::configSection(text, "recent");
  QCOMPARE(recent.size(), std::size_t(5));
  QCOMPARE(QString::fromStdString(recent[0].value), files[5]);
  QCOMPARE(QString::fromStdString(recent[4].value), files[1]);
  for (const char* section : {"stellarium", "scale"})
    QVERIFY2(vv::configSection(text, section) == vv::configSection(others, section), section);
  QVERIFY2(text.rfind(others, 0) == 0, "the others' lines stand as they were");

  // Choosing an entry opens it as "&Load FITS file" does and puts it first.
  h.dialogs().forget();
  vv::TRealsky* before = h.w().imageWindow();
  recentItem(h.w(), 3)->trigger();  // f3
  QVERIFY(h.dialogs().opens.empty());
  QVERIFY(h.dialogs().messages.empty());
  QCOMPARE(QString::fromStdString(h.w().shown().file), files[2]);
  QVERIFY(h.w().imageWindow() != before);
  QVERIFY(h.w().imageWindow()->isVisible());
  QVERIFY(h.w().imageWindow()->windowTitle().startsWith("f3.fit"));
  QCOMPARE(recentItems(h.w()), (QStringList{"&1 " + files[2], "&2 " + files[5], "&3 " + files[4],
                                            "&4 " + files[3], "&5 " + files[1]}));

  // The next start reads the list back.
  Harness next;
  next.w().useRecentFiles(config.toStdString());
  QCOMPARE(recentItems(next.w()), recentItems(h.w()));
}

// An entry whose file went away: a message, the entry taken off the list and
// out of the file, and nothing else changed.
void ConveniencesTest::recentFileThatIsGone() {
  Harness h;
  const QString config = h.path("veskavue.conf");
  h.w().useRecentFiles(config.toStdString());
  const QString kept = h.path("kept.fit"), gone = h.path("gone.fit");
  for (const QString& f : {gone, kept}) {
    menutest::writeFits(f, menutest::smallImage8());
    h.dialogs().openAnswers.push_back({f});
    widgetsOf(h.w()).LoadFITSfile1->trigger();
  }
  QVERIFY(QFile::remove(gone));
  h.dialogs().forget();
  vv::TRealsky* before = h.w().imageWindow();
  const QString caption = before->windowTitle();
  recentItem(h.w(), 1)->trigger();
  QCOMPARE(h.dialogs().messages.size(), std::size_t(1));
  QCOMPARE(h.dialogs().messages[0].caption, QStringLiteral("Recent files"));
  QCOMPARE(h.dialogs().messages[0].text,
           QString::fromStdString(vv::missingRecentFileText(gone.toStdString())));
  QCOMPARE(h.dialogs().messages[0].icon, vv::MessageIcon::warning);
  QCOMPARE(recentItems(h.w()), QStringList{"&1 " + kept});
  QCOMPARE(QString::fromStdString(h.w().shown().file), kept);
  QCOMPARE(h.w().imageWindow(), before);
  QCOMPARE(before->windowTitle(), caption);
  const std::vector<vv::ConfigEntry> recent = vv::readConfigSection(config.toStdString(), "recent");
  QCOMPARE(recent.size(), std::size_t(1));
  QCOMPARE(QString::fromStdString(recent[0].value), kept);
}

void ConveniencesTest::allHeaderCards() {
  Harness h;
  auto& ui = widgetsOf(h.w());
  QVERIFY(!ui.AllHeaderCards1->isEnabled());
  menutest::FitsFixture image = menutest::smallImage8();
  image.cards = {vv::test::card("DATE-OBS= '1953-10-02'"), vv::test::card("PLTLABEL= 'E198    '"),
                 vv::test::card("COMMENT Date of the scan"),
                 vv::test::card("HISTORY cut from a plate")};
  const QString file = h.path("m31.fit");
  menutest::writeFits(file, image);
  h.dialogs().openAnswers.push_back({file});
  ui.LoadFITSfile1->trigger();
  QVERIFY(ui.AllHeaderCards1->isEnabled());
  QCOMPARE(ui.AllHeaderCards1->isEnabled(), ui.ShowFITSheader1->isEnabled());

  ui.AllHeaderCards1->trigger();
  vv::HeaderCardsWindow* cards = h.w().headerCardsWindow();
  QVERIFY(cards);
  QVERIFY(cards->isVisible());
  QVERIFY(!cards->isModal());
  QCOMPARE(cards->windowTitle(), QStringLiteral("All header cards of m31.fit"));
  const QStringList all = cardsOf(menutest::readAll(file));
  QCOMPARE(all.size(), 10);
  QCOMPARE(cards->shownCards(), all);
  QCOMPARE(cards->list()->model()->rowCount(), 10);
  QCOMPARE(cards->count()->text(), QStringLiteral("10 of 10 cards"));

  // Typing in the filter box narrows the list, in any letter case.
  QTest::keyClicks(cards->filter(), "date");
  QCOMPARE(cards->shownCards(), (QStringList{all[5], all[7]}));
  QCOMPARE(cards->count()->text(), QStringLiteral("2 of 10 cards"));
  cards->filter()->clear();
  QTest::keyClicks(cards->filter(), "NO SUCH");
  QVERIFY(cards->shownCards().isEmpty());
  cards->filter()->clear();
  QCOMPARE(cards->shownCards(), all);

  // The Part's header box is still there beside it, unchanged.
  ui.ShowFITSheader1->trigger();
  QCOMPARE(h.dialogs().messages.size(), std::size_t(1));
  QVERIFY(h.dialogs().messages[0].text.startsWith("Origin: "));

  // A second call shows the file then shown, in the same window.
  const QString other = h.path("other.fit");
  menutest::writeFits(other, menutest::smallImage8());
  h.dialogs().openAnswers.push_back({other});
  ui.LoadFITSfile1->trigger();
  ui.AllHeaderCards1->trigger();
  QCOMPARE(h.w().headerCardsWindow(), cards);
  QCOMPARE(cards->windowTitle(), QStringLiteral("All header cards of other.fit"));
  QCOMPARE(cards->shownCards(), cardsOf(menutest::readAll(other)));

  // Closing the image window disables it with "Show FITS header".
  h.w().imageWindow()->close();
  QVERIFY(!ui.AllHeaderCards1->isEnabled());
  QVERIFY(!ui.ShowFITSheader1->isEnabled());
}

void ConveniencesTest::allHeaderCardsOfDecodedAndMissingFiles() {
  Harness h;
  auto& ui = widgetsOf(h.w());
  menutest::FitsFixture image;
  image.width = 30;
  image.height = 20;
  image.cards = {vv::test::card("OBJECT  = 'M31     '")};
  for (int i = 0; i < 600; ++i) image.samples.push_back(i * 37 % 3000);
  menutest::writeFits(h.path("plain.fits"), image);
  const std::string folder = h.path("").toStdString();
  QCOMPARE(std::system(("cd '" + folder + "' && fpack -r -O rice.fits.fz plain.fits").c_str()), 0);
  h.dialogs().openAnswers.push_back({h.path("rice.fits.fz")});
  ui.LoadFITSfile1->trigger();
  ui.AllHeaderCards1->trigger();
  vv::HeaderCardsWindow* cards = h.w().headerCardsWindow();
  QVERIFY(cards);
  QCOMPARE(cards->windowTitle(), QStringLiteral("All header cards of rice.fits.fz (decoded)"));
  const QStringList shown = cards->shownCards();
  QVERIFY(shown.front().startsWith("SIMPLE  ="));
  QVERIFY(shown.back().startsWith("END     "));
  QVERIFY2(!shown.join('\n').contains("ZIMAGE"), "the decoded header, not the compressed one");
  QCOMPARE(shown.filter("NAXIS1  =                   30").size(), 1);
  QCOMPARE(shown.filter("OBJECT  = 'M31     '").size(), 1);

  // The file gone since it was shown: the reader's message, the window as it was.
  QVERIFY(QFile::remove(h.path("rice.fits.fz")));
  ui.AllHeaderCards1->trigger();
  QCOMPARE(h.dialogs().messages.size(), std::size_t(1));
  QCOMPARE(h.dialogs().messages[0].text,
           h.path("rice.fits.fz") + "\n\r" + QString::fromLatin1(vv::kErrorLoadingFitsFile));
  QCOMPARE(cards->shownCards(), shown);
}

void ConveniencesTest::barHintsShowTheirPositions() {
  Harness h;
  auto& ui = widgetsOf(h.w());
  h.w().show();
  QVERIFY(QTest::qWaitForWindowExposed(&h.w()));
  struct Bar {
    QScrollBar* bar;
    const char* hint;
  } bars[] = {{ui.background, "Adjust the background."}, {ui.brightness, "Adjust the brightness"}};
  auto hintOf = [](const Bar& b, int position) {
    return QString::fromStdString(vv::positionHintText(b.hint, position));
  };
  for (const Bar& b : bars) {
    QCOMPARE(b.bar->toolTip(), hintOf(b, 0));
    // Moved by the user.
    for (int i = 0; i < 3; ++i) b.bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    sendToolTipEvent(b.bar);
    QCOMPARE(b.bar->toolTip(), hintOf(b, 3));
    QTRY_COMPARE(QToolTip::text(), hintOf(b, 3));
    QToolTip::hideText();
  }
  // Set by the program (the auto-range, the settings file): no scroll event,
  // the hint follows all the same.
  h.w().controls().setScrollPositions(-40, 17);
  sendToolTipEvent(ui.background);
  QCOMPARE(ui.background->toolTip(), hintOf(bars[0], -40));
  sendToolTipEvent(ui.brightness);
  QCOMPARE(ui.brightness->toolTip(), hintOf(bars[1], 17));
}

int main(int argc, char** argv) {
  ConveniencesTest test;
  return menutest::runGuiTests(test, argc, argv);
}

#include "conveniences_test.moc"
