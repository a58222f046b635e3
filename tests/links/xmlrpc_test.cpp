// XML-RPC bodies: what the SAMP hub sends and what it is sent.
#include "links/xmlrpc.h"

#include <QtTest>

class XmlRpcTest : public QObject {
  Q_OBJECT

 private slots:
  void callRoundTrip() {
    const QVariantMap message{{QStringLiteral("samp.mtype"), QStringLiteral("coord.pointAt.sky")},
                              {QStringLiteral("samp.params"),
                               QVariantMap{{QStringLiteral("ra"), QStringLiteral("10.5")},
                                           {QStringLiteral("dec"), QStringLiteral("-5 <&>")}}}};
    const QVariantList params{QStringLiteral("key"),
                              QVariantList{QStringLiteral("a"), QVariantMap()}, message};
    vv::XmlRpcCall call;
    QString error;
    QVERIFY2(
        vv::xmlRpcCallFromBytes(vv::xmlRpcCallToBytes(QStringLiteral("samp.hub.notifyAll"), params),
                                &call, &error),
        qPrintable(error));
    QCOMPARE(call.method, QStringLiteral("samp.hub.notifyAll"));
    QCOMPARE(call.params, params);
  }

  // As Python's xmlrpc.client writes them: bare values are strings, ints and
  // booleans read as text, whitespace between elements is ignored.
  void foreignForms() {
    const QByteArray body =
        "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n<value><struct>\n"
        "<member>\n<name>samp.private-key</name>\n<value>k1</value>\n</member>\n"
        "<member><name>n</name><value><int>3</int></value></member>\n"
        "<member><name>b</name><value><boolean>1</boolean></value></member>\n"
        "<member><name>e</name><value><array><data></data></array></value></member>\n"
        "<member><name>s</name><value><string></string></value></member>\n"
        "</struct></value>\n</param>\n</params>\n</methodResponse>\n";
    vv::XmlRpcResponse r;
    QString error;
    QVERIFY2(vv::xmlRpcResponseFromBytes(body, &r, &error), qPrintable(error));
    QVERIFY(!r.fault);
    const QVariantMap m = r.value.toMap();
    QCOMPARE(m.value(QStringLiteral("samp.private-key")).toString(), QStringLiteral("k1"));
    QCOMPARE(m.value(QStringLiteral("n")).toString(), QStringLiteral("3"));
    QCOMPARE(m.value(QStringLiteral("b")).toString(), QStringLiteral("1"));
    QCOMPARE(m.value(QStringLiteral("e")).typeId(), int(QMetaType::QVariantList));
    QCOMPARE(m.value(QStringLiteral("s")).typeId(), int(QMetaType::QString));

    QVERIFY(vv::xmlRpcResponseFromBytes(
        vv::xmlRpcFaultToBytes(2, QStringLiteral("wrong private key")), &r, &error));
    QVERIFY(r.fault);
    QCOMPARE(r.faultString, QStringLiteral("wrong private key"));
  }

  void refused_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray() << "line 1: Premature end of document.";
    QTest::newRow("not XML") << QByteArray("hello") << "line 1: Start tag expected.";
    QTest::newRow("other root") << QByteArray("<methodResponse/>")
                                << "line 1: <methodCall> expected, not <methodResponse>";
    QTest::newRow("no method name")
        << QByteArray("<methodCall><methodName> </methodName></methodCall>")
        << "line 1: empty method name";
    QTest::newRow("unclosed") << QByteArray("<methodCall><methodName>m</methodName><params>")
                              << "line 1: Premature end of document.";
    QTest::newRow("unknown value type")
        << QByteArray(
               "<methodCall><methodName>m</methodName><params><param><value><base64>AA==</base64></"
               "value></param></params></methodCall>")
        << "line 1: <base64> is not a value type SAMP uses";
    QTest::newRow("member without value")
        << QByteArray(
               "<methodCall><methodName>m</"
               "methodName><params><param><value><struct><member><name>a</name></member></struct></"
               "value></param></params></methodCall>")
        << "line 1: <value> expected";
    QTest::newRow("array without data")
        << QByteArray(
               "<methodCall><methodName>m</methodName><params><param><value><array><value>x</"
               "value></array></value></param></params></methodCall>")
        << "line 1: <data> expected, not <value>";
    QTest::newRow("text between params")
        << QByteArray("<methodCall><methodName>m</methodName><params>junk</params></methodCall>")
        << "line 1: unexpected text";
    QTest::newRow("entity declaration")
        << QByteArray(
               "<!DOCTYPE x [<!ENTITY a "
               "\"aaaa\">]><methodCall><methodName>&a;</methodName></methodCall>")
        << "line 1: document type declarations are not accepted";
    QTest::newRow("second root")
        << QByteArray("<methodCall><methodName>m</methodName></methodCall><methodCall/>")
        << "line 1: Extra content at end of document.";
    QByteArray deep = "<methodCall><methodName>m</methodName><params><param>";
    for (int i = 0; i < 40; ++i) deep += "<value><array><data>";
    QTest::newRow("nested too deep") << deep << "line 1: values nested too deep";
  }
  void refused() {
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    vv::XmlRpcCall call;
    QString message;
    QVERIFY(!vv::xmlRpcCallFromBytes(body, &call, &message));
    QCOMPARE(message, error);
  }
};

QTEST_GUILESS_MAIN(XmlRpcTest)
#include "xmlrpc_test.moc"
