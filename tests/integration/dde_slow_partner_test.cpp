// A planetarium that answers each Request after 0.9 s and sends a burst of
// 30 Changed signals: the viewer folds them (the last value wins) and keeps
// answering its own conversation's Requests meanwhile. The partner is this
// program again, started with --slow-partner.
#include <algorithm>
#include <atomic>
#include <cstring>

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include "dde/dde_protocol.h"
#include "dde_conversation_call.h"
#include "gui_test_support.h"
#include "sky/angle_text.h"
#include "ui/app_state.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

namespace {

using vv::testing::FakeDialogs;
using vv::testing::RecordingLink;

const QString kPartnerName = QStringLiteral("dde.veska");
const QString kViewerName = QStringLiteral("dde.veskavue");
const QString kPath = QStringLiteral("/output");
constexpr int kAnswerDelayMs = 900;
constexpr int kBurst = 30;
// The burst's positions, the last one last: "ra,dec" in radians.
QString burstTarget(int i) { return QStringLiteral("%1,0.5").arg(0.1 + 0.05 * i); }

using vv::test::conversationCall;

// The slow planetarium: every Request is answered kAnswerDelayMs late with
// the target as it is then; a Poke of "burst" sends kBurst Changed signals,
// each with a new target. Each Request is told on standard output.
class SlowPartner : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "dde.Conversation")

 public:
  QString target = QStringLiteral("0.663225,1.557997");

 public slots:
  void Connect() {}
  void Disconnect() {}
  QString Request(const QString& item) {
    std::fputs("request\n", stdout);
    std::fflush(stdout);
    setDelayedReply(true);
    const QDBusMessage call = message();
    QTimer::singleShot(kAnswerDelayMs, this, [this, call, item] {
      QDBusConnection::sessionBus().send(
          item == QLatin1String("target")
              ? call.createReply(target + QStringLiteral("\r\n"))
              : call.createErrorReply(QLatin1String(vv::kDdeErrorUnknownItem), item));
    });
    return {};
  }
  void Poke(const QString& item, const QString&) {
    if (item != QLatin1String("burst")) return;
    for (int i = 0; i < kBurst; ++i) {
      QTimer::singleShot(10 * i, this, [this, i] {
        target = burstTarget(i);
        emit Changed(QStringLiteral("target"));
      });
    }
  }

 signals:
  void Changed(const QString& item);
};

int runPartner(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SlowPartner partner;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(kPath, &partner,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
      !bus.registerService(kPartnerName))
    return 1;
  return app.exec();
}

}  // namespace

class DdeSlowPartnerTest : public QObject {
  Q_OBJECT

 private:
  QProcess partner_;
  QByteArray partnerOut_;
  int requestsSeen() const { return int(partnerOut_.count("request\n")); }

 private slots:
  void burstOfSlowChanges() {
    connect(&partner_, &QProcess::readyReadStandardOutput, this,
            [this] { partnerOut_ += partner_.readAllStandardOutput(); });
    partner_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    partner_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--slow-partner")});
    QVERIFY(partner_.waitForStarted(5000));
    QDBusConnectionInterface* daemon = QDBusConnection::sessionBus().interface();
    QTRY_VERIFY_WITH_TIMEOUT(daemon->isServiceRegistered(kPartnerName), 10000);

    vv::AppState state;
    FakeDialogs dialogs;
    vv::Tmainwindow window(state, dialogs);
    auto link = std::make_unique<RecordingLink>();
    RecordingLink* requests = link.get();
    window.setExtractionLink(std::move(link));
    vv::widgetsOf(window).showpicture->setChecked(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(vv::ddeReadyOf(window), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(requestsSeen() >= 1, 10000);  // the advise's first value
    QTest::qWait(kAnswerDelayMs + 200);
    const int before = requestsSeen();

    // Another program asks the viewer's own conversation all along.
    vv::test::ConversationProber prober(kViewerName, QStringLiteral("target"));
    QDBusConnection::sessionBus().send(conversationCall(kPartnerName, QStringLiteral("Poke"),
                                                        {QStringLiteral("burst"), QString()}));
    // The burst and two slow round trips after it.
    QTest::qWait(10 * kBurst + 3 * kAnswerDelayMs + 500);
    prober.stop([] { QTest::qWait(10); });
    const int calls = prober.calls, failures = prober.failures;
    const qint64 slowest = prober.slowest;
    qInfo("%d calls to the viewer, the slowest %lld ms; %d requests to the partner", calls,
          static_cast<long long>(slowest), requestsSeen() - before);
    QCOMPARE(failures, 0);
    QVERIFY(calls > 20);
    QVERIFY2(slowest < 500, qPrintable(QString::number(slowest)));
    // Folded: at most one request out and one after it, and the last
    // position is the one shown.
    QVERIFY(requestsSeen() - before <= 2);
    QCOMPARE(vv::widgetsOf(window).Edit1->text(),
             QString::fromStdString(vv::raToMinutesText(0.1 + 0.05 * (kBurst - 1), ':')));
    QVERIFY(!requests->requests.empty());
    // The request reads the controls: tenths of a minute of time.
    QVERIFY(std::abs(requests->requests.back().ra - (0.1 + 0.05 * (kBurst - 1))) < 1e-3);

    partner_.kill();
    partner_.waitForFinished(5000);
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--slow-partner") == 0) return runPartner(argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  DdeSlowPartnerTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "dde_slow_partner_test.moc"
