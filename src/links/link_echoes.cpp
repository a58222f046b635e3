#include "links/link_echoes.h"

#include <cmath>

namespace vv {

namespace {

constexpr std::size_t kKept = 16;

}  // namespace

void LinkEchoes::told(double ra, double dec, double now) {
  while (!recent_.empty() && (recent_.size() >= kKept || now - recent_.front().at > kEchoSeconds))
    recent_.pop_front();
  recent_.push_back(
      {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec), now});
}

bool LinkEchoes::isEcho(double ra, double dec, double now) const {
  const double x = std::cos(dec) * std::cos(ra), y = std::cos(dec) * std::sin(ra),
               z = std::sin(dec);
  // The chord between two unit vectors: 2 sin(angle / 2).
  const double chord = 2 * std::sin(kEchoRadius / 2);
  for (const Told& t : recent_) {
    if (now - t.at > kEchoSeconds || now < t.at) continue;
    const double dx = x - t.x, dy = y - t.y, dz = z - t.z;
    if (dx * dx + dy * dy + dz * dz <= chord * chord) return true;
  }
  return false;
}

void LinkEchoes::toldFile(const std::string& path, double now) {
  while (!files_.empty() && (files_.size() >= kKept || now - files_.front().at > kEchoSeconds))
    files_.pop_front();
  files_.push_back({path, now});
}

bool LinkEchoes::isEchoOfFile(const std::string& path, double now) const {
  for (const ToldFile& f : files_)
    if (f.path == path && now - f.at <= kEchoSeconds && now >= f.at) return true;
  return false;
}

}  // namespace vv
