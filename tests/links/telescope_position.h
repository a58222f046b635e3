// What a Stellarium client reads from the viewer's telescope server.
#pragma once

#include <numbers>

#include <QByteArray>

namespace vv::test {

// The position [rad] of the last whole CurrentPosition in what a client read.
inline bool lastPosition(const QByteArray& read, double* ra, double* dec) {
  constexpr double kPi = std::numbers::pi;
  if (read.size() < 24) return false;
  const QByteArray m = read.mid((read.size() / 24 - 1) * 24, 24);
  auto word = [&](int at) {
    return quint32(quint8(m[at])) | quint32(quint8(m[at + 1])) << 8 |
           quint32(quint8(m[at + 2])) << 16 | quint32(quint8(m[at + 3])) << 24;
  };
  *ra = word(12) * (2 * kPi / 4294967296.0);
  *dec = qint32(word(16)) * ((kPi / 2) / 1073741824.0);
  return true;
}

}  // namespace vv::test
