// XML-RPC bodies as SAMP's Standard Profile uses them. Values are QVariant:
// QString (<string>, or a bare <value>text</value>), QVariantList (<array>)
// and QVariantMap (<struct>); <int>/<i4>, <boolean> and <double> read as
// their text, since SAMP carries every scalar as a string. Parsing goes
// through QXmlStreamReader; nesting is limited to kXmlRpcMaxDepth values and
// anything else (other elements, DTDs, text outside a value) is refused with
// a message.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace vv {

inline constexpr int kXmlRpcMaxDepth = 32;

struct XmlRpcCall {
  QString method;
  QVariantList params;
};

struct XmlRpcResponse {
  bool fault = false;
  QVariant value;       // the result, when not a fault
  QString faultString;  // the fault's faultString, when a fault
};

QByteArray xmlRpcCallToBytes(const QString& method, const QVariantList& params);
QByteArray xmlRpcResponseToBytes(const QVariant& value);
QByteArray xmlRpcFaultToBytes(int code, const QString& message);

// Each returns false and sets *error ("line 3: ...") for a body that is not
// a well-formed call or response.
bool xmlRpcCallFromBytes(const QByteArray& body, XmlRpcCall* call, QString* error);
bool xmlRpcResponseFromBytes(const QByteArray& body, XmlRpcResponse* response, QString* error);

}  // namespace vv
