// A Stellarium client's byte stream from random bytes: the parser consumes
// whole Gotos or stops, every position it gives lies on the sky, and a Goto
// written back from a parsed one reads as the same position.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "links/stellarium_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Kind = vv::StellariumParse::Kind;
  std::size_t at = 0;
  while (at < size) {
    const vv::StellariumParse p = vv::stellariumParseGoto(data + at, size - at);
    if (p.kind != Kind::message) {
      if (p.consumed != 0) std::abort();
      break;
    }
    if (p.consumed != vv::kStellariumGotoSize || p.consumed > size - at) std::abort();
    const double ra = p.message.ra, dec = p.message.dec;
    if (!(ra >= 0 && ra < 2 * std::numbers::pi) || !(std::fabs(dec) <= std::numbers::pi / 2))
      std::abort();
    const auto again = vv::stellariumGotoToBytes(ra, dec, p.message.timeMicroseconds);
    const vv::StellariumParse q = vv::stellariumParseGoto(again.data(), again.size());
    if (q.kind != Kind::message || q.message.timeMicroseconds != p.message.timeMicroseconds)
      std::abort();
    // One step of the wire's resolution: 2^-32 of a turn, 2^-30 of 90 degrees.
    const double raStep = 2 * std::numbers::pi / 4294967296.0;
    const double decStep = std::numbers::pi / 2 / 1073741824.0;
    const double dRa = std::fabs(q.message.ra - ra);
    if (std::min(dRa, 2 * std::numbers::pi - dRa) > raStep ||
        std::fabs(q.message.dec - dec) > decStep)
      std::abort();
    at += p.consumed;
  }
  return 0;
}
