// veska TOPIC [--target RA,DEC]
//
// Owns dde.veska /<topic> on the session bus and serves two items:
//   target     the position the planetarium points at, radians "ra,dec";
//              a Poke to it moves it (and Changed tells advised clients)
//   telescope  takes pokes; the first line of each is printed on stdout
// When dde.veska is already owned, --target moves that instance's target and
// the program ends. The program ends when the bus goes away.
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

#include "dde/dde_protocol.h"
#include "dde/dde_server.h"
#include "viewer/dde_target.h"

namespace {

constexpr char kService[] = "veska";
constexpr char kDefaultTarget[] = "0.663225,1.557997";

void printLine(std::FILE* to, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
  std::fputc('\n', to);
  std::fflush(to);
}

// Pokes the target of the instance that owns the name; returns the exit status.
int moveRunningTarget(const QString& topic, const QString& target) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(vv::ddeBusName(kService), vv::ddeObjectPath(topic),
                                     QLatin1String(vv::kDdeInterface), QStringLiteral("Poke"));
  call << QStringLiteral("target") << target;
  QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  if (reply.type() == QDBusMessage::ReplyMessage) return 0;
  printLine(stderr, QStringLiteral("veska: %1").arg(reply.errorMessage()));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QLatin1String(kService));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Stand-in planetarium: serves dde.veska /TOPIC with the items target and telescope;\n"
      "prints the first line of every poke to telescope."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("topic"), QStringLiteral("DDE topic, e.g. output"));
  const QCommandLineOption targetOption(QStringLiteral("target"),
                                        QStringLiteral("Target position in radians, \"ra,dec\"."),
                                        QStringLiteral("ra,dec"));
  parser.addOption(targetOption);
  parser.process(app);

  const QStringList positional = parser.positionalArguments();
  if (positional.size() != 1) {
    printLine(stderr, QStringLiteral("veska: expected one topic, e.g. \"veska output\""));
    return 2;
  }
  const QString topic = positional.constFirst();

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    printLine(stderr, QStringLiteral("veska: no session bus"));
    return 1;
  }
  if (bus.interface()->isServiceRegistered(vv::ddeBusName(kService))) {
    if (parser.isSet(targetOption)) return moveRunningTarget(topic, parser.value(targetOption));
    printLine(stderr, QStringLiteral("veska: %1 is already owned").arg(vv::ddeBusName(kService)));
    return 1;
  }

  vv::DdeServer server(QLatin1String(kService), topic);
  server.addItem(QStringLiteral("target"), parser.isSet(targetOption)
                                               ? parser.value(targetOption)
                                               : QLatin1String(kDefaultTarget));
  server.addItem(QStringLiteral("telescope"), QString());
  if (!server.isRegistered()) {
    printLine(stderr, QStringLiteral("veska: cannot own %1").arg(server.busName()));
    return 1;
  }
  QObject::connect(&server, &vv::DdeServer::poked, [](const QString& item, const QString& data) {
    if (item == QLatin1String("telescope"))
      printLine(stdout, QString::fromStdString(vv::ddeFirstLine(data.toStdString())));
  });
  QObject::connect(&server, &vv::DdeServer::opened,
                   [] { printLine(stderr, QStringLiteral("veska: conversation opened")); });
  QObject::connect(&server, &vv::DdeServer::closed,
                   [] { printLine(stderr, QStringLiteral("veska: conversation closed")); });

  // A bus that goes away does not end a Qt program by itself.
  QTimer busCheck;
  QObject::connect(&busCheck, &QTimer::timeout, &app, [&bus] {
    if (!bus.isConnected()) QCoreApplication::quit();
  });
  busCheck.start(500);
  return app.exec();
}
