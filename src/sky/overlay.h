// The coordinate overlay of a picture: right ascension and declination grid
// lines with their labels, the N/E compass, the scale bar and the target
// marker, computed from the image's plate solution. Geometry only; the viewer
// and the chart writer draw it on top of the picture, never into it.
//
// Picture coordinates: origin at the top-left corner of the picture, x to the
// right, y downwards, one unit a picture pixel; picture pixel (i, j) covers
// [i, i+1) x [j, j+1). FITS pixel (px, py) of an image naxis2 rows high lies at
// (px - 0.5, naxis2 + 0.5 - py), since FITS row 1 is the bottom row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sky/sky_to_pixel.h"

namespace vv {

struct PicturePoint {
  double x = 0, y = 0;  // [picture pixel]
};

PicturePoint fitsToPicture(const PixelPosition& fits, int naxis2);
PixelPosition pictureToFits(const PicturePoint& picture, int naxis2);

enum class GridAxis {
  Declination,     // a line of constant declination (a parallel)
  RightAscension,  // a line of constant right ascension (a meridian)
};

enum class PictureEdge { None, Left, Right, Top, Bottom };

struct LabelPlace {
  PicturePoint at;
  PictureEdge edge = PictureEdge::None;
};

// One grid line, cut to the picture: each piece a polyline whose vertices are
// exact positions of the line (to the inverse's 0.001 pixel) and whose chords
// stay within 0.05" of it on the sky and 0.25 picture pixel of the curve.
struct GridLine {
  GridAxis axis = GridAxis::Declination;
  double value = 0;  // the declination or right ascension kept along it [rad]
  std::vector<std::vector<PicturePoint>> pieces;
  // The value in the angle text forms, without leading blanks: the minutes
  // forms ("+41: 20", "0: 42.5") when the grid step is a whole number of them,
  // else the seconds forms ("+41: 20  30.0", "0: 42  35.00"); ':' separators.
  std::string label;
  // Where the label may go, best first: the points where the line leaves the
  // picture, ordered by edge (left, right, bottom, top for a parallel;
  // bottom, top, left, right for a meridian); for a line wholly inside the
  // picture (a parallel round a pole) its leftmost point, edge None.
  std::vector<LabelPlace> labelPlaces;
};

// The grid steps offered: in declination 1", 2", 5", 10", 15", 30", 1', 2', 5',
// 10', 15', 30', 1 deg, 2, 5, 10, 15, 30 deg; in right ascension the same
// values in time (1 s ... 30 min, 1 h, 2 h, 3 h, 6 h). The step chosen is the
// smallest that gives at most maxLines lines over the span [rad]; the span is
// in arc for declination and in time (as an angle, 2 pi = 24 h) for right
// ascension.
double declinationStepFor(double span, int maxLines);
double rightAscensionStepFor(double span, int maxLines);

// N and E at the field centre from the local derivatives of the solution:
// the picture directions (unit vectors) in which declination and right
// ascension grow there. Right for rotated and mirrored plates alike.
struct Compass {
  PicturePoint north, east;  // unit vectors in picture coordinates
  double northAngle = 0;     // of north, clockwise from up [rad], in (-pi, pi]
  bool mirrored = false;     // east clockwise from north (the sky seen from behind)
};

// A bar along picture x of a round length on the sky near a quarter of the
// field's width: 1", 2", 5", 10", 15", 30", 1', 2', 5', 10', 15', 30', 1 deg...
struct ScaleBar {
  double arcseconds = 0;  // the length on the sky
  double length = 0;      // [picture pixel]
  std::string text;       // "5′", "30″", "1°" (UTF-8)
};

struct Overlay {
  bool solved = false;            // the solution gave usable derivatives at the centre
  std::vector<GridLine> lines;    // declination lines first, then right ascension
  double declinationStep = 0;     // [rad]
  double rightAscensionStep = 0;  // [rad] (2 pi = 24 h)
  bool containsPole = false;      // a celestial pole lies in the picture
  SkyPosition centre;             // at the picture centre
  Compass compass;
  ScaleBar scaleBar;
  double arcsecondsPerPixelX = 0, arcsecondsPerPixelY = 0;  // at the centre
  std::optional<PicturePoint> target;  // the marker, when the target has a pixel
};

// The overlay of a picture naxis1 x naxis2 with the given solution. target
// defaults to the sky position at the picture centre. A solution that gives no
// usable derivatives at the centre (an all-zero matrix, say) gives an overlay
// that is not solved: no lines, no compass, a zero scale bar.
Overlay overlayFor(const ImageSolution& solution, int naxis1, int naxis2,
                   std::optional<SkyPosition> target = std::nullopt);

// The compass at FITS pixel (px, py).
std::optional<Compass> compassAt(const ImageSolution& solution, double px, double py);

}  // namespace vv
