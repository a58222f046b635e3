// Online surveys in the main window: the Data source box lists them after the
// local sources, a slow request shows its progress with Cancel while the
// windows keep repainting, Cancel and Escape end it with its error, pokes
// that arrive meanwhile wait and run in order, and "Find object…" fills the
// position boxes. A stand-in link plays the library.
#include <chrono>
#include <cmath>

#include <thread>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "gui_test_support.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

using namespace vv;
using namespace vv::testing;

namespace {

// Two online surveys. "slow" requests report bytes every 20 ms until the
// progress function asks to stop (or 10 s pass); "fail" answers a timeout.
class OnlineLink : public RecordingLink {
 public:
  std::vector<OnlineSurvey> onlineSurveys(std::string& message) override {
    message.clear();
    return {{"fake-red", "Fake red"}, {"fake-slow", "Fake slow"}, {"fake-fail", "Fake fail"}};
  }
  OnlineResult imageExtractFromSurvey(const ExtractionRequest& request, const std::string& survey,
                                      const SurveyProgress& progress) override {
    surveys.push_back(survey);
    positions.push_back(request.ra);
    if (survey == "fake-fail") return {GETDSS_TIMED_OUT, "timed out after 60 s", ""};
    if (survey == "fake-slow") {
      for (int i = 1; i <= 500; ++i) {
        if (!progress(i * 1000, -1)) return {GETDSS_CANCELLED, "cancelled", ""};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return {GETDSS_TIMED_OUT, "timed out after 10 s", ""};
    }
    progress(100, 100);
    return {0, "", ""};
  }
  OnlineResult resolveObjectName(const std::string& name, double& raDeg, double& decDeg,
                                 const SurveyProgress&) override {
    names.push_back(name);
    if (name != "NGC 1")
      return {GETDSS_NAME_NOT_FOUND, "the name resolver does not know " + name, ""};
    raDeg = 1.82;
    decDeg = 27.71;
    return {0, "", ""};
  }
  std::vector<std::string> surveys, names;
  std::vector<double> positions;
};

// The same surveys, "fake-fail" refused with the library's report of where,
// and "fake-slow" counting what it has: the answer's bytes of a known size,
// then tiles, until the progress function asks to stop (or 10 s pass).
class ReportingLink : public OnlineLink {
 public:
  OnlineResult imageExtractFromSurveyCounting(const ExtractionRequest& request,
                                              const std::string& survey,
                                              const SurveyProgress& progress,
                                              const TileProgress& tiles) override {
    surveys.push_back(survey);
    if (survey == "fake-fail")
      return {GETDSS_NO_NETWORK, "no network", "", "connection refused by 127.0.0.1:18799"};
    if (survey != "fake-slow") return OnlineLink::imageExtractFromSurvey(request, survey, progress);
    for (int i = 0; i < 500; ++i) {
      const bool going = countTiles ? tiles(12, 16) : progress(126720, 570240);
      if (!going) return {GETDSS_CANCELLED, "cancelled", ""};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {GETDSS_TIMED_OUT, "timed out after 10 s", ""};
  }
  bool countTiles = false;
};

// Two titles that differ only near their ends.
class LongTitlesLink : public OnlineLink {
 public:
  std::vector<OnlineSurvey> onlineSurveys(std::string& message) override {
    message.clear();
    return {{"stsci-j", "STScI DSS2 blue (POSS-II J, SERC-J)"},
            {"stsci-ir", "STScI DSS2 infrared (POSS-II N, SERC-I)"}};
  }
};

class TextDialogs : public FakeDialogs {
 public:
  std::optional<QString> askText(QWidget*, const QString&, const QString&,
                                 const QString&) override {
    return textAnswer;
  }
  std::optional<QString> textAnswer;
};

class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

}  // namespace

class OnlineRequestTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<TextDialogs> dialogs_;
  std::unique_ptr<Tmainwindow> main_;
  OnlineLink* link_ = nullptr;

  MainWindowWidgets& ui() { return widgetsOf(*main_); }
  QProgressDialog* progressDialog() {
    return qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    QDir::setCurrent(dir_.path());
    state_ = std::make_unique<AppState>();
    state_->extractionLibraryPath = (dir_.path() + "/no-library.so").toStdString();
    dialogs_ = std::make_unique<TextDialogs>();
    main_ = std::make_unique<Tmainwindow>(*state_, *dialogs_);
    auto link = std::make_unique<OnlineLink>();
    link_ = link.get();
    main_->setExtractionLink(std::move(link));
    ui().Edit8->setText(dir_.path() + "/real1.fit");
    ui().showpicture->setChecked(false);
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    QTRY_VERIFY(vv::ddeReadyOf(*main_));
    dialogs_->messages.clear();
  }
  void cleanup() { main_.reset(); }

  void dataSourceListsTheSurveysAfterTheLocalSources() {
    QComboBox* box = ui().source_selection;
    QCOMPARE(box->count(), 7);
    QCOMPARE(box->itemText(3), QStringLiteral("Realsky N+S"));
    QCOMPARE(box->itemText(4), QStringLiteral("Fake red"));
    QCOMPARE(box->itemText(6), QStringLiteral("Fake fail"));
    box->setCurrentIndex(3);
    main_->Button1Click();
    QCOMPARE(link_->requests.size(), std::size_t{1});  // a local source goes to ImageExtract
    QVERIFY(link_->surveys.empty());
    box->setCurrentIndex(4);
    main_->Button1Click();
    QCOMPARE(link_->surveys, std::vector<std::string>{"fake-red"});
    QCOMPARE(ui().error_get_it->text(), QString());

    // "Save settings" keeps the choice; a new window selects it once the
    // library has listed the surveys.
    main_->Savesetting1Click();
    main_.reset();
    main_ = std::make_unique<Tmainwindow>(*state_, *dialogs_);
    QCOMPARE(widgetsOf(*main_).source_selection->currentIndex(), -1);
    main_->setExtractionLink(std::make_unique<OnlineLink>());
    QCOMPARE(widgetsOf(*main_).source_selection->currentIndex(), 4);
  }

  void failureShowsItsNumberAndWords() {
    ui().source_selection->setCurrentIndex(6);
    main_->Button1Click();
    QCOMPARE(ui().error_get_it->text(), QStringLiteral("Error: 8"));
    QCOMPARE(ui().error_get_it->toolTip(), QStringLiteral("Error: 8: timed out after 60 s"));
    ui().source_selection->setCurrentIndex(4);
    main_->Button1Click();
    QCOMPARE(ui().error_get_it->toolTip(), QString());
  }

  void cancelFromTheProgressDialog_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Escape") << true;
  }
  void cancelFromTheProgressDialog() {
    QFETCH(bool, escape);
    ui().source_selection->setCurrentIndex(5);
    PaintCounter counter;
    main_->installEventFilter(&counter);
    QElapsedTimer clock;
    qint64 shownAfter = -1;
    int paintsWhileShown = -1;
    QString label;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QProgressDialog* d = progressDialog();
      if (!d) {
        main_->update();
        return;
      }
      if (shownAfter < 0) {
        shownAfter = clock.elapsed();
        paintsWhileShown = counter.paints;
        main_->update();
        return;
      }
      if (counter.paints == paintsWhileShown) return;  // wait for a repaint of the main window
      label = d->labelText();
      if (escape)
        QTest::keyClick(d, Qt::Key_Escape);
      else
        QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
      poll.stop();
    });
    poll.start(50);
    clock.start();
    main_->Button1Click();
    const qint64 took = clock.elapsed();
    main_->removeEventFilter(&counter);
    QVERIFY2(shownAfter >= 450, qPrintable(QString::number(shownAfter)));
    QVERIFY(label.startsWith(QStringLiteral("Fake slow: ")));
    QVERIFY(label.contains(QStringLiteral(" bytes received")));
    QVERIFY2(took < 5000, qPrintable(QString::number(took)));
    QCOMPARE(ui().error_get_it->text(), QStringLiteral("Error: 12"));
    QCOMPARE(ui().error_get_it->toolTip(), QStringLiteral("Error: 12: cancelled"));
    QVERIFY(progressDialog() == nullptr);
  }

  void failureShowsWhatHappenedAndWhere() {
    auto link = std::make_unique<ReportingLink>();
    main_->setExtractionLink(std::move(link));
    ui().source_selection->setCurrentIndex(6);
    main_->Button1Click();
    QCOMPARE(ui().error_get_it->text(), QStringLiteral("Error: 7"));
    QCOMPARE(ui().error_words->text(), QStringLiteral("connection refused by 127.0.0.1:18799"));
    QCOMPARE(ui().error_words->toolTip(), QStringLiteral("connection refused by 127.0.0.1:18799"));
    QVERIFY(ui().error_words->isVisible());
    ui().source_selection->setCurrentIndex(4);
    main_->Button1Click();
    QCOMPARE(ui().error_words->text(), QString());
  }

  void progressCountsKilobytesAndTiles_data() {
    QTest::addColumn<bool>("tiles");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::newRow("bytes of a known size") << false << "Fake slow: 127 kB of 570 kB" << 1000 << 222;
    QTest::newRow("tiles") << true << "Fake slow: 12 of 16 tiles" << 16 << 12;
  }
  void progressCountsKilobytesAndTiles() {
    QFETCH(bool, tiles);
    QFETCH(QString, label);
    QFETCH(int, maximum);
    QFETCH(int, value);
    auto link = std::make_unique<ReportingLink>();
    link->countTiles = tiles;
    main_->setExtractionLink(std::move(link));
    ui().source_selection->setCurrentIndex(5);
    QString seen;
    int seenMaximum = -1, seenValue = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QProgressDialog* d = progressDialog();
      if (!d || d->maximum() == 0) return;
      seen = d->labelText();
      seenMaximum = d->maximum();
      seenValue = d->value();
      QTest::keyClick(d, Qt::Key_Escape);
      poll.stop();
    });
    poll.start(50);
    main_->Button1Click();
    QCOMPARE(seen, label);
    QCOMPARE(seenMaximum, maximum);
    QCOMPARE(seenValue, value);
    QCOMPARE(ui().error_get_it->text(), QStringLiteral("Error: 12"));
  }

  void dataSourceListShowsWholeTitles() {
    auto link = std::make_unique<LongTitlesLink>();
    main_->setExtractionLink(std::move(link));
    QComboBox* box = ui().source_selection;
    const QFontMetrics metrics = box->view()->fontMetrics();
    for (int i = 4; i < box->count(); ++i)
      QVERIFY2(box->view()->minimumWidth() > metrics.horizontalAdvance(box->itemText(i)),
               qPrintable(box->itemText(i)));
    QCOMPARE(box->view()->textElideMode(), Qt::ElideNone);
  }

  // The closed box names a chosen survey by its short name while the
  // list keeps the titles; the local sources keep their own texts; leaving
  // the box does not turn the name into another choice.
  void closedDataSourceBoxShowsTheShortName() {
    auto owned = std::make_unique<LongTitlesLink>();
    LongTitlesLink* link = owned.get();
    main_->setExtractionLink(std::move(owned));
    QComboBox* box = ui().source_selection;
    const struct {
      int index;
      const char* shown;
    } cases[] = {{4, "stsci-j"}, {5, "stsci-ir"}, {2, "102 CD's DSS "}, {3, "Realsky N+S"}};
    for (const auto& c : cases) {
      box->setCurrentIndex(c.index);
      box->setCurrentIndex(c.index);  // the same again: the box sets its text again
      QCOMPARE(box->lineEdit()->text(), QString::fromLatin1(c.shown));
      if (c.index >= 4) QCOMPARE(box->lineEdit()->cursorPosition(), 0);  // its start in view
    }
    QCOMPARE(box->itemText(5), QStringLiteral("STScI DSS2 infrared (POSS-II N, SERC-I)"));
    box->setCurrentIndex(5);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    ui().Edit1->setFocus();
    QTRY_VERIFY(ui().Edit1->hasFocus());
    QCOMPARE(box->currentIndex(), 5);
    QCOMPARE(box->lineEdit()->text(), QStringLiteral("stsci-ir"));
    main_->Button1Click();
    QCOMPARE(link->surveys, std::vector<std::string>{"stsci-ir"});
  }

  void pokesDuringARequestWaitAndRunInOrder() {
    ui().source_selection->setCurrentIndex(5);
    std::vector<QString> seenDuring;
    QTimer::singleShot(100, [&] {
      main_->targetPokeArrived(QStringLiteral("1.000000,10.000000"));
      main_->targetPokeArrived(QStringLiteral("2.000000,20.000000"));
      seenDuring.push_back(ui().Edit1->text());
    });
    QTimer::singleShot(800, [&] {
      if (QProgressDialog* d = progressDialog()) QTest::keyClick(d, Qt::Key_Escape);
    });
    const QString before = ui().Edit1->text();
    main_->Button1Click();
    QCOMPARE(seenDuring, std::vector<QString>{before});  // nothing ran during the request
    QCOMPARE(link_->surveys.size(), std::size_t{1});
    // After it: both pokes, in order, each with its own request (the second
    // waits for the first, which is slow too; Escape ends each).
    QTimer escaper;
    QObject::connect(&escaper, &QTimer::timeout, [&] {
      if (QProgressDialog* d = progressDialog()) QTest::keyClick(d, Qt::Key_Escape);
    });
    escaper.start(100);
    QTRY_COMPARE_WITH_TIMEOUT(link_->surveys.size(), std::size_t{3}, 10000);
    escaper.stop();
    QCOMPARE(ui().Edit1->text(), QStringLiteral("2.000000"));
    QCOMPARE(link_->positions[1], std::acos(-1.0) / 12);  // [rad]
    QCOMPARE(link_->positions[2], std::acos(-1.0) / 6);
  }

  // The request goes to the position found, not to the boxes' texts (their
  // seconds texts round it to a hundredth of a second of time).
  void findObjectRequestsThePositionFound() {
    ui().source_selection->setCurrentIndex(4);
    const double pi = std::acos(-1.0);
    const struct {
      const char* text;
      double ra;  // [rad]
    } cases[] = {
        {"00 42 44.3 +41 16 09", (42 / 60.0 + 44.3 / 3600) * pi / 12},
        {"NGC 1", 1.82 * pi / 180},
    };
    for (const auto& c : cases) {
      dialogs_->textAnswer = QString::fromUtf8(c.text);
      const std::size_t before = link_->positions.size();
      main_->FindObject1Click();
      QCOMPARE(link_->positions.size(), before + 1);
      QVERIFY2(std::abs(link_->positions.back() - c.ra) < 1e-12,
               qPrintable(QString::number((link_->positions.back() - c.ra) * 180 / pi * 3600)));
    }
  }

  void findObjectFillsThePositionAndRequests() {
    ui().source_selection->setCurrentIndex(4);
    const struct {
      const char* text;
      const char* ra;
      const char* dec;
    } cases[] = {
        {"M31", " 0: 42  44.30", "+41: 16  09.0"},
        {"00h42m44.3s +41\xC2\xB0"
         "16\xE2\x80\xB2"
         "09\xE2\x80\xB3",
         " 0: 42  44.30", "+41: 16  09.0"},
        {"NGC 1", " 0: 07  16.80", "+27: 42  36.0"},
    };
    for (const auto& c : cases) {
      dialogs_->textAnswer = QString::fromUtf8(c.text);
      const std::size_t before = link_->surveys.size();
      main_->FindObject1Click();
      QCOMPARE(ui().Edit1->text(), QString::fromLatin1(c.ra));
      QCOMPARE(ui().Edit2->text(), QString::fromLatin1(c.dec));
      QCOMPARE(link_->surveys.size(), before + 1);
    }
    QCOMPARE(link_->names, std::vector<std::string>{"NGC 1"});
    dialogs_->textAnswer = QStringLiteral("Nowhere");
    main_->FindObject1Click();
    QCOMPARE(dialogs_->messages.size(), std::size_t{1});
    QCOMPARE(dialogs_->messages[0].text,
             QStringLiteral("Error: 17: the name resolver does not know Nowhere"));
    QCOMPARE(link_->surveys.size(), std::size_t{3});
  }
};

VV_GUI_TEST_MAIN(OnlineRequestTest)
#include "online_request_test.moc"
