#include "sky/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "dss_cutout.h"
#include "support/fake_viewer_controls.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/image_display.h"

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kArcsec = kPi / 648000;
constexpr double kTimeSecond = kPi / 43200;

double degToRad(double d) { return d * kPi / 180; }

struct Field {
  ImageSolution solution;
  int naxis1, naxis2;
};

// A linear field of n x n pixels of `scale` arc seconds centred on (ra, dec) [deg],
// the CD matrix given in units of the scale.
Field linearField(double raDeg, double decDeg, double scale, int n, CdMatrix unit) {
  ImageSolution s;
  s.linear.crval1 = degToRad(raDeg);
  s.linear.crval2 = degToRad(decDeg);
  s.linear.crpix1 = s.linear.crpix2 = (n + 1) / 2.0;
  const double k = scale / 3600;
  s.linear.cd = {unit.cd1_1 * k, unit.cd1_2 * k, unit.cd2_1 * k, unit.cd2_2 * k};
  return {s, n, n};
}

// The 352 x 352 cut-out of plate XE198 as its header scan gives it.
FitsHeaderSummary xe198CutOut() {
  const char* dir = std::getenv("VESKAVUE_TEST_DATA");
  if (!dir) throw std::runtime_error("VESKAVUE_TEST_DATA is not set (run through ctest)");
  test::TempDir tmp;
  const std::string path = tmp.write(
      "xe198.fits", test::dssCutOutHeader(std::string(dir) + "/poss1-xe198-plate-solution.hdr"));
  auto reader = FitsReader::open(path);
  FitsState state;
  if (!reader || !ScanFitsHeader(*reader, state, test::FakeViewerControls()))
    throw std::runtime_error("the cut-out header does not scan");
  return state.header;
}

// How far the readout at picture point p is from the line [rad on the sky].
double offLine(const Field& f, const GridLine& line, PicturePoint p) {
  const PixelPosition fits = pictureToFits(p, f.naxis2);
  const SkyPosition s = f.solution.pixelToSky(fits.x, fits.y);
  if (line.axis == GridAxis::Declination) return std::fabs(s.dec - line.value);
  return std::fabs(std::remainder(s.ra - line.value, 2 * kPi)) * std::cos(s.dec);
}

// Every vertex and every chord midpoint of every drawn line reads back as the
// line's value within 0.5" (right ascension measured on the sky), inside the picture.
void expectGridOnSolution(const char* name, const Field& f, const Overlay& o) {
  int dec = 0, ra = 0;
  for (const GridLine& line : o.lines) {
    (line.axis == GridAxis::Declination ? dec : ra)++;
    EXPECT_FALSE(line.label.empty()) << name;
    EXPECT_FALSE(line.labelPlaces.empty()) << name;
    for (const auto& piece : line.pieces) {
      ASSERT_GE(piece.size(), 2u) << name;
      for (std::size_t i = 0; i < piece.size(); ++i) {
        const PicturePoint p = piece[i];
        EXPECT_TRUE(p.x >= -1e-6 && p.x <= f.naxis1 + 1e-6 && p.y >= -1e-6 &&
                    p.y <= f.naxis2 + 1e-6)
            << name << " " << line.label << " at " << p.x << "," << p.y;
        ASSERT_LT(offLine(f, line, p), 0.5 * kArcsec) << name << " " << line.label;
        if (i == 0) continue;
        const PicturePoint mid{(p.x + piece[i - 1].x) / 2, (p.y + piece[i - 1].y) / 2};
        ASSERT_LT(offLine(f, line, mid), 0.5 * kArcsec)
            << name << " " << line.label << " between vertices at " << mid.x << "," << mid.y;
      }
    }
  }
  EXPECT_GE(dec, 2) << name;
  EXPECT_GE(ra, 2) << name;
  EXPECT_LE(dec, 8) << name;
  EXPECT_LE(ra, 13) << name;
}

TEST(Overlay, GridLinesLieOnTheSolution) {
  struct Case {
    const char* name;
    Field field;
    bool pole;
  };
  FitsHeaderSummary dss = xe198CutOut();
  const Field plate{imageSolutionOf(dss, true), dss.naxis1, dss.naxis2};
  const Field plateLinear{imageSolutionOf(dss, false), dss.naxis1, dss.naxis2};
  dss.subsample = 3;
  const Field subsampled{imageSolutionOf(dss, true), dss.naxis1, dss.naxis2};
  const double c = std::cos(degToRad(30)), s = std::sin(degToRad(30));
  const Case cases[] = {
      {"XE198 cut-out, polynomial", plate, false},
      {"XE198 cut-out, its linear header", plateLinear, false},
      {"XE198 cut-out subsampled by 3", subsampled, false},
      {"M31, north up", linearField(10.6847, 41.2687, 1.0, 1200, {-1, 0, 0, 1}), false},
      {"rotated 30 degrees", linearField(150, -20, 1.7, 700, {-c, s, s, c}), false},
      {"mirrored", linearField(83.8, -5.4, 1.7, 700, {1, 0, 0, 1}), false},
      {"mirrored and rotated", linearField(300, 65, 2.0, 600, {c, -s, s, c}), false},
      {"axes swapped", linearField(220, 10, 1.0, 500, {0, 1, 1, 0}), false},
      {"across 0h", linearField(0.05, 30, 1.7, 800, {-1, 0, 0, 1}), false},
      {"near the pole, pole outside", linearField(38, 89.27, 1.7, 1060, {-1, 0, 0, 1}), false},
      {"north pole at the centre", linearField(0, 90, 6.0, 600, {-1, 0, 0, 1}), true},
      {"north pole off centre", linearField(45, 89.8, 3.0, 1200, {-c, s, s, c}), true},
      {"south pole, mirrored", linearField(200, -89.9, 4.0, 500, {1, 0, 0, 1}), true},
  };
  for (const Case& k : cases) {
    const Overlay o = overlayFor(k.field.solution, k.field.naxis1, k.field.naxis2);
    EXPECT_EQ(o.containsPole, k.pole) << k.name;
    expectGridOnSolution(k.name, k.field, o);
  }
}

// Around a pole every meridian of the 2 h step is drawn and they meet at the pole.
TEST(Overlay, MeridiansConvergeAtThePole) {
  const Field f = linearField(45, 89.8, 3.0, 1200, {-1, 0, 0, 1});
  const Overlay o = overlayFor(f.solution, f.naxis1, f.naxis2);
  ASSERT_TRUE(o.containsPole);
  EXPECT_NEAR(o.rightAscensionStep, 2 * 3600 * kTimeSecond, 1e-15);
  const auto pole = f.solution.skyToPixel({0, kPi / 2});
  ASSERT_TRUE(pole);
  const PicturePoint p = fitsToPicture(*pole, f.naxis2);
  int meridians = 0;
  for (const GridLine& line : o.lines) {
    if (line.axis != GridAxis::RightAscension) continue;
    ++meridians;
    double nearest = 1e9;
    for (const auto& piece : line.pieces)
      for (const PicturePoint& q : piece)
        nearest = std::min(nearest, std::hypot(q.x - p.x, q.y - p.y));
    EXPECT_LT(nearest, 1e-3) << line.label;
  }
  EXPECT_EQ(meridians, 12);
}

// Steps, values, texts and places of the labels on a field of known size:
// 20' square at +41 16', so 5' in declination and 30 s in right ascension.
TEST(Overlay, LabelsOfAKnownField) {
  const Field f = linearField(10.6847, 41.2687, 1.0, 1200, {-1, 0, 0, 1});
  const Overlay o = overlayFor(f.solution, f.naxis1, f.naxis2);
  EXPECT_NEAR(o.declinationStep, 300 * kArcsec, 1e-15);
  EXPECT_NEAR(o.rightAscensionStep, 30 * kTimeSecond, 1e-15);
  std::vector<std::string> dec, ra;
  for (const GridLine& line : o.lines) {
    if (line.axis == GridAxis::Declination) {
      dec.push_back(line.label);
      ASSERT_EQ(line.labelPlaces.size(), 2u) << line.label;
      EXPECT_EQ(line.labelPlaces[0].edge, PictureEdge::Left) << line.label;
      EXPECT_NEAR(line.labelPlaces[0].at.x, 0, 1e-9) << line.label;
      EXPECT_EQ(line.labelPlaces[1].edge, PictureEdge::Right) << line.label;
    } else {
      ra.push_back(line.label);
      ASSERT_EQ(line.labelPlaces.size(), 2u) << line.label;
      EXPECT_EQ(line.labelPlaces[0].edge, PictureEdge::Bottom) << line.label;
      EXPECT_NEAR(line.labelPlaces[0].at.y, 1200, 1e-9) << line.label;
      EXPECT_EQ(line.labelPlaces[1].edge, PictureEdge::Top) << line.label;
    }
  }
  EXPECT_EQ(dec, (std::vector<std::string>{"+41: 10", "+41: 15", "+41: 20", "+41: 25"}));
  EXPECT_EQ(ra, (std::vector<std::string>{"0: 42.0", "0: 42.5", "0: 43.0", "0: 43.5"}));
  EXPECT_EQ(o.scaleBar.text, "5\u2032");
  EXPECT_NEAR(o.scaleBar.length, 300, 1e-3);
  ASSERT_TRUE(o.target);
  EXPECT_NEAR(o.target->x, 600, 1e-6);
  EXPECT_NEAR(o.target->y, 600, 1e-6);
}

// A step that is not a whole number of minutes is labelled in the seconds forms.
TEST(Overlay, FineStepsUseTheSecondsForms) {
  const Field f = linearField(10.6847, 41.2687, 0.5, 300, {-1, 0, 0, 1});  // 2.5'
  const Overlay o = overlayFor(f.solution, f.naxis1, f.naxis2);
  EXPECT_NEAR(o.declinationStep, 30 * kArcsec, 1e-15);
  EXPECT_NEAR(o.rightAscensionStep, 5 * kTimeSecond, 1e-15);
  bool decSeen = false, raSeen = false;
  for (const GridLine& line : o.lines) {
    if (line.axis == GridAxis::Declination && line.label == "+41: 16  30.0") decSeen = true;
    if (line.axis == GridAxis::RightAscension && line.label == "0: 42  45.00") raSeen = true;
  }
  EXPECT_TRUE(decSeen);
  EXPECT_TRUE(raSeen);
}

TEST(Overlay, StepsForTheSpan) {
  struct Case {
    const char* name;
    double span;  // [rad]
    int maxLines;
    double expected;  // [rad]
    bool rightAscension;
  };
  const double m = 60 * kArcsec, d = 3600 * kArcsec, ts = kTimeSecond;
  const Case cases[] = {
      {"1 arcsec", 1 * kArcsec, 6, 1 * kArcsec, false},
      {"3 arcmin", 3 * m, 6, 30 * kArcsec, false},
      {"20 arcmin", 20 * m, 6, 5 * m, false},
      {"30 arcmin", 30 * m, 6, 5 * m, false},
      {"31 arcmin", 31 * m, 6, 10 * m, false},
      {"1 degree", d, 6, 10 * m, false},
      {"5 degrees", 5 * d, 6, d, false},
      {"half the sky", 180 * d, 6, 30 * d, false},
      {"106 s of time", 106 * ts, 6, 30 * ts, true},
      {"3 min of time", 180 * ts, 6, 30 * ts, true},
      {"1 h of time", 3600 * ts, 6, 600 * ts, true},
      {"24 h around a pole", 2 * kPi, 12, 7200 * ts, true},
  };
  for (const Case& c : cases) {
    const double got = c.rightAscension ? rightAscensionStepFor(c.span, c.maxLines)
                                        : declinationStepFor(c.span, c.maxLines);
    EXPECT_NEAR(got, c.expected, 1e-12) << c.name;
  }
}

// All eight sign and swap combinations of a CD matrix: north and east in the
// picture (y down), whether the sky is mirrored, and the same north angle as
// the header's north arrow.
TEST(Compass, EverySignAndSwapOfTheCdMatrix) {
  struct Case {
    const char* name;
    CdMatrix cd;
    PicturePoint north, east;
    bool mirrored;
  };
  const PicturePoint up{0, -1}, down{0, 1}, left{-1, 0}, right{1, 0};
  const Case cases[] = {
      {"-x +y (the sky as seen)", {-1, 0, 0, 1}, up, left, false},
      {"+x +y", {1, 0, 0, 1}, up, right, true},
      {"-x -y", {-1, 0, 0, -1}, down, left, true},
      {"+x -y (turned half round)", {1, 0, 0, -1}, down, right, false},
      {"swapped +x +y", {0, 1, 1, 0}, right, up, false},
      {"swapped -x +y", {0, -1, 1, 0}, right, down, true},
      {"swapped +x -y", {0, 1, -1, 0}, left, up, true},
      {"swapped -x -y", {0, -1, -1, 0}, left, down, false},
  };
  for (const Case& c : cases) {
    for (double decDeg : {30.0, -60.0}) {
      const Field f = linearField(120, decDeg, 2.0, 400, c.cd);
      const auto compass = compassAt(f.solution, 200.5, 200.5);
      ASSERT_TRUE(compass) << c.name;
      EXPECT_NEAR(compass->north.x, c.north.x, 1e-9) << c.name;
      EXPECT_NEAR(compass->north.y, c.north.y, 1e-9) << c.name;
      EXPECT_NEAR(compass->east.x, c.east.x, 1e-9) << c.name;
      EXPECT_NEAR(compass->east.y, c.east.y, 1e-9) << c.name;
      EXPECT_EQ(compass->mirrored, c.mirrored) << c.name;
      const double header = northAngleFromCd(c.cd);
      EXPECT_NEAR(std::remainder(compass->northAngle - header, 2 * kPi), 0, 1e-9) << c.name;
    }
  }
}

// On the plate the compass follows the polynomial, which the cut-out's linear
// header (turned by -2.03 degrees) approximates.
TEST(Compass, FollowsThePlatePolynomial) {
  const FitsHeaderSummary h = xe198CutOut();
  const auto poly = compassAt(imageSolutionOf(h, true), 176.5, 176.5);
  ASSERT_TRUE(poly);
  EXPECT_FALSE(poly->mirrored);
  EXPECT_NEAR(std::remainder(poly->northAngle - h.northAngle, 2 * kPi), 0, degToRad(0.05));
  EXPECT_GT(std::fabs(poly->northAngle), degToRad(1.5));
  // Turned 90 degrees from north, counterclockwise: east to the left of north.
  EXPECT_NEAR(poly->north.x * poly->east.x + poly->north.y * poly->east.y, 0, 2e-3);
  EXPECT_FALSE(compassAt(ImageSolution{}, 1, 1));
}

TEST(Overlay, NoUsableSolutionGivesNoLines) {
  const Overlay o = overlayFor(ImageSolution{}, 100, 100);
  EXPECT_FALSE(o.solved);
  EXPECT_TRUE(o.lines.empty());
  EXPECT_EQ(o.scaleBar.length, 0);
}

}  // namespace
}  // namespace vv
