// A call of the DDE conversation on the "output" topic (dde/dde_protocol.h),
// as the viewer and its planetarium serve it.
#pragma once

#include <QDBusMessage>
#include <QString>
#include <QVariantList>

#include "dde/dde_protocol.h"

namespace vv::test {

inline QDBusMessage conversationCall(const QString& dest, const QString& method,
                                     const QVariantList& args) {
  QDBusMessage m = QDBusMessage::createMethodCall(dest, QStringLiteral("/output"),
                                                  QLatin1String(kDdeInterface), method);
  m.setArguments(args);
  return m;
}

}  // namespace vv::test
