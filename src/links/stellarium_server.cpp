#include "links/stellarium_server.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include "links/stellarium_message.h"

namespace vv {

namespace {
// Stellarium shows a telescope at the position it interpolates for its
// own time less a delay (0.5 s unless its user sets another); with positions
// only every 0.5 s that time often lies past the newest one and the reticle
// drops to RA 0, Dec 0. A little more often than twice a second keeps it
// steady.
constexpr int kPositionIntervalMs = 400;
// A client whose unread bytes pile up past this is not reading its socket;
// positions to it are dropped until it does.
constexpr qint64 kMaxUnsentBytes = 64 * 1024;
// When a client was last heard from, on the steady clock [ms].
const char* const kHeardAt = "veskavueHeardAt";
qint64 steadyMs() { return QDeadlineTimer::current().deadline(); }
}  // namespace

StellariumServer::StellariumServer(QObject* parent) : QObject(parent) {
  timer_.setInterval(kPositionIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &StellariumServer::sendPositionToAll);
  acceptAgain_.setSingleShot(true);
  acceptAgain_.setInterval(kAcceptBackoffMs);
  connect(&acceptAgain_, &QTimer::timeout, this, [this] {
    if (server_) server_->resumeAccepting();
  });
}

StellariumServer::~StellariumServer() { stop(); }

bool StellariumServer::listen(const QHostAddress& address, quint16 port) {
  stop();
  failure_.clear();
  server_ = new QTcpServer(this);
  connect(server_, &QTcpServer::newConnection, this, &StellariumServer::acceptClients);
  // QTcpServer pauses accepting on such an error; it is taken up again later.
  connect(server_, &QTcpServer::acceptError, this, [this] {
    server_->pauseAccepting();
    acceptAgain_.start();
  });
  if (!server_->listen(address, port)) {
    failure_ = QStringLiteral("port %1 on %2 not available: %3")
                   .arg(port)
                   .arg(address.toString(), server_->errorString());
    delete server_;
    server_ = nullptr;
    emit stateChanged();
    return false;
  }
  timer_.start();
  emit stateChanged();
  return true;
}

void StellariumServer::stop() {
  timer_.stop();
  acceptAgain_.stop();
  const QList<QTcpSocket*> clients = clients_;
  clients_.clear();
  for (QTcpSocket* socket : clients) {
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  if (server_) {
    server_->close();
    delete server_;
    server_ = nullptr;
    emit stateChanged();
  }
}

bool StellariumServer::isListening() const { return server_ && server_->isListening(); }

quint16 StellariumServer::port() const { return server_ ? server_->serverPort() : 0; }

QString StellariumServer::statusText() const {
  if (!failure_.isEmpty()) return failure_;
  if (!isListening()) return QStringLiteral("off");
  return QStringLiteral("listening on %1:%2, %3 client%4")
      .arg(server_->serverAddress().toString())
      .arg(server_->serverPort())
      .arg(clients_.size())
      .arg(clients_.size() == 1 ? "" : "s");
}

void StellariumServer::setPosition(double ra, double dec) {
  const bool first = !hasPosition_;
  hasPosition_ = true;
  ra_ = ra;
  dec_ = dec;
  if (first) sendPositionToAll();
}

void StellariumServer::acceptClients() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    if (clients_.size() >= kMaxClients) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setProperty(kHeardAt, steadyMs());
    clients_.append(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readClient(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropClient(socket); });
    sendPosition(socket);
    emit stateChanged();
  }
}

void StellariumServer::readClient(QTcpSocket* socket) {
  if (!clients_.contains(socket)) return;
  socket->setProperty(kHeardAt, steadyMs());
  // Whole messages only: a partial one stays in the socket until the rest.
  std::uint8_t buffer[kStellariumGotoSize];
  while (socket->bytesAvailable() > 0) {
    const qint64 peeked = socket->peek(reinterpret_cast<char*>(buffer), sizeof buffer);
    if (peeked <= 0) return;
    const StellariumParse parse = stellariumParseGoto(buffer, std::size_t(peeked));
    if (parse.kind == StellariumParse::Kind::needMore) return;
    if (parse.kind == StellariumParse::Kind::bad) {
      dropClient(socket);
      return;
    }
    socket->skip(qint64(parse.consumed));
    emit gotoReceived(parse.message.ra, parse.message.dec);
    if (!clients_.contains(socket)) return;  // a slot stopped the server
  }
}

void StellariumServer::dropClient(QTcpSocket* socket) {
  if (!clients_.removeOne(socket)) return;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  emit stateChanged();
}

void StellariumServer::sendPosition(QTcpSocket* socket) {
  if (!hasPosition_ || socket->bytesToWrite() > kMaxUnsentBytes) return;
  const auto message =
      stellariumCurrentPositionToBytes(ra_, dec_, QDateTime::currentMSecsSinceEpoch() * 1000);
  socket->write(reinterpret_cast<const char*>(message.data()), qint64(message.size()));
}

void StellariumServer::sendPositionToAll() {
  const qint64 now = steadyMs();
  const QList<QTcpSocket*> clients = clients_;
  for (QTcpSocket* socket : clients) {
    if (now - socket->property(kHeardAt).toLongLong() > idleTimeoutMs_)
      dropClient(socket);
    else
      sendPosition(socket);
  }
}

}  // namespace vv
