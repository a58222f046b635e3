// File names between the windows' texts and the byte strings the core and the
// system take: QFile's file-name encoding both ways, nothing trimmed.
#pragma once

#include <string>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vv {

inline std::string pathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

inline QString pathText(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace vv
