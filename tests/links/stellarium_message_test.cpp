#include "links/stellarium_message.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;

std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
  return {list.begin(), list.end()};
}

// A Goto from its raw fields, little-endian.
std::vector<std::uint8_t> gotoBytes(std::uint16_t length, std::uint16_t type, std::uint32_t ra,
                                    std::int32_t dec) {
  std::vector<std::uint8_t> m(20, 0);
  m[0] = length & 0xff, m[1] = length >> 8, m[2] = type & 0xff, m[3] = type >> 8;
  for (int i = 0; i < 8; ++i)
    m[4 + i] = static_cast<std::uint8_t>(0x0102030405060708ull >> (8 * i));
  for (int i = 0; i < 4; ++i) m[12 + i] = static_cast<std::uint8_t>(ra >> (8 * i));
  for (int i = 0; i < 4; ++i)
    m[16 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(dec) >> (8 * i));
  return m;
}

TEST(StellariumMessage, GotoFieldsAndUnits) {
  struct Case {
    const char* name;
    std::uint32_t ra;
    std::int32_t dec;
    double raRad, decRad;
  } cases[] = {
      {"origin", 0, 0, 0, 0},
      {"6 h, +45 deg", 1u << 30, 1 << 29, kPi / 2, kPi / 4},
      {"12 h, north pole", 1u << 31, 1 << 30, kPi, kPi / 2},
      {"just under 24 h, south pole", 0xffffffffu, -(1 << 30),
       2 * kPi * (4294967295.0 / 4294967296.0), -kPi / 2},
  };
  for (const Case& c : cases) {
    const auto m = gotoBytes(20, 0, c.ra, c.dec);
    const StellariumParse p = stellariumParseGoto(m.data(), m.size());
    ASSERT_EQ(p.kind, StellariumParse::Kind::message) << c.name;
    EXPECT_EQ(p.consumed, 20u) << c.name;
    EXPECT_EQ(p.message.timeMicroseconds, 0x0102030405060708) << c.name;
    EXPECT_NEAR(p.message.ra, c.raRad, 1e-15) << c.name;
    EXPECT_NEAR(p.message.dec, c.decRad, 1e-15) << c.name;
  }
}

TEST(StellariumMessage, PartialAndBadInput) {
  const auto good = gotoBytes(20, 0, 5, 5);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    StellariumParse::Kind kind;
  } cases[] = {
      {"nothing", {}, StellariumParse::Kind::needMore},
      {"one byte", bytes({20}), StellariumParse::Kind::needMore},
      {"length and half the type", bytes({20, 0, 0}), StellariumParse::Kind::needMore},
      {"19 bytes of a Goto", std::vector<std::uint8_t>(good.begin(), good.end() - 1),
       StellariumParse::Kind::needMore},
      {"length 0", bytes({0, 0}), StellariumParse::Kind::bad},
      {"length 24 (a CurrentPosition)", gotoBytes(24, 0, 0, 0), StellariumParse::Kind::bad},
      {"length 19", gotoBytes(19, 0, 0, 0), StellariumParse::Kind::bad},
      {"length 20 big-endian", bytes({0, 20}), StellariumParse::Kind::bad},
      {"type 1", gotoBytes(20, 1, 0, 0), StellariumParse::Kind::bad},
      {"dec past the north pole", gotoBytes(20, 0, 0, (1 << 30) + 1), StellariumParse::Kind::bad},
      {"dec past the south pole", gotoBytes(20, 0, 0, -(1 << 30) - 1), StellariumParse::Kind::bad},
      {"text", bytes({'G', 'O', 'T', 'O', ' ', '1', '2'}), StellariumParse::Kind::bad},
  };
  for (const Case& c : cases) {
    const StellariumParse p = stellariumParseGoto(c.data.data(), c.data.size());
    EXPECT_EQ(p.kind, c.kind) << c.name;
    EXPECT_EQ(p.consumed, 0u) << c.name;
  }
  // Two messages back to back: the first only.
  std::vector<std::uint8_t> two = good;
  two.insert(two.end(), good.begin(), good.end());
  EXPECT_EQ(stellariumParseGoto(two.data(), two.size()).consumed, 20u);
}

TEST(StellariumMessage, CurrentPositionLayout) {
  const auto m = stellariumCurrentPositionToBytes(kPi / 2, -kPi / 4, 0x1122334455667788, 0);
  const std::vector<std::uint8_t> expected = {
      24,   0,    0,    0,    0x88, 0x77, 0x66, 0x55,
      0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0x00, 0x40,  // 2^30: 6 h
      0x00, 0x00, 0x00, 0xe0,                          // -2^29: -45 deg
      0,    0,    0,    0};
  EXPECT_EQ(std::vector<std::uint8_t>(m.begin(), m.end()), expected);
}

// Encoding and decoding agree to the protocol's resolution (2^-32 turn in
// ra, 2^-30 quarter turn in dec), over a grid, at the edges and for values out
// of range.
TEST(StellariumMessage, RoundTrip) {
  const double raStep = 2 * kPi / 4294967296.0, decStep = (kPi / 2) / 1073741824.0;
  for (double ra = -1; ra < 7.5; ra += 0.37)
    for (double dec = -1.6; dec <= 1.6; dec += 0.13) {
      const auto m = stellariumGotoToBytes(ra, dec, 0);
      const StellariumParse p = stellariumParseGoto(m.data(), m.size());
      ASSERT_EQ(p.kind, StellariumParse::Kind::message) << ra << " " << dec;
      const double wantRa = std::fmod(std::fmod(ra, 2 * kPi) + 2 * kPi, 2 * kPi);
      const double raError = std::remainder(p.message.ra - wantRa, 2 * kPi);
      EXPECT_LE(std::abs(raError), raStep) << ra;
      EXPECT_NEAR(p.message.dec, std::clamp(dec, -kPi / 2, kPi / 2), decStep) << dec;
    }
  const auto nan = stellariumCurrentPositionToBytes(std::nan(""), std::nan(""), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(nan.begin() + 12, nan.begin() + 20),
            std::vector<std::uint8_t>(8, 0));
}

}  // namespace
}  // namespace vv
