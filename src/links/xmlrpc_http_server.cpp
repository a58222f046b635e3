#include "links/xmlrpc_http_server.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace vv {

XmlRpcHttpServer::XmlRpcHttpServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(new QTcpServer(this)) {
  connect(server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

bool XmlRpcHttpServer::listen(const QHostAddress& address) { return server_->listen(address, 0); }

bool XmlRpcHttpServer::isListening() const { return server_->isListening(); }

void XmlRpcHttpServer::setResource(const QString& path, const QByteArray& contentType,
                                   const QByteArray& bytes) {
  resources_.insert(path, {contentType, bytes});
}

QString XmlRpcHttpServer::url() const {
  return QStringLiteral("http://%1:%2/")
      .arg(server_->serverAddress().toString())
      .arg(server_->serverPort());
}

void XmlRpcHttpServer::answer(QTcpSocket* socket, int status, const char* reason,
                              const QByteArray& body, const QByteArray& contentType) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  head += "Content-Type: " + contentType +
          "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  socket->write(head + body);
  socket->disconnectFromHost();
  socket->setProperty("answered", true);
}

void XmlRpcHttpServer::serve(QTcpSocket* socket) {
  if (socket->property("answered").toBool()) {
    socket->readAll();
    return;
  }
  // The whole request is gathered in the socket's buffer (peeked, not read)
  // until header and body are there.
  const QByteArray data = socket->peek(kMaxHeaderBytes + kMaxBodyBytes + 1);
  const qsizetype headerEnd = data.indexOf("\r\n\r\n");
  if (headerEnd < 0) {
    if (data.size() > kMaxHeaderBytes) answer(socket, 431, "Request Header Fields Too Large", {});
    return;
  }
  const QList<QByteArray> lines = data.left(headerEnd).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
    answer(socket, 400, "Bad Request", {});
    return;
  }
  if (requestLine[0] == "GET") {
    const auto it = resources_.constFind(QString::fromLatin1(requestLine[1]));
    socket->skip(headerEnd + 4);
    if (it == resources_.constEnd())
      answer(socket, 404, "Not Found", {});
    else
      answer(socket, 200, "OK", it->second, it->first);
    return;
  }
  if (requestLine[0] != "POST") {
    answer(socket, 405, "Method Not Allowed", {});
    return;
  }
  qint64 length = -1;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
      bool ok = false;
      length = value.toLongLong(&ok);
      if (!ok || length < 0) {
        answer(socket, 400, "Bad Request", {});
        return;
      }
    } else if (name == "transfer-encoding") {
      answer(socket, 411, "Length Required", {});
      return;
    }
  }
  if (length < 0) {
    answer(socket, 411, "Length Required", {});
    return;
  }
  if (length > kMaxBodyBytes) {
    answer(socket, 413, "Payload Too Large", {});
    return;
  }
  if (data.size() < headerEnd + 4 + length) return;  // more to come
  const QByteArray body = data.mid(headerEnd + 4, length);
  socket->skip(headerEnd + 4 + length);
  answer(socket, 200, "OK", handler_(body));
}

}  // namespace vv
