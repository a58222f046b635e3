// The viewer as a Stellarium telescope (protocol in stellarium_message.h).
//
// A StellariumServer listens on one TCP address and port (loopback unless the
// settings say otherwise) and serves up to kMaxClients clients; one more is
// let go at once. A Goto from any of them is handed on through
// gotoReceived(); every 0.4 s, and at once when a client connects, each
// client gets a CurrentPosition with the position set by setPosition(), once
// there is one. A client that sends anything but Goto messages is
// disconnected, and so is one that sends nothing for the idle timeout; the
// others are not touched. When accepting fails (no descriptors left), the
// server stops accepting for kAcceptBackoffMs instead of trying again at
// once.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpServer;
class QTcpSocket;

namespace vv {

class StellariumServer : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxClients = 32;
  static constexpr int kDefaultIdleTimeoutMs = 10 * 60 * 1000;
  static constexpr int kAcceptBackoffMs = 1000;

  explicit StellariumServer(QObject* parent = nullptr);
  ~StellariumServer() override;

  // Starts listening (stopping a previous listen first). Returns false when
  // the address cannot be had (port in use, no such address); statusText()
  // then says why.
  bool listen(const QHostAddress& address, quint16 port);
  // Closes the server and every client.
  void stop();

  bool isListening() const;
  // The port actually listened on (useful after listening on port 0).
  quint16 port() const;
  int clientCount() const { return int(clients_.size()); }
  // One line: "listening on 127.0.0.1:10001, 1 client", "off",
  // "port 10001 on 127.0.0.1 not available: ..." .
  QString statusText() const;

  // The position sent to the clients [rad]; none is sent before the first.
  void setPosition(double ra, double dec);
  bool hasPosition() const { return hasPosition_; }
  void setIdleTimeout(int ms) { idleTimeoutMs_ = ms; }

 signals:
  // A Goto arrived: ra, dec [rad], J2000.
  void gotoReceived(double ra, double dec);
  // Listening started or stopped, or a client came or went.
  void stateChanged();

 private:
  void acceptClients();
  void readClient(QTcpSocket* socket);
  void dropClient(QTcpSocket* socket);
  void sendPosition(QTcpSocket* socket);
  void sendPositionToAll();

  QTcpServer* server_ = nullptr;
  QList<QTcpSocket*> clients_;
  QTimer timer_;
  QTimer acceptAgain_;
  int idleTimeoutMs_ = kDefaultIdleTimeoutMs;
  bool hasPosition_ = false;
  double ra_ = 0;
  double dec_ = 0;
  QString failure_;
};

}  // namespace vv
