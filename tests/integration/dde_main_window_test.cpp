// The main window's DDE link end to end on a private session bus: the real
// veska program as the planetarium, a second bus connection of this process as
// a client of the viewer's server, a recording stand-in for the library.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "dde/dde_protocol.h"
#include "dde_conversation_call.h"
#include "gui_test_support.h"
#include "ui/app_state.h"
#include "ui/dde_link.h"
#include "ui/extraction_link.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

namespace {

using vv::testing::FakeDialogs;
using vv::testing::RecordingLink;

const QString kVeska = QStringLiteral(VESKA_BIN_DIR "/veska");
const QString kVeskaName = QStringLiteral("dde.veska");
const QString kViewerName = QStringLiteral("dde.veskavue");
const QString kPath = QStringLiteral("/output");
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kRed(0xff, 0x00, 0x00);
constexpr double kPi = std::numbers::pi;

QDBusConnectionInterface* daemon() { return QDBusConnection::sessionBus().interface(); }

using vv::test::conversationCall;

// One online survey whose requests run until released (at most 10 s) or
// cancelled.
class SlowSurveyLink : public RecordingLink {
 public:
  std::vector<vv::OnlineSurvey> onlineSurveys(std::string& message) override {
    message.clear();
    return {{"fake-slow", "Fake slow"}};
  }
  vv::OnlineResult imageExtractFromSurvey(const vv::ExtractionRequest&, const std::string&,
                                          const vv::SurveyProgress& progress) override {
    ++surveyRequests;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!released && std::chrono::steady_clock::now() < end) {
      if (!progress(0, -1)) return {GETDSS_CANCELLED, "cancelled", ""};
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {0, "", ""};
  }
  std::atomic<bool> released{false};
  std::atomic<int> surveyRequests{0};
};

// Receives Changed from the viewer's server.
class ChangedLog : public QObject {
  Q_OBJECT
 public:
  QStringList items;
 public slots:
  void record(const QString& item) { items.append(item); }
};

}  // namespace

class DdeMainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir workDir_;
  QTemporaryDir emptyPathDir_;
  QByteArray originalPath_ = qgetenv("PATH");
  QDBusConnection peer_ =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("peer"));
  ChangedLog changed_;

  std::unique_ptr<vv::AppState> state_;
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<vv::Tmainwindow> window_;
  RecordingLink* link_ = nullptr;
  QProcess* veska_ = nullptr;
  QByteArray veskaOut_, veskaErr_;

  bool startVeska() {
    veska_ = new QProcess(this);
    connect(veska_, &QProcess::readyReadStandardOutput, this,
            [this] { veskaOut_ += veska_->readAllStandardOutput(); });
    connect(veska_, &QProcess::readyReadStandardError, this,
            [this] { veskaErr_ += veska_->readAllStandardError(); });
    veska_->start(kVeska, {QStringLiteral("output")});
    if (!veska_->waitForStarted(5000)) return false;
    QDeadlineTimer deadline(5000);
    while (!daemon()->isServiceRegistered(kVeskaName) && !deadline.hasExpired()) QTest::qWait(10);
    return daemon()->isServiceRegistered(kVeskaName);
  }

  // A fresh window with the library replaced (by link, else a RecordingLink);
  // shown (and so painted) or not.
  void makeWindow(bool show, std::unique_ptr<RecordingLink> link = nullptr) {
    state_ = std::make_unique<vv::AppState>();
    dialogs_ = std::make_unique<FakeDialogs>();
    window_ = std::make_unique<vv::Tmainwindow>(*state_, *dialogs_);
    dialogs_->messages.clear();  // the real library is not looked for here
    if (!link) link = std::make_unique<RecordingLink>();
    link_ = link.get();
    window_->setExtractionLink(std::move(link));
    widgetsOf(*window_).showpicture->setChecked(false);
    if (!show) return;
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_VERIFY(vv::ddeReadyOf(*window_));
  }

  // A call from the peer connection; the viewer answers on this thread meanwhile.
  QDBusMessage callViewer(const QString& method, const QVariantList& args) {
    return peer_.call(conversationCall(kViewerName, method, args), QDBus::BlockWithGui, 30000);
  }
  QString servedByViewer(const QString& item) {
    QDBusMessage reply = callViewer(QStringLiteral("Request"), {item});
    return reply.type() == QDBusMessage::ReplyMessage
               ? reply.arguments().value(0).toString()
               : QStringLiteral("<error %1>").arg(reply.errorName());
  }
  void moveVeskaTarget(const QString& value) {
    QDBusMessage reply = QDBusConnection::sessionBus().call(
        conversationCall(kVeskaName, QStringLiteral("Poke"), {QStringLiteral("target"), value}),
        QDBus::Block, 5000);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
  }
  static QColor textColour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
  }

 private slots:
  void initTestCase() {
    QVERIFY(workDir_.isValid());
    QVERIFY(QDir::setCurrent(workDir_.path()));  // no settings file here
    QVERIFY(peer_.isConnected());
    QVERIFY(peer_.connect(kViewerName, kPath, QLatin1String(vv::kDdeInterface),
                          QStringLiteral("Changed"), &changed_, SLOT(record(QString))));
  }

  void init() {
    // Nothing to start unless a test puts veska there.
    qputenv("PATH", emptyPathDir_.path().toLocal8Bit());
    veskaOut_.clear();
    veskaErr_.clear();
    changed_.items.clear();
  }

  void cleanup() {
    window_.reset();
    peer_.unregisterService(kViewerName);  // held by a test of a second viewer
    // Every Changed signal the window sent is on its way to the peer before
    // the bus answers this call: let them all reach changed_ now, not in the
    // next test.
    peer_.call(QDBusMessage::createMethodCall(
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
               QDBus::BlockWithGui, 5000);
    QTest::qWait(20);
    QVERIFY(!daemon()->isServiceRegistered(kViewerName));
    if (veska_) {
      veska_->kill();
      veska_->waitForFinished(5000);
      delete veska_;
      veska_ = nullptr;
    }
    // One the window started is not our child.
    if (daemon()->isServiceRegistered(kVeskaName))
      ::kill(pid_t(daemon()->servicePid(kVeskaName)), SIGTERM);
    QDeadlineTimer deadline(5000);
    while (daemon()->isServiceRegistered(kVeskaName) && !deadline.hasExpired()) QTest::qWait(10);
    QVERIFY(!daemon()->isServiceRegistered(kVeskaName));
    qputenv("PATH", originalPath_);
  }

  // --- A second viewer: the bus name is another's.

  // With the name held by another program, the window says so on standard
  // error and in the client light, and the name stays the other's.
  void secondViewerSaysTheBusNameIsTaken() {
    QVERIFY(peer_.registerService(kViewerName));
    QTemporaryDir errDir;
    const QByteArray errPath = QFile::encodeName(errDir.filePath(QStringLiteral("stderr")));
    std::fflush(stderr);
    const int savedErr = ::dup(2);
    const int errFile = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QVERIFY(savedErr >= 0 && errFile >= 0);
    ::dup2(errFile, 2);
    makeWindow(true);
    std::fflush(stderr);
    ::dup2(savedErr, 2);
    ::close(savedErr);
    ::close(errFile);
    QFile err(QString::fromLocal8Bit(errPath));
    QVERIFY(err.open(QIODevice::ReadOnly));
    const QString said = QString::fromLocal8Bit(err.readAll());
    QVERIFY2(said.contains(QStringLiteral("veskavue: the bus name dde.veskavue is taken by another "
                                          "program")),
             qPrintable(said));
    QCOMPARE(widgetsOf(*window_).Labelclient->text(), QStringLiteral("<X>DDE client !"));
    QVERIFY2(widgetsOf(*window_).Labelclient->toolTip().contains(
                 QStringLiteral("dde.veskavue is taken")),
             qPrintable(widgetsOf(*window_).Labelclient->toolTip()));
    QCOMPARE(daemon()->serviceOwner(kViewerName), peer_.baseService());
  }

  // --- The planetarium's target (DdeClientItem1Change).

  void targetValues_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<int>("requests");
    // Every text rule is the viewer layer's (viewer_dde_target_test); these
    // rows show each outcome reaching the boxes and the request.
    QTest::newRow("2h32m +89d16'") << "0.663225,1.557997\r\n"
                                   << " 2: 32.0"
                                   << "+89: 16" << 1;
    QTest::newRow("no comma") << "1.2\r\n"
                              << "02: 32"
                              << "+89: 16" << 0;
    QTest::newRow("bad declination: right ascension stays") << "1.0,abc\r\n"
                                                            << " 3: 49.2"
                                                            << "+89: 16" << 0;
  }
  void targetValues() {
    QFETCH(QString, value);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);
    QFETCH(int, requests);
    makeWindow(true);
    window_->DdeClientItem1Change(value);
    QCOMPARE(widgetsOf(*window_).Edit1->text(), edit1);
    QCOMPARE(widgetsOf(*window_).Edit2->text(), edit2);
    QCOMPARE(int(link_->requests.size()), requests);
    QVERIFY(dialogs_->messages.empty());
  }

  // The same through veska: the value fetched at start-up is dropped (no
  // paint yet), every later move runs the handler.
  void targetFollowedThroughThePlanetarium() {
    QVERIFY(startVeska());
    makeWindow(true);
    QTRY_VERIFY(veskaErr_.contains("veska: conversation opened\n"));
    QCOMPARE(widgetsOf(*window_).Edit1->text(), QStringLiteral("02: 32"));
    QCOMPARE(int(link_->requests.size()), 0);

    moveVeskaTarget(QStringLiteral("0.663225,1.557997"));
    QTRY_COMPARE(int(link_->requests.size()), 1);
    QCOMPARE(widgetsOf(*window_).Edit1->text(), QStringLiteral(" 2: 32.0"));
    QCOMPARE(widgetsOf(*window_).Edit2->text(), QStringLiteral("+89: 16"));
    QVERIFY(std::abs(link_->requests[0].ra - 2.5333333333333 * kPi / 12) < 1e-9);
    QVERIFY(std::abs(link_->requests[0].dec - (89 + 16 / 60.0) * kPi / 180) < 1e-9);

    // Handlers run whole within one event: when Edit1 shows the move, the
    // request it would have run has run.
    moveVeskaTarget(QStringLiteral("1.0,abc"));
    QTRY_COMPARE(widgetsOf(*window_).Edit1->text(), QStringLiteral(" 3: 49.2"));
    QCOMPARE(int(link_->requests.size()), 1);
    QCOMPARE(widgetsOf(*window_).Edit2->text(), QStringLiteral("+89: 16"));
  }

  // --- Pokes to the viewer's target (targetPokeData).

  void pokes_data() {
    QTest::addColumn<QString>("poked");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("message");
    // The splitting rules are the viewer layer's (viewer_dde_target_test);
    // these rows show a poke reaching the boxes, the request and the error box.
    QTest::newRow("only the first line") << "12:30,+41:16\r\n1,2"
                                         << "12:30"
                                         << "+41:16" << 1 << "";
    QTest::newRow("no comma") << "12.5"
                              << ""
                              << "12.5" << 0 << " contains illegal character(s)!";
    QTest::newRow("second comma stays in the declination")
        << "1,2,3"
        << "1"
        << "2,3" << 0 << "2,3 contains illegal character(s)!";
  }
  void pokes() {
    QFETCH(QString, poked);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);
    QFETCH(int, requests);
    QFETCH(QString, message);
    makeWindow(true);
    QDBusMessage reply = callViewer(QStringLiteral("Poke"), {QStringLiteral("target"), poked});
    // Answered after the handler; a request refused is answered with the
    // error's message, and its box comes after the call.
    if (message.isEmpty()) {
      QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    } else {
      QCOMPARE(reply.errorName(), QLatin1String(vv::kDdeErrorHandlerFailed));
      QCOMPARE(reply.errorMessage(), message);
    }
    QCOMPARE(widgetsOf(*window_).Edit1->text(), edit1);
    QCOMPARE(widgetsOf(*window_).Edit2->text(), edit2);
    QCOMPARE(int(link_->requests.size()), requests);
    QTRY_COMPARE(dialogs_->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(servedByViewer(QStringLiteral("target")), vv::ddeServedText(vv::ddeSplitLines(poked)));
    QTRY_COMPARE(changed_.items, QStringList{QStringLiteral("target")});
  }

  void pokedRequestCarriesThePosition() {
    makeWindow(true);
    QCOMPARE(callViewer(QStringLiteral("Poke"),
                        {QStringLiteral("target"), QStringLiteral("24.000000,-90.000000")})
                 .type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(int(link_->requests.size()), 1);
    QVERIFY(std::abs(link_->requests[0].ra - 2 * kPi) < 1e-12);
    QVERIFY(std::abs(link_->requests[0].dec + kPi / 2) < 1e-12);
  }

  void pokeBeforeFirstPaintRunsNothing() {
    makeWindow(false);
    QVERIFY(!vv::ddeReadyOf(*window_));
    QCOMPARE(
        callViewer(QStringLiteral("Poke"), {QStringLiteral("target"), QStringLiteral("1.0,2.0")})
            .type(),
        QDBusMessage::ReplyMessage);
    QCOMPARE(servedByViewer(QStringLiteral("target")), QStringLiteral("1.0,2.0\r\n"));
    QCOMPARE(widgetsOf(*window_).Edit1->text(), QStringLiteral("02: 32"));
    QCOMPARE(widgetsOf(*window_).Edit2->text(), QStringLiteral("+89: 16"));
    QCOMPARE(int(link_->requests.size()), 0);
  }

  // A megabyte of text, and a burst of pokes in flight at once: each poke is
  // answered, each runs its request (or its error box), in order.
  void largeAndManyPokes() {
    makeWindow(true);
    const QString megabyte = QString((1 << 20) - 2, QLatin1Char('x')) + QStringLiteral(",1");
    QCOMPARE(callViewer(QStringLiteral("Poke"), {QStringLiteral("target"), megabyte}).errorName(),
             QLatin1String(vv::kDdeErrorHandlerFailed));
    QTRY_COMPARE(int(dialogs_->messages.size()), 1);
    QVERIFY(dialogs_->messages[0].text.endsWith(QLatin1String("x contains illegal character(s)!")));
    QCOMPARE(widgetsOf(*window_).Edit2->text(), QStringLiteral("1"));
    QCOMPARE(servedByViewer(QStringLiteral("target")), megabyte + QStringLiteral("\r\n"));

    constexpr int kPokes = 60;
    QList<QDBusPendingCall> pending;
    for (int i = 0; i < kPokes; ++i)
      pending.append(peer_.asyncCall(
          conversationCall(kViewerName, QStringLiteral("Poke"),
                           {QStringLiteral("target"), QStringLiteral("%1:00,+10").arg(i % 24)})));
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(pending.begin(), pending.end(),
                                         [](const QDBusPendingCall& p) { return p.isFinished(); }),
                             60000);
    for (const QDBusPendingCall& p : pending) QVERIFY(!p.isError());
    QCOMPARE(int(link_->requests.size()), kPokes);
    for (int i = 0; i < kPokes; ++i)
      QVERIFY2(std::abs(link_->requests[i].ra - (i % 24) * kPi / 12) < 1e-12,
               qPrintable(QString::number(i)));
    QCOMPARE(int(dialogs_->messages.size()), 1);
  }

  // Garbage pokes while the error box is up (a box nobody clicks until every
  // poke has its answer, or for 20 s): each is answered at once with its
  // message, while the box is up, the box never nests, and the latest error
  // waits for the box to close. Answers held back until the box closes would
  // come only after the 20 s.
  void garbagePokesAreAnsweredWithOneBoxAtATime() {
    makeWindow(true);
    constexpr int kPokes = 200;
    int open = 0, mostOpen = 0, answers = 0;
    QElapsedTimer clock;
    QList<qint64> boxesClosedAt, sentAt, answeredAt(kPokes, -1);
    const auto allAnswered = [&answers] { return answers == kPokes; };
    dialogs_->onMessage = [&](const FakeDialogs::Message&) {
      mostOpen = std::max(mostOpen, ++open);
      QEventLoop modal;
      QTimer poll;
      connect(&poll, &QTimer::timeout, &modal, [&] {
        if (allAnswered()) modal.quit();
      });
      poll.start(20);
      QTimer::singleShot(20000, &modal, &QEventLoop::quit);
      modal.exec();
      --open;
      boxesClosedAt.append(clock.elapsed());
    };
    QList<QDBusPendingCall> pending;
    clock.start();
    QList<std::shared_ptr<QDBusPendingCallWatcher>> watchers;
    for (int i = 0; i < kPokes; ++i) {
      pending.append(peer_.asyncCall(
          conversationCall(kViewerName, QStringLiteral("Poke"),
                           {QStringLiteral("target"), QStringLiteral("junk%1,x").arg(i)})));
      sentAt.append(clock.elapsed());
      auto watcher = std::make_shared<QDBusPendingCallWatcher>(pending.last());
      connect(watcher.get(), &QDBusPendingCallWatcher::finished, this, [&, i] {
        answeredAt[i] = clock.elapsed();
        ++answers;
      });
      watchers.append(watcher);
    }
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 40000);
    for (int i = 0; i < kPokes; ++i) {
      QVERIFY2(answeredAt[i] >= sentAt[i], qPrintable(QString::number(i)));
      QCOMPARE(pending[i].error().name(), QLatin1String(vv::kDdeErrorHandlerFailed));
      QCOMPARE(pending[i].error().message(),
               QStringLiteral("junk%1 contains illegal character(s)!").arg(i));
    }
    QTRY_VERIFY_WITH_TIMEOUT(open == 0 && dialogs_->messages.size() >= 2, 40000);
    QCOMPARE(mostOpen, 1);
    QVERIFY(dialogs_->messages.size() < 10);
    // Every poke was answered while the first box was still up.
    QVERIFY(*std::max_element(answeredAt.begin(), answeredAt.end()) <= boxesClosedAt.first());
    QCOMPARE(dialogs_->messages.back().text,
             QStringLiteral("junk199 contains illegal character(s)!"));
    dialogs_->onMessage = nullptr;
  }

  // A poke and an online request. One that arrives while a request runs
  // waits for it and is answered when it has run in its turn, with its error
  // if it fails; but no caller waits beyond the answer deadline (here 600 ms
  // where set, 20 s by default), whether its poke waits or runs a long
  // request itself. The requests run until the poke has arrived (its Changed
  // signal is in) and, where a deadline is set, its answer too.
  void pokeAndAnOnlineRequest_data() {
    QTest::addColumn<bool>("requestFirst");
    QTest::addColumn<QString>("poked");
    QTest::addColumn<int>("deadline");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("requestsAtAnswer");
    QTest::addColumn<bool>("runningAtAnswer");
    QTest::addColumn<int>("requests");
    QTest::newRow("waits, then runs in time")
        << true << "1.000000,10.000000" << 0 << "" << 2 << false << 2;
    QTest::newRow("waits, then fails")
        << true << "12.5" << 0 << " contains illegal character(s)!" << 1 << false << 1;
    QTest::newRow("waits past the deadline")
        << true << "1.000000,10.000000" << 600 << "" << 1 << true << 2;
    QTest::newRow("runs a request past the deadline")
        << false << "1.000000,10.000000" << 600 << "" << 1 << true << 1;
  }
  void pokeAndAnOnlineRequest() {
    QFETCH(bool, requestFirst);
    QFETCH(QString, poked);
    QFETCH(int, deadline);
    QFETCH(QString, error);
    QFETCH(int, requestsAtAnswer);
    QFETCH(bool, runningAtAnswer);
    QFETCH(int, requests);
    auto owned = std::make_unique<SlowSurveyLink>();
    SlowSurveyLink* link = owned.get();
    makeWindow(true, std::move(owned));
    vv::MainWindowWidgets& ui = widgetsOf(*window_);
    ui.source_selection->setCurrentIndex(4);
    QCOMPARE(ui.source_selection->itemText(4), QStringLiteral("Fake slow"));
    QCOMPARE(ui.source_selection->currentText(), QStringLiteral("fake-slow"));
    if (deadline > 0) vv::MainWindowTestAccess::ddeLink(*window_)->setPokeAnswerDeadline(deadline);

    QElapsedTimer clock;
    qint64 answeredAt = -1;
    int requestsSeen = -1;
    bool runningSeen = false;
    std::unique_ptr<QDBusPendingCallWatcher> watcher;
    auto poke = [&] {
      watcher = std::make_unique<QDBusPendingCallWatcher>(peer_.asyncCall(conversationCall(
          kViewerName, QStringLiteral("Poke"), {QStringLiteral("target"), poked})));
      connect(watcher.get(), &QDBusPendingCallWatcher::finished, this, [&] {
        answeredAt = clock.elapsed();
        requestsSeen = link->surveyRequests;
        runningSeen = window_->onlineRequestRunning();
      });
    };
    QTimer release;
    connect(&release, &QTimer::timeout, this, [&] {
      if (changed_.items.contains(QStringLiteral("target")) && (deadline == 0 || answeredAt >= 0))
        link->released = true;
    });
    release.start(10);
    clock.start();
    if (requestFirst) {
      QTimer::singleShot(100, this, poke);
      window_->Button1Click();
    } else {
      poke();
    }
    QTRY_VERIFY_WITH_TIMEOUT(answeredAt >= 0, 15000);
    QCOMPARE(watcher->error().message(), error);
    QCOMPARE(watcher->isError(), !error.isEmpty());
    QCOMPARE(requestsSeen, requestsAtAnswer);
    QCOMPARE(runningSeen, runningAtAnswer);
    if (deadline > 0) QVERIFY2(answeredAt >= deadline, qPrintable(QString::number(answeredAt)));
    // Whatever the answer, the poke runs in its turn: its request, or its box.
    QTRY_VERIFY_WITH_TIMEOUT(!window_->onlineRequestRunning() && link->surveyRequests == requests,
                             15000);
    QCOMPARE(ui.Edit2->text(), poked.section(QLatin1Char(','), -1));
    QTRY_COMPARE(dialogs_->texts(), error.isEmpty() ? QStringList() : QStringList{error});
  }

  // --- The left click (sendClickedPosition).

  void leftClickSendsThePosition_data() {
    QTest::addColumn<double>("ra");
    QTest::addColumn<double>("dec");
    QTest::addColumn<QByteArray>("poked");
    QTest::addColumn<QString>("mousePos");
    QTest::newRow("0.5 rad, -0.1 rad")
        << 0.5 << -0.1 << QByteArray("0.500000,-0.100000") << "1.909859,-5.729578";
    QTest::newRow("2h32m +89d16'") << (2 + 32 / 60.0) * kPi / 12 << (89 + 16 / 60.0) * kPi / 180
                                   << QByteArray("0.663225, 1.557997") << "2.533333,89.266667";
    QTest::newRow("2h32m -5d30'") << (2 + 32 / 60.0) * kPi / 12 << -5.5 * kPi / 180
                                  << QByteArray("0.663225,-0.095993") << "2.533333,-5.500000";
  }
  void leftClickSendsThePosition() {
    QFETCH(double, ra);
    QFETCH(double, dec);
    QFETCH(QByteArray, poked);
    QFETCH(QString, mousePos);
    QVERIFY(startVeska());
    makeWindow(true);
    QCOMPARE(servedByViewer(QStringLiteral("mouse_pos")), QStringLiteral(" 00000000,00000000\r\n"));
    window_->shown().lastMousePosition = {ra, dec};
    window_->imageWindow()->Image1MouseDown(Qt::LeftButton);
    QCOMPARE(window_->imageWindow()->windowTitle(), QStringLiteral("Sending this position by DDE"));
    QTRY_COMPARE(veskaOut_, poked + '\n');
    QCOMPARE(servedByViewer(QStringLiteral("mouse_pos")), mousePos + QStringLiteral("\r\n"));
    // Signals of an earlier test's pokes to "target" may still come in.
    QTRY_VERIFY(changed_.items.contains(QStringLiteral("mouse_pos")));
    QCOMPARE(int(link_->requests.size()), 0);
  }

  // --- Status labels and the life of the two conversations.

  void partnerAbsentAndNotStartable() {
    makeWindow(true);
    QCOMPARE(widgetsOf(*window_).Labelserver->text(), QStringLiteral("DDE server"));
    QVERIFY(widgetsOf(*window_).Labelserver->font().italic());
    window_->shown().lastMousePosition = {0.5, -0.1};
    window_->imageWindow()->Image1MouseDown(Qt::LeftButton);
    QCOMPARE(servedByViewer(QStringLiteral("mouse_pos")), QStringLiteral("1.909859,-5.729578\r\n"));
    QCOMPARE(widgetsOf(*window_).Labelserver->text(), QStringLiteral("DDE server"));
  }

  void partnerStartedFromPath() {
    qputenv("PATH", QByteArray(VESKA_BIN_DIR));
    makeWindow(true);
    QVERIFY(daemon()->isServiceRegistered(kVeskaName));
    QCOMPARE(widgetsOf(*window_).Labelserver->text(), QStringLiteral("<->DDE server"));
    // The target fetched while the link was set up came before the paint.
    QCOMPARE(int(link_->requests.size()), 0);
    QCOMPARE(widgetsOf(*window_).Edit1->text(), QStringLiteral("02: 32"));
  }

  void partnerLeavingTurnsTheServerLabelRed() {
    QVERIFY(startVeska());
    makeWindow(true);
    QCOMPARE(widgetsOf(*window_).Labelserver->text(), QStringLiteral("<->DDE server"));
    QVERIFY(!widgetsOf(*window_).Labelserver->font().italic());
    QCOMPARE(textColour(widgetsOf(*window_).Labelserver), kGreen);
    veska_->kill();
    QTRY_COMPARE(widgetsOf(*window_).Labelserver->text(), QStringLiteral("<X>DDE server !"));
    QCOMPARE(textColour(widgetsOf(*window_).Labelserver), kRed);
    QVERIFY(!widgetsOf(*window_).Labelserver->font().italic());
  }

  void shutdownClosesTheClientConversation() {
    QVERIFY(startVeska());
    makeWindow(true);
    window_->closeDdeClient();
    QTRY_VERIFY(veskaErr_.contains("veska: conversation closed\n"));
    QCOMPARE(widgetsOf(*window_).Labelserver->text(), QStringLiteral("<X>DDE server !"));
    // Closed for good: a click pokes nothing.
    window_->shown().lastMousePosition = {0.5, -0.1};
    window_->imageWindow()->Image1MouseDown(Qt::LeftButton);
    QCOMPARE(servedByViewer(QStringLiteral("mouse_pos")), QStringLiteral("1.909859,-5.729578\r\n"));
    QCOMPARE(veskaOut_, QByteArray());
  }

  void clientConversationLabels() {
    makeWindow(true);
    QCOMPARE(widgetsOf(*window_).Labelclient->text(), QStringLiteral("DDE client"));
    QVERIFY(widgetsOf(*window_).Labelclient->font().italic());
    QCOMPARE(callViewer(QStringLiteral("Connect"), {}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(widgetsOf(*window_).Labelclient->text(), QStringLiteral("<->DDE client"));
    QVERIFY(!widgetsOf(*window_).Labelclient->font().italic());
    QCOMPARE(textColour(widgetsOf(*window_).Labelclient), kGreen);
    QCOMPARE(callViewer(QStringLiteral("Disconnect"), {}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(widgetsOf(*window_).Labelclient->text(), QStringLiteral("<X>DDE client !"));
    QCOMPARE(textColour(widgetsOf(*window_).Labelclient), kRed);
  }

  void unknownItemOfTheViewer() {
    makeWindow(true);
    QDBusMessage reply =
        callViewer(QStringLiteral("Poke"), {QStringLiteral("telescope"), QStringLiteral("1,2")});
    QCOMPARE(reply.errorName(), QLatin1String(vv::kDdeErrorUnknownItem));
    QCOMPARE(int(link_->requests.size()), 0);
  }

  // The real library on the demo survey whose pole plate is damaged (its
  // compressed tiles declare 4096 x 4096 pixels, which crashes the decoder):
  // a poke there shows error 4 and the viewer lives on, with no file left.
  void pokeOnADamagedPlateShowsErrorFour() {
    QTemporaryDir work;
    const QString survey = work.filePath(QStringLiteral("survey"));
    QVERIFY(QDir().mkpath(survey + QStringLiteral("/north")));
    for (const QString& name :
         QDir(QStringLiteral(DEMO_SURVEY_DIR "/north")).entryList(QDir::Files))
      QVERIFY(QFile::copy(QStringLiteral(DEMO_SURVEY_DIR "/north/") + name,
                          survey + QStringLiteral("/north/") + name));
    QFile plate(survey + QStringLiteral("/north/demo-pole-b.fits.fz"));
    QVERIFY(plate.open(QIODevice::ReadWrite));
    QByteArray bytes = plate.readAll();
    const QByteArray tile("\xdd\x99\0\0\x01\0\0\0\x01\0", 10),
        damaged("\xdd\x99\0\0\x10\0\0\0\x10\0", 10);
    QVERIFY(bytes.count(tile) > 0);
    bytes.replace(tile, damaged);
    QVERIFY(plate.seek(0) && plate.write(bytes) == bytes.size());
    plate.close();
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("out"))));
    qputenv("XDG_CACHE_HOME", work.filePath(QStringLiteral("cache")).toLocal8Bit());

    makeWindow(true);
    std::unique_ptr<vv::ExtractionLink> library;
    QVERIFY(vv::openExtractionLink(GETDSS_LIBRARY_PATH, library).ok());
    window_->setExtractionLink(std::move(library));
    auto& ui = widgetsOf(*window_);
    ui.Edit6->setText(work.path());
    ui.Edit7->setText(survey);
    ui.Edit8->setText(work.filePath(QStringLiteral("out/cut.fits")));
    QCOMPARE(callViewer(QStringLiteral("Poke"),
                        {QStringLiteral("target"), QStringLiteral("2.533333,89.266667")})
                 .type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(ui.error_get_it->text(), QStringLiteral("Error: 4"));
    QVERIFY(QDir(work.filePath(QStringLiteral("out")))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
    // Still answering, and the same poke on the undamaged survey cuts.
    ui.Edit7->setText(QStringLiteral(DEMO_SURVEY_DIR));
    QCOMPARE(callViewer(QStringLiteral("Poke"),
                        {QStringLiteral("target"), QStringLiteral("2.533333,89.266667")})
                 .type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(ui.error_get_it->text(), QString());
    QVERIFY(QFile::exists(work.filePath(QStringLiteral("out/cut.fits"))));
  }
};

VV_GUI_TEST_MAIN(DdeMainWindowTest)
#include "dde_main_window_test.moc"
