#include "links/xmlrpc.h"

#include <functional>

#include <QVariantMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace vv {

namespace {

void writeValue(QXmlStreamWriter& w, const QVariant& v) {
  w.writeStartElement(QStringLiteral("value"));
  if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList) {
    w.writeStartElement(QStringLiteral("array"));
    w.writeStartElement(QStringLiteral("data"));
    for (const QVariant& item : v.toList()) writeValue(w, item);
    w.writeEndElement();
    w.writeEndElement();
  } else if (v.typeId() == QMetaType::QVariantMap) {
    w.writeStartElement(QStringLiteral("struct"));
    const QVariantMap map = v.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
      w.writeStartElement(QStringLiteral("member"));
      w.writeTextElement(QStringLiteral("name"), it.key());
      writeValue(w, it.value());
      w.writeEndElement();
    }
    w.writeEndElement();
  } else {
    w.writeTextElement(QStringLiteral("string"), v.toString());
  }
  w.writeEndElement();
}

QByteArray document(const std::function<void(QXmlStreamWriter&)>& body) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.writeStartDocument();
  body(w);
  w.writeEndDocument();
  return out;
}

// A recursive reader over QXmlStreamReader; fail() records the first error.
class Reader {
 public:
  explicit Reader(const QByteArray& body) : xml_(body) {}

  QString error() const { return error_; }
  bool failed() const { return !error_.isEmpty(); }

  bool fail(const QString& what) {
    if (error_.isEmpty())
      error_ = xml_.hasError()
                   ? QStringLiteral("line %1: %2").arg(xml_.lineNumber()).arg(xml_.errorString())
                   : QStringLiteral("line %1: %2").arg(xml_.lineNumber()).arg(what);
    return false;
  }

  // The next start element, skipping whitespace and comments; false at the
  // parent's end (with *end set) or on error.
  bool nextStart(bool* end = nullptr) {
    if (end) *end = false;
    while (!xml_.atEnd()) {
      switch (xml_.readNext()) {
        case QXmlStreamReader::StartElement:
          return true;
        case QXmlStreamReader::EndElement:
          if (end) *end = true;
          return false;
        case QXmlStreamReader::Characters:
          if (!xml_.isWhitespace()) return fail(QStringLiteral("unexpected text"));
          break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
          return fail(QStringLiteral("document type declarations are not accepted"));
        case QXmlStreamReader::Invalid:
          return fail(QString());
        default:
          break;
      }
    }
    return fail(QStringLiteral("unexpected end of document"));
  }

  bool expectStart(const char* name) {
    if (!nextStart())
      return failed() ? false : fail(QStringLiteral("<%1> expected").arg(QLatin1String(name)));
    if (xml_.name() != QLatin1String(name))
      return fail(QStringLiteral("<%1> expected, not <%2>").arg(QLatin1String(name), xml_.name()));
    return true;
  }

  // After expectStart: the end of the current element must come next.
  bool expectEnd() {
    bool end = false;
    if (nextStart(&end)) return fail(QStringLiteral("unexpected <%1>").arg(xml_.name()));
    return end || fail(QStringLiteral("end tag expected"));
  }

  QString text() {
    const QString t = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml_.hasError()) fail(QString());
    return t;
  }

  // Reads the content of a <value> whose start tag was just read, up to and
  // including its end tag.
  bool value(QVariant* out, int depth) {
    if (depth > kXmlRpcMaxDepth) return fail(QStringLiteral("values nested too deep"));
    QString bare;
    while (!xml_.atEnd()) {
      switch (xml_.readNext()) {
        case QXmlStreamReader::Characters:
          bare += xml_.text();
          break;
        case QXmlStreamReader::EndElement:
          *out = bare;  // <value>text</value> is a string
          return true;
        case QXmlStreamReader::StartElement: {
          const auto name = xml_.name();
          bool ok = true;
          if (name == QLatin1String("string") || name == QLatin1String("int") ||
              name == QLatin1String("i4") || name == QLatin1String("boolean") ||
              name == QLatin1String("double")) {
            *out = text();
            ok = !failed();
          } else if (name == QLatin1String("array")) {
            ok = array(out, depth);
          } else if (name == QLatin1String("struct")) {
            ok = structure(out, depth);
          } else {
            return fail(QStringLiteral("<%1> is not a value type SAMP uses").arg(name));
          }
          return ok && expectEnd();
        }
        case QXmlStreamReader::Comment:
          break;
        default:
          return fail(QStringLiteral("unexpected content in <value>"));
      }
    }
    return fail(QStringLiteral("unexpected end of document"));
  }

  bool array(QVariant* out, int depth) {
    if (!expectStart("data")) return false;
    QVariantList list;
    bool end = false;
    while (nextStart(&end)) {
      if (xml_.name() != QLatin1String("value")) return fail(QStringLiteral("<value> expected"));
      QVariant item;
      if (!value(&item, depth + 1)) return false;
      list.append(item);
    }
    if (!end) return false;
    *out = list;
    return expectEnd();  // </array>
  }

  bool structure(QVariant* out, int depth) {
    QVariantMap map;
    bool end = false;
    while (nextStart(&end)) {
      if (xml_.name() != QLatin1String("member")) return fail(QStringLiteral("<member> expected"));
      if (!expectStart("name")) return false;
      const QString key = text();
      if (failed()) return false;
      if (!expectStart("value")) return false;
      QVariant item;
      if (!value(&item, depth + 1)) return false;
      map.insert(key, item);
      if (!expectEnd()) return false;  // </member>
    }
    if (!end) return false;
    *out = map;
    return true;
  }

  // <params><param><value>...</value></param>...</params>, start tag read.
  bool params(QVariantList* out) {
    bool end = false;
    while (nextStart(&end)) {
      if (xml_.name() != QLatin1String("param")) return fail(QStringLiteral("<param> expected"));
      if (!expectStart("value")) return false;
      QVariant item;
      if (!value(&item, 1)) return false;
      out->append(item);
      if (!expectEnd()) return false;  // </param>
    }
    return end;
  }

  // Nothing but whitespace or comments after the root element.
  bool finish() {
    while (!xml_.atEnd()) {
      const auto t = xml_.readNext();
      if (t == QXmlStreamReader::Invalid)
        return xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError || fail(QString());
      if (t == QXmlStreamReader::StartElement ||
          (t == QXmlStreamReader::Characters && !xml_.isWhitespace()))
        return fail(QStringLiteral("content after the document"));
    }
    return true;
  }

  QXmlStreamReader xml_;

 private:
  QString error_;
};

}  // namespace

QByteArray xmlRpcCallToBytes(const QString& method, const QVariantList& params) {
  return document([&](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("methodCall"));
    w.writeTextElement(QStringLiteral("methodName"), method);
    w.writeStartElement(QStringLiteral("params"));
    for (const QVariant& p : params) {
      w.writeStartElement(QStringLiteral("param"));
      writeValue(w, p);
      w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
  });
}

QByteArray xmlRpcResponseToBytes(const QVariant& value) {
  return document([&](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("methodResponse"));
    w.writeStartElement(QStringLiteral("params"));
    w.writeStartElement(QStringLiteral("param"));
    writeValue(w, value);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
  });
}

QByteArray xmlRpcFaultToBytes(int code, const QString& message) {
  return document([&](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("methodResponse"));
    w.writeStartElement(QStringLiteral("fault"));
    w.writeStartElement(QStringLiteral("value"));
    w.writeStartElement(QStringLiteral("struct"));
    w.writeStartElement(QStringLiteral("member"));
    w.writeTextElement(QStringLiteral("name"), QStringLiteral("faultCode"));
    w.writeStartElement(QStringLiteral("value"));
    w.writeTextElement(QStringLiteral("int"), QString::number(code));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("member"));
    w.writeTextElement(QStringLiteral("name"), QStringLiteral("faultString"));
    writeValue(w, message);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
  });
}

bool xmlRpcCallFromBytes(const QByteArray& body, XmlRpcCall* call, QString* error) {
  Reader r(body);
  *call = {};
  bool ok = r.expectStart("methodCall") && r.expectStart("methodName");
  if (ok) {
    call->method = r.text().trimmed();
    ok = !r.failed() && !call->method.isEmpty();
    if (!ok) r.fail(QStringLiteral("empty method name"));
  }
  if (ok) {
    bool end = false;
    if (r.nextStart(&end)) {
      ok = r.xml_.name() == QLatin1String("params") ? r.params(&call->params) && r.expectEnd()
                                                    : r.fail(QStringLiteral("<params> expected"));
    } else {
      ok = end;  // no params at all
    }
  }
  ok = ok && r.finish();
  if (!ok && error) *error = r.error();
  return ok;
}

bool xmlRpcResponseFromBytes(const QByteArray& body, XmlRpcResponse* response, QString* error) {
  Reader r(body);
  *response = {};
  bool ok = r.expectStart("methodResponse");
  bool end = false;
  if (ok && r.nextStart(&end)) {
    if (r.xml_.name() == QLatin1String("params")) {
      QVariantList values;
      ok = r.params(&values) && r.expectEnd();
      if (ok && values.size() != 1) ok = r.fail(QStringLiteral("a response holds one value"));
      if (ok) response->value = values.first();
    } else if (r.xml_.name() == QLatin1String("fault")) {
      QVariant fault;
      ok = r.expectStart("value") && r.value(&fault, 1) && r.expectEnd() && r.expectEnd();
      response->fault = true;
      response->faultString = fault.toMap().value(QStringLiteral("faultString")).toString();
    } else {
      ok = r.fail(QStringLiteral("<params> or <fault> expected"));
    }
  } else if (ok) {
    ok = r.fail(QStringLiteral("empty response"));
  }
  ok = ok && r.finish();
  if (!ok && error) *error = r.error();
  return ok;
}

}  // namespace vv
