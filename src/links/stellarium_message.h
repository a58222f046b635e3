// The Stellarium telescope protocol, version 1.0: fixed-size little-endian
// messages over TCP.
//
//   Goto (client to server, 20 bytes)
//     uint16 length = 20, uint16 type = 0, int64 client time [us],
//     uint32 ra  (2^32 = 24 h), int32 dec (2^30 = 90 deg), J2000
//   CurrentPosition (server to client, 24 bytes)
//     uint16 length = 24, uint16 type = 0, int64 server time [us],
//     uint32 ra, int32 dec as above, int32 status (0 = ok)
//
// No Qt: the parser is a pure function from bytes to a message or an error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vv {

inline constexpr std::size_t kStellariumGotoSize = 20;
inline constexpr std::size_t kStellariumCurrentPositionSize = 24;

// A position [rad]: ra in [0, 2 pi), dec in [-pi/2, pi/2].
struct StellariumGoto {
  std::int64_t timeMicroseconds = 0;
  double ra = 0;
  double dec = 0;
};

struct StellariumParse {
  enum class Kind {
    needMore,  // fewer bytes than a whole message; consumed is 0
    message,   // one Goto in message; consumed is its size
    bad,       // not a Goto: a wrong length or type, or a declination past a pole
  };
  Kind kind = Kind::needMore;
  StellariumGoto message;
  std::size_t consumed = 0;
};

// Reads the first message of the size bytes at data. A client that sends
// anything but whole Goto messages is to be dropped, so every length other
// than 20 is bad, as soon as the length field is there.
StellariumParse stellariumParseGoto(const std::uint8_t* data, std::size_t size);

// The CurrentPosition message for ra, dec [rad] (ra taken modulo 2 pi, dec
// clamped to the poles).
std::array<std::uint8_t, kStellariumCurrentPositionSize> stellariumCurrentPositionToBytes(
    double ra, double dec, std::int64_t timeMicroseconds, std::int32_t status = 0);

// The Goto message (for tests and peers of this program).
std::array<std::uint8_t, kStellariumGotoSize> stellariumGotoToBytes(double ra, double dec,
                                                                    std::int64_t timeMicroseconds);

}  // namespace vv
