#include "sky/north_arrow.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vv {
namespace {

using Pixel = std::pair<int, int>;

std::vector<Pixel> linePixels(int x0, int y0, int x1, int y1) {
  std::vector<Pixel> out;
  forEachLinePixel(x0, y0, x1, y1, [&](int x, int y) { out.emplace_back(x, y); });
  return out;
}

// A picture that paints what the lines paint, and remembers its pen.
class RecordingCanvas : public LineCanvas {
 public:
  void setPenColour(unsigned char r, unsigned char g, unsigned char b) override { pen = {r, g, b}; }
  void moveTo(int x, int y) override { at = {x, y}; }
  void lineTo(int x, int y) override {
    ++lines;
    forEachLinePixel(at.first, at.second, x, y, [&](int px, int py) {
      painted.insert({px, py});
      ++paintCalls;
    });
    at = {x, y};
  }
  // Rows y0..y1 of columns x0..x1, "#" painted, "." not.
  std::string picture(int x0, int x1, int y0, int y1) const {
    std::string s;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) s += painted.count({x, y}) ? '#' : '.';
      s += '\n';
    }
    return s;
  }

  std::vector<int> pen;
  Pixel at{0, 0};
  std::set<Pixel> painted;
  int lines = 0;
  int paintCalls = 0;
};

TEST(ForEachLinePixel, PaintsTheStartButNotTheEnd) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    std::vector<Pixel> expected;
  };
  const Case cases[] = {
      {"zero length", 5, 5, 5, 5, {}},
      {"one step", 0, 0, 1, 0, {{0, 0}}},
      {"right", 0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
      {"left", 3, 0, 0, 0, {{3, 0}, {2, 0}, {1, 0}}},
      {"up", 2, 5, 2, 2, {{2, 5}, {2, 4}, {2, 3}}},
      {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
      {"anti-diagonal", 0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}}},
      {"shallow, tie goes towards the end", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"the same line backwards", 4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}}},
      {"steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}}},
      {"at the int limits",
       INT_MAX - 2,
       INT_MIN,
       INT_MAX,
       INT_MIN + 1,
       {{INT_MAX - 2, INT_MIN}, {INT_MAX - 1, INT_MIN + 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(linePixels(c.x0, c.y0, c.x1, c.y1), c.expected) << c.name;
}

// Every line between points of a small square: one pixel per step of the
// major axis, 8-connected, each within half a pixel of the ideal line, and the
// end pixel left for the next line.
TEST(ForEachLinePixel, StepsAlongTheMajorAxisCloseToTheIdealLine) {
  for (int x0 = -4; x0 <= 4; ++x0)
    for (int y0 = -4; y0 <= 4; ++y0)
      for (int x1 = -4; x1 <= 4; ++x1)
        for (int y1 = -4; y1 <= 4; ++y1) {
          const std::vector<Pixel> px = linePixels(x0, y0, x1, y1);
          const int dx = x1 - x0, dy = y1 - y0;
          const int major = std::max(std::abs(dx), std::abs(dy));
          const std::string name = std::to_string(x0) + "," + std::to_string(y0) + " to " +
                                   std::to_string(x1) + "," + std::to_string(y1);
          ASSERT_EQ(px.size(), std::size_t(major)) << name;
          if (major == 0) continue;
          ASSERT_EQ(px.front(), Pixel(x0, y0)) << name;
          Pixel prev = px.front();
          for (std::size_t i = 0; i < px.size(); ++i) {
            const double t = double(i) / major;
            ASSERT_LE(std::fabs(px[i].first - (x0 + t * dx)), 0.5) << name << " step " << i;
            ASSERT_LE(std::fabs(px[i].second - (y0 + t * dy)), 0.5) << name << " step " << i;
            if (i > 0) {
              ASSERT_LE(std::abs(px[i].first - prev.first), 1) << name;
              ASSERT_LE(std::abs(px[i].second - prev.second), 1) << name;
            }
            ASSERT_NE(px[i], Pixel(x1, y1)) << name;
            prev = px[i];
          }
          ASSERT_LE(std::abs(x1 - prev.first), 1) << name;
          ASSERT_LE(std::abs(y1 - prev.second), 1) << name;
        }
}

TEST(DrawNorthArrow, PaintsTheExactPixelsOfBothExamples) {
  struct Case {
    const char* name;
    double angle;
    int x0, x1, y0, y1;  // window of the picture below
    const char* picture;
  };
  const Case cases[] = {
      {"north up: shaft 20,34 to 20,6, head through 24,13 and 16,13", 0, 14, 26, 5, 35,
       ".............\n"  // y 5
       "......#......\n"  // y 6: the tip, first pixel of the head's right side
       ".....###.....\n"
       ".....###.....\n"
       "....#.#.#....\n"
       "....#.#.#....\n"
       "...#..#..#...\n"
       "...#..#..#...\n"
       "..#########..\n"  // y 13: the base, from 24 down to 17, then 16 of the left side
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"
       "......#......\n"  // y 34: the shaft's start
       ".............\n"},
      {"north right: shaft 6,20 to 34,20, head through 27,24 and 27,16", std::numbers::pi / 2, 5,
       35, 14, 26,
       "...............................\n"  // y 14
       "...............................\n"
       "......................#........\n"  // y 16: x 27, first pixel of the head's right side
       "......................###......\n"
       "......................#..##....\n"
       "......................#....##..\n"
       ".#############################.\n"  // y 20: the shaft from x 6, the tip at 34
       "......................#....##..\n"
       "......................#..##....\n"
       "......................###......\n"
       "......................#........\n"  // y 24: the base runs from here up to 17
       "...............................\n"
       "...............................\n"},
  };
  for (const Case& c : cases) {
    RecordingCanvas canvas;
    drawNorthArrow(canvas, c.angle);
    EXPECT_EQ(canvas.pen, (std::vector<int>{255, 255, 255})) << c.name;
    EXPECT_EQ(canvas.lines, 4) << c.name;
    EXPECT_EQ("\n" + canvas.picture(c.x0, c.x1, c.y0, c.y1), std::string("\n") + c.picture)
        << c.name;
    // Nothing outside the window; the lines meet end to start, so only the
    // pixel where the base crosses the shaft is painted twice.
    EXPECT_EQ(canvas.painted.size(), 49u) << c.name;
    EXPECT_EQ(canvas.paintCalls, 50) << c.name;
  }
}

// The corner points for the other two compass directions.
TEST(DrawNorthArrow, CornerPointsForSouthAndWest) {
  struct Points : LineCanvas {
    void setPenColour(unsigned char, unsigned char, unsigned char) override {}
    void moveTo(int x, int y) override { points.emplace_back(x, y); }
    void lineTo(int x, int y) override { points.emplace_back(x, y); }
    std::vector<Pixel> points;
  };
  struct Case {
    const char* name;
    double angle;
    std::vector<Pixel> expected;  // move, tip, head side, head side, tip
  };
  const Case cases[] = {
      {"south", std::numbers::pi, {{20, 6}, {20, 34}, {16, 27}, {24, 27}, {20, 34}}},
      {"west", -std::numbers::pi / 2, {{34, 20}, {6, 20}, {13, 16}, {13, 24}, {6, 20}}},
  };
  for (const Case& c : cases) {
    Points p;
    drawNorthArrow(p, c.angle);
    EXPECT_EQ(p.points, c.expected) << c.name;
  }
}

TEST(DrawNorthArrow, NonFiniteAngleDrawsNothing) {
  for (double angle :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    RecordingCanvas canvas;
    drawNorthArrow(canvas, angle);
    EXPECT_EQ(canvas.lines, 0) << angle;
    EXPECT_TRUE(canvas.pen.empty()) << angle;
  }
}

}  // namespace
}  // namespace vv
