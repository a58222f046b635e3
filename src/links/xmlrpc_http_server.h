// A small HTTP/1.1 server for XML-RPC calls on one local address: a POST to
// any path carries a call; its answer is handed back by the handler. It reads
// a request only up to kMaxHeaderBytes of header and kMaxBodyBytes of body,
// answers each with "Connection: close" and refuses everything else with a
// 4xx status.
#pragma once

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QHostAddress>
#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace vv {

class XmlRpcHttpServer : public QObject {
  Q_OBJECT

 public:
  // body in, XML-RPC response body out.
  using Handler = std::function<QByteArray(const QByteArray& body)>;

  static constexpr int kMaxHeaderBytes = 16 * 1024;
  static constexpr int kMaxBodyBytes = 4 * 1024 * 1024;

  XmlRpcHttpServer(Handler handler, QObject* parent = nullptr);

  // Listens on address, on a port the system picks. False when it cannot.
  bool listen(const QHostAddress& address = QHostAddress::LocalHost);
  bool isListening() const;
  // A GET of path answers bytes (the only GETs answered).
  void setResource(const QString& path, const QByteArray& contentType, const QByteArray& bytes);
  // "http://127.0.0.1:PORT/" once listening.
  QString url() const;

 private:
  void serve(QTcpSocket* socket);
  static void answer(QTcpSocket* socket, int status, const char* reason, const QByteArray& body,
                     const QByteArray& contentType = "text/xml");

  Handler handler_;
  QHash<QString, QPair<QByteArray, QByteArray>> resources_;
  QTcpServer* server_;
};

}  // namespace vv
