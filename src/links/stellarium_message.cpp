#include "links/stellarium_message.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vv {

namespace {

constexpr double kPi = std::numbers::pi;
// 2^32 units are 24 h (2 pi), 2^30 units are 90 degrees (pi / 2).
constexpr double kRaUnitsPerRadian = 4294967296.0 / (2 * kPi);
constexpr double kDecUnitsPerRadian = 1073741824.0 / (kPi / 2);

std::uint64_t readLittle(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void writeLittle(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t raToUnits(double ra) {
  double turns = std::fmod(ra / (2 * kPi), 1.0);
  if (!(turns >= 0)) turns = std::isnan(turns) ? 0 : turns + 1;
  const double units = std::round(turns * 4294967296.0);
  return units >= 4294967296.0 ? 0u : static_cast<std::uint32_t>(units);
}

std::int32_t decToUnits(double dec) {
  if (std::isnan(dec)) return 0;
  const double units = std::round(std::clamp(dec, -kPi / 2, kPi / 2) * kDecUnitsPerRadian);
  return static_cast<std::int32_t>(units);
}

}  // namespace

StellariumParse stellariumParseGoto(const std::uint8_t* data, std::size_t size) {
  StellariumParse result;
  if (size < 2) return result;
  const auto length = readLittle(data, 2);
  if (length != kStellariumGotoSize) {
    result.kind = StellariumParse::Kind::bad;
    return result;
  }
  if (size < 4) return result;
  if (readLittle(data + 2, 2) != 0) {
    result.kind = StellariumParse::Kind::bad;
    return result;
  }
  if (size < kStellariumGotoSize) return result;
  const auto dec = static_cast<std::int32_t>(static_cast<std::uint32_t>(readLittle(data + 16, 4)));
  if (dec > (1 << 30) || dec < -(1 << 30)) {
    result.kind = StellariumParse::Kind::bad;
    return result;
  }
  result.kind = StellariumParse::Kind::message;
  result.consumed = kStellariumGotoSize;
  result.message.timeMicroseconds = static_cast<std::int64_t>(readLittle(data + 4, 8));
  result.message.ra = static_cast<double>(readLittle(data + 12, 4)) / kRaUnitsPerRadian;
  result.message.dec = dec / kDecUnitsPerRadian;
  return result;
}

std::array<std::uint8_t, kStellariumCurrentPositionSize> stellariumCurrentPositionToBytes(
    double ra, double dec, std::int64_t timeMicroseconds, std::int32_t status) {
  std::array<std::uint8_t, kStellariumCurrentPositionSize> m{};
  writeLittle(m.data(), kStellariumCurrentPositionSize, 2);
  writeLittle(m.data() + 2, 0, 2);
  writeLittle(m.data() + 4, static_cast<std::uint64_t>(timeMicroseconds), 8);
  writeLittle(m.data() + 12, raToUnits(ra), 4);
  writeLittle(m.data() + 16, static_cast<std::uint32_t>(decToUnits(dec)), 4);
  writeLittle(m.data() + 20, static_cast<std::uint32_t>(status), 4);
  return m;
}

std::array<std::uint8_t, kStellariumGotoSize> stellariumGotoToBytes(double ra, double dec,
                                                                    std::int64_t timeMicroseconds) {
  std::array<std::uint8_t, kStellariumGotoSize> m{};
  writeLittle(m.data(), kStellariumGotoSize, 2);
  writeLittle(m.data() + 2, 0, 2);
  writeLittle(m.data() + 4, static_cast<std::uint64_t>(timeMicroseconds), 8);
  writeLittle(m.data() + 12, raToUnits(ra), 4);
  writeLittle(m.data() + 16, static_cast<std::uint32_t>(decToUnits(dec)), 4);
  return m;
}

}  // namespace vv
