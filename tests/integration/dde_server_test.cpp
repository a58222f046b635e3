// DdeServer on a private session bus, driven by a second bus connection of
// this process, as another program would drive it.
#include <memory>
#include <stdexcept>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "dde/dde_protocol.h"
#include "dde/dde_server.h"

namespace {

const QString kService = QStringLiteral("DdeTest");
const QString kTopic = QStringLiteral("Output");
const QString kBusName = QStringLiteral("dde.ddetest");
const QString kPath = QStringLiteral("/output");

// Receives the server's Changed signal on the client connection.
class ChangedLog : public QObject {
  Q_OBJECT
 public:
  QStringList items;
  QStringList* events = nullptr;
 public slots:
  void record(const QString& item) {
    items.append(item);
    if (events) events->append(QStringLiteral("changed ") + item);
  }
};

QDBusMessage methodCall(const QString& method, const QVariantList& args = {}) {
  QDBusMessage m =
      QDBusMessage::createMethodCall(kBusName, kPath, QLatin1String(vv::kDdeInterface), method);
  m.setArguments(args);
  return m;
}

}  // namespace

class DdeServerTest : public QObject {
  Q_OBJECT

 private:
  QDBusConnection clientA_ =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client-a"));
  vv::DdeServer* server_ = nullptr;
  ChangedLog changed_;

  // A blocking call that lets the server, on this thread, answer meanwhile.
  QDBusMessage call(QDBusConnection& from, const QString& method, const QVariantList& args = {}) {
    return from.call(methodCall(method, args), QDBus::BlockWithGui, 20000);
  }
  QString served(const QString& item) {
    QDBusMessage reply = call(clientA_, QStringLiteral("Request"), {item});
    if (reply.type() != QDBusMessage::ReplyMessage)
      return QStringLiteral("<error %1>").arg(reply.errorName());
    return reply.arguments().value(0).toString();
  }

 private slots:
  void initTestCase() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(clientA_.isConnected());
    QVERIFY(clientA_.connect(kBusName, kPath, QLatin1String(vv::kDdeInterface),
                             QStringLiteral("Changed"), &changed_, SLOT(record(QString))));
  }

  void init() {
    server_ = new vv::DdeServer(kService, kTopic);
    server_->addItem(QStringLiteral("target"), QStringLiteral("00000000,00000000"));
    server_->addItem(QStringLiteral("mouse_pos"), QStringLiteral(" 00000000,00000000"));
    QVERIFY(server_->isRegistered());
    changed_.items.clear();
    changed_.events = nullptr;
  }

  void cleanup() {
    delete server_;
    server_ = nullptr;
  }

  void namesAreLowercaseAndOnlyTheInterfaceIsExported() {
    QCOMPARE(server_->busName(), kBusName);
    QCOMPARE(server_->objectPath(), kPath);
    QVERIFY(clientA_.interface()->isServiceRegistered(kBusName));

    QDBusMessage introspect = QDBusMessage::createMethodCall(
        kBusName, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    QDBusMessage reply = clientA_.call(introspect, QDBus::BlockWithGui, 20000);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const QString xml = reply.arguments().value(0).toString();
    QVERIFY2(xml.contains(QLatin1String("<interface name=\"dde.Conversation\">")), qPrintable(xml));
    for (const char* member :
         {"<method name=\"Connect\"", "<method name=\"Disconnect\"", "<method name=\"Request\"",
          "<method name=\"Poke\"", "<signal name=\"Changed\""})
      QVERIFY2(xml.contains(QLatin1String(member)), member);
    // The signals for the program itself stay off the bus.
    for (const char* member : {"poked", "opened", "closed", "setItemText"})
      QVERIFY2(!xml.contains(QLatin1String(member)), member);
  }

  void nameIsWithdrawnWithTheServer() {
    delete server_;
    server_ = nullptr;
    QVERIFY(!clientA_.interface()->isServiceRegistered(kBusName));
  }

  // One service, several topics: the name stays while any topic is served.
  void topicsOfOneServiceShareTheName() {
    {
      vv::DdeServer sameTopic(kService, kTopic.toUpper());
      QVERIFY(!sameTopic.isRegistered());
    }
    {
      vv::DdeServer other(kService, QStringLiteral("other"));
      QVERIFY(other.isRegistered());
      other.addItem(QStringLiteral("x"), QStringLiteral("y"));
      QDBusMessage request = QDBusMessage::createMethodCall(kBusName, QStringLiteral("/other"),
                                                            QLatin1String(vv::kDdeInterface),
                                                            QStringLiteral("Request"));
      request << QStringLiteral("x");
      QCOMPARE(clientA_.call(request, QDBus::BlockWithGui, 20000).arguments().value(0).toString(),
               QStringLiteral("y\r\n"));
    }
    QVERIFY(clientA_.interface()->isServiceRegistered(kBusName));
    QCOMPARE(served(QStringLiteral("target")), QStringLiteral("00000000,00000000\r\n"));
  }

  void requestServesInitialLines() {
    QCOMPARE(served(QStringLiteral("mouse_pos")), QStringLiteral(" 00000000,00000000\r\n"));
    QCOMPARE(served(QStringLiteral("target")), QStringLiteral("00000000,00000000\r\n"));
  }

  void pokeReplacesLines_data() {
    QTest::addColumn<QString>("poked");
    QTest::addColumn<QString>("servedAfter");
    QTest::addColumn<int>("lineCount");
    QTest::newRow("one line") << "24.000000,-90.000000"
                              << "24.000000,-90.000000\r\n"
                              << 1;
    QTest::newRow("CR LF between lines") << "a\r\nb"
                                         << "a\r\nb\r\n"
                                         << 2;
    QTest::newRow("LF lines, final break") << "a\nb\n"
                                           << "a\r\nb\r\n"
                                           << 2;
    QTest::newRow("empty middle line") << "a\n\nb"
                                       << "a\r\n\r\nb\r\n"
                                       << 3;
    QTest::newRow("lone CR stays in the line") << "a\rb"
                                               << "a\rb\r\n"
                                               << 1;
    QTest::newRow("control characters kept") << "\x01\x02\t\x1b[0m,\x7f"
                                             << "\x01\x02\t\x1b[0m,\x7f\r\n"
                                             << 1;
    QTest::newRow("non-ASCII kept") << QString::fromUtf8("12:30,+41\xc2\xb0")
                                    << QString::fromUtf8("12:30,+41\xc2\xb0\r\n") << 1;
    QTest::newRow("empty text") << ""
                                << "" << 0;
    QTest::newRow("only a line break") << "\r\n"
                                       << "\r\n"
                                       << 1;
  }
  void pokeReplacesLines() {
    QFETCH(QString, poked);
    QFETCH(QString, servedAfter);
    QFETCH(int, lineCount);
    QSignalSpy pokes(server_, &vv::DdeServer::poked);
    QDBusMessage reply = call(clientA_, QStringLiteral("Poke"), {QStringLiteral("target"), poked});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(pokes.count(), 1);
    QCOMPARE(pokes.at(0).at(0).toString(), QStringLiteral("target"));
    QCOMPARE(pokes.at(0).at(1).toString(), poked);
    QCOMPARE(server_->itemLines(QStringLiteral("target")).size(), lineCount);
    QCOMPARE(served(QStringLiteral("target")), servedAfter);
    QCOMPARE(served(QStringLiteral("mouse_pos")), QStringLiteral(" 00000000,00000000\r\n"));
    QTRY_COMPARE(changed_.items, QStringList{QStringLiteral("target")});
  }

  // Changed goes out, then the handler runs with the new lines in place, and
  // only then is the Poke answered.
  void pokeIsAnsweredAfterItsHandler() {
    QStringList events;
    changed_.events = &events;
    connect(server_, &vv::DdeServer::poked, this, [&](const QString& item, const QString&) {
      events.append(QStringLiteral("handler sees ") + ddeServedLines(item));
      // Let everything that has arrived be delivered: the reply must not be.
      QTest::qWait(200);
      events.append(QStringLiteral("handler done"));
    });
    QDBusPendingCall pending = clientA_.asyncCall(
        methodCall(QStringLiteral("Poke"), {QStringLiteral("target"), QStringLiteral("1,2")}));
    QDBusPendingCallWatcher watcher(pending);
    connect(&watcher, &QDBusPendingCallWatcher::finished, this,
            [&] { events.append(QStringLiteral("reply")); });
    QTRY_VERIFY(watcher.isFinished());
    QVERIFY(!watcher.isError());
    // The Changed signal travels before the reply, but the client library may
    // hand the two to this test in either order: only the handler's place in
    // the sequence is the server's to keep.
    QTRY_COMPARE(events.size(), 4);
    QCOMPARE(events.first(), QStringLiteral("handler sees 1,2\r\n"));
    QVERIFY(events.contains(QStringLiteral("changed target")));
    QVERIFY(events.indexOf(QStringLiteral("handler done")) <
            events.indexOf(QStringLiteral("reply")));
  }

  // A handler that keeps the poke's answer: the Poke is answered when the
  // keeper answers or drops it (here 150 ms after the handler returned), and
  // positively at the deadline (400 ms) when nobody answers; so is a poke
  // whose handler itself runs on past the deadline.
  void keptAnswerAndTheDeadline_data() {
    QTest::addColumn<QString>("keeper");
    QTest::addColumn<QString>("error");
    QTest::newRow("succeeds") << "succeeds"
                              << "";
    QTest::newRow("fails") << "fails"
                           << "it failed";
    QTest::newRow("drops it") << "drops it"
                              << "the poke was dropped before it ran";
    QTest::newRow("never answers") << "never answers"
                                   << "";
    QTest::newRow("slow handler") << "slow handler"
                                  << "";
  }
  void keptAnswerAndTheDeadline() {
    QFETCH(QString, keeper);
    QFETCH(QString, error);
    constexpr int kDeadline = 400, kKeeperAnswers = 150;
    QVERIFY(!server_->keepPokeAnswer());
    server_->setPokeAnswerDeadline(kDeadline);
    std::shared_ptr<vv::DdePokeAnswer> kept;
    QElapsedTimer clock;
    qint64 handlerDone = -1, answeredAt = -1, handlerDoneAtAnswer = -1;
    connect(server_, &vv::DdeServer::poked, this, [&](const QString&, const QString&) {
      if (keeper == QLatin1String("slow handler")) {
        // Runs until the answer is in, or for 10 s when no deadline answers.
        while (answeredAt < 0 && clock.elapsed() < 10000) QTest::qWait(10);
      } else {
        kept = server_->keepPokeAnswer();
        QTimer::singleShot(kKeeperAnswers, this, [&] {
          if (keeper == QLatin1String("succeeds")) kept->succeed();
          if (keeper == QLatin1String("fails")) kept->fail(QStringLiteral("it failed"));
          if (keeper == QLatin1String("drops it")) kept.reset();
        });
      }
      handlerDone = clock.elapsed();
    });
    clock.start();
    QDBusPendingCall pending = clientA_.asyncCall(
        methodCall(QStringLiteral("Poke"), {QStringLiteral("target"), QStringLiteral("1,2")}));
    QDBusPendingCallWatcher watcher(pending);
    connect(&watcher, &QDBusPendingCallWatcher::finished, this, [&] {
      answeredAt = clock.elapsed();
      handlerDoneAtAnswer = handlerDone;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answeredAt >= 0, 10000);
    QCOMPARE(watcher.error().message(), error);
    QCOMPARE(watcher.isError(), !error.isEmpty());
    if (keeper == QLatin1String("slow handler")) {
      QCOMPARE(handlerDoneAtAnswer, -1);  // answered while the handler still ran
      QVERIFY2(answeredAt >= kDeadline, qPrintable(QString::number(answeredAt)));
    } else {
      QVERIFY(handlerDoneAtAnswer >= 0);
      QVERIFY2(
          answeredAt >= (keeper == QLatin1String("never answers") ? kDeadline : kKeeperAnswers),
          qPrintable(QString::number(answeredAt)));
    }
    QTRY_VERIFY(handlerDone >= 0);
  }

  void unknownItemIsAnError_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("item");
    QTest::newRow("request") << "Request"
                             << "telescope";
    QTest::newRow("poke") << "Poke"
                          << "telescope";
    QTest::newRow("item names are case-sensitive") << "Poke"
                                                   << "Target";
  }
  void unknownItemIsAnError() {
    QFETCH(QString, method);
    QFETCH(QString, item);
    QSignalSpy pokes(server_, &vv::DdeServer::poked);
    QVariantList args{item};
    if (method == QLatin1String("Poke")) args.append(QStringLiteral("1,2"));
    QDBusMessage reply = call(clientA_, method, args);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QLatin1String(vv::kDdeErrorUnknownItem));
    QCOMPARE(reply.errorMessage(), QStringLiteral("no item \"%1\"").arg(item));
    QCOMPARE(pokes.count(), 0);
    QCOMPARE(served(QStringLiteral("target")), QStringLiteral("00000000,00000000\r\n"));
    QTest::qWait(50);
    QVERIFY(changed_.items.isEmpty());
  }

  void handlerExceptionIsAnsweredAsError() {
    connect(server_, &vv::DdeServer::poked, this,
            [](const QString&, const QString&) { throw std::runtime_error("handler broke"); });
    QDBusMessage reply =
        call(clientA_, QStringLiteral("Poke"), {QStringLiteral("target"), QStringLiteral("x")});
    QCOMPARE(reply.errorName(), QLatin1String(vv::kDdeErrorHandlerFailed));
    QCOMPARE(reply.errorMessage(), QStringLiteral("handler broke"));
    QCOMPARE(served(QStringLiteral("target")), QStringLiteral("x\r\n"));
  }

  void setItemTextNotifiesAdvisedClients() {
    QVERIFY(
        server_->setItemText(QStringLiteral("mouse_pos"), QStringLiteral("1.909859,-5.729578")));
    QTRY_COMPARE(changed_.items, QStringList{QStringLiteral("mouse_pos")});
    QCOMPARE(served(QStringLiteral("mouse_pos")), QStringLiteral("1.909859,-5.729578\r\n"));
    QVERIFY(!server_->setItemText(QStringLiteral("nothing"), QStringLiteral("x")));
    QVERIFY(!server_->hasItem(QStringLiteral("nothing")));
  }

  // The topic counts as open while any caller has a conversation.
  void conversationsOpenAndCloseOncePerTopic() {
    QDBusConnection clientB =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client-b"));
    QSignalSpy opened(server_, &vv::DdeServer::opened);
    QSignalSpy closed(server_, &vv::DdeServer::closed);
    struct Step {
      const char* name;
      QDBusConnection* from;
      const char* method;
      int conversations;
      int opened;
      int closed;
    };
    const Step steps[] = {
        {"disconnect before any connect", &clientA_, "Disconnect", 0, 0, 0},
        {"A connects", &clientA_, "Connect", 1, 1, 0},
        {"A connects again", &clientA_, "Connect", 1, 1, 0},
        {"B connects", &clientB, "Connect", 2, 1, 0},
        {"A disconnects", &clientA_, "Disconnect", 1, 1, 0},
        {"A disconnects again", &clientA_, "Disconnect", 1, 1, 0},
        {"B disconnects", &clientB, "Disconnect", 0, 1, 1},
        {"A connects anew", &clientA_, "Connect", 1, 2, 1},
        {"A disconnects anew", &clientA_, "Disconnect", 0, 2, 2},
    };
    for (const Step& s : steps) {
      QDBusMessage reply = call(*s.from, QLatin1String(s.method));
      QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, s.name);
      QVERIFY2(server_->conversationCount() == s.conversations, s.name);
      QVERIFY2(opened.count() == s.opened, s.name);
      QVERIFY2(closed.count() == s.closed, s.name);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("client-b"));
  }

  void callerLeavingTheBusClosesItsConversation() {
    QSignalSpy closed(server_, &vv::DdeServer::closed);
    {
      QDBusConnection clientC =
          QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client-c"));
      QCOMPARE(call(clientC, QStringLiteral("Connect")).type(), QDBusMessage::ReplyMessage);
      QCOMPARE(server_->conversationCount(), 1);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("client-c"));
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(server_->conversationCount(), 0);
  }

  void megabytePokeIsServedBack() {
    QString text;
    for (int i = 0; i < 1000; ++i) text += QString(999, QChar(u'0' + i % 10)) + QLatin1Char('\n');
    QCOMPARE(text.size(), 1000000);
    QSignalSpy pokes(server_, &vv::DdeServer::poked);
    QDBusMessage reply = call(clientA_, QStringLiteral("Poke"), {QStringLiteral("target"), text});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(pokes.count(), 1);
    QCOMPARE(server_->itemLines(QStringLiteral("target")).size(), 1000);
    QString expected = text;
    expected.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QCOMPARE(served(QStringLiteral("target")), expected);
  }

  // The bus connection holds at most 63 MB of unread messages; past that it
  // must start reading again once they are handled, and a text over the
  // limit is refused without being kept.
  void pokesPastTheConnectionLimitLeaveTheServerAnswering() {
    QSignalSpy pokes(server_, &vv::DdeServer::poked);
    const QString huge(64 * 1024 * 1024, QLatin1Char('1'));
    QDBusMessage reply = call(clientA_, QStringLiteral("Poke"), {QStringLiteral("target"), huge});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QLatin1String(vv::kDdeErrorTextTooLong));
    QCOMPARE(pokes.count(), 0);
    QCOMPARE(served(QStringLiteral("target")), QStringLiteral("00000000,00000000\r\n"));

    // 40 MB and then eight 4 MB pokes queued before the server reads any.
    QList<QDBusPendingCall> pending;
    pending.append(clientA_.asyncCall(
        methodCall(QStringLiteral("Poke"),
                   {QStringLiteral("target"), QString(40 * 1024 * 1024, QLatin1Char('\n'))})));
    for (int i = 0; i < 8; ++i)
      pending.append(clientA_.asyncCall(
          methodCall(QStringLiteral("Poke"),
                     {QStringLiteral("target"), QString(4 * 1024 * 1024, QLatin1Char('2'))})));
    const QString small = QStringLiteral("1.5,-2.25");
    pending.append(
        clientA_.asyncCall(methodCall(QStringLiteral("Poke"), {QStringLiteral("target"), small})));
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(pending.begin(), pending.end(),
                                         [](const QDBusPendingCall& p) { return p.isFinished(); }),
                             60000);
    for (int i = 0; i + 1 < pending.size(); ++i)
      QCOMPARE(pending[i].error().name(), QLatin1String(vv::kDdeErrorTextTooLong));
    QVERIFY(!pending.last().isError());
    QCOMPARE(pokes.count(), 1);
    QCOMPARE(served(QStringLiteral("target")), small + QStringLiteral("\r\n"));
  }

  void textsUpToTheLimitAreKept() {
    const QString atLimit(vv::kDdeMaxTextLength, QLatin1Char('\n'));
    QCOMPARE(call(clientA_, QStringLiteral("Poke"), {QStringLiteral("target"), atLimit}).type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(server_->itemLines(QStringLiteral("target")).size(), vv::kDdeMaxTextLength);
    QDBusMessage over = call(clientA_, QStringLiteral("Poke"),
                             {QStringLiteral("target"), atLimit + QLatin1Char('x')});
    QCOMPARE(over.errorName(), QLatin1String(vv::kDdeErrorTextTooLong));
    QCOMPARE(over.errorMessage(),
             QStringLiteral("text of item \"target\" is longer than 1048576 characters"));
    QCOMPARE(server_->itemLines(QStringLiteral("target")).size(), vv::kDdeMaxTextLength);
  }

  // Many pokes in flight at once: each runs its handler, in order, and each
  // is answered.
  void burstOfPokesIsHandledInOrder() {
    constexpr int kPokes = 300;
    QStringList handled;
    connect(server_, &vv::DdeServer::poked, this,
            [&](const QString&, const QString& data) { handled.append(data); });
    QList<QDBusPendingCall> pending;
    QStringList sent;
    for (int i = 0; i < kPokes; ++i) {
      sent.append(QStringLiteral("%1.5,-%1.25").arg(i));
      pending.append(clientA_.asyncCall(
          methodCall(QStringLiteral("Poke"), {QStringLiteral("target"), sent.last()})));
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(pending.begin(), pending.end(),
                                         [](const QDBusPendingCall& p) { return p.isFinished(); }),
                             30000);
    for (int i = 0; i < kPokes; ++i) QVERIFY2(!pending[i].isError(), qPrintable(sent[i]));
    QCOMPARE(handled, sent);
    QCOMPARE(served(QStringLiteral("target")), sent.last() + QStringLiteral("\r\n"));
  }

 private:
  QString ddeServedLines(const QString& item) {
    return vv::ddeServedText(server_->itemLines(item));
  }
};

QTEST_GUILESS_MAIN(DdeServerTest)
#include "dde_server_test.moc"
