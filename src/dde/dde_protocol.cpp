#include "dde/dde_protocol.h"

namespace vv {

QString ddeBusName(const QString& service) { return QStringLiteral("dde.") + service.toLower(); }

QString ddeObjectPath(const QString& topic) { return QStringLiteral("/") + topic.toLower(); }

QStringList ddeSplitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype lf = text.indexOf(QLatin1Char('\n'), start);
    if (lf < 0) {
      lines.append(text.mid(start));
      break;
    }
    qsizetype end = (lf > start && text.at(lf - 1) == QLatin1Char('\r')) ? lf - 1 : lf;
    lines.append(text.mid(start, end - start));
    start = lf + 1;
  }
  return lines;
}

QString ddeServedText(const QStringList& lines) {
  QString served;
  for (const QString& line : lines) {
    served += line;
    served += QStringLiteral("\r\n");
  }
  return served;
}

}  // namespace vv
