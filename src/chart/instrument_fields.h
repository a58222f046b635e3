// Instrument fields on the sky: a detector's field of view (a rectangle or a
// circle) and a spectrograph's slit, centred on the target and turned by a
// position angle, as the observer asks for them (--fov 6.8x6.8@37,
// --fov-circle 2, --slit 11x1@90) or as instruments.conf names them.
//
// A rectangle's sides are straight lines of the tangent plane at its centre
// (great circles on the sky, as a flat detector behind a telescope sees
// them); the outline is computed on the sky and only then taken through the
// file's plate solution, so it is exact on a rotated, mirrored or distorted
// plate and near a pole. No Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sky/overlay.h"
#include "sky/plate_solution.h"

namespace vv {

enum class FieldShape { Rectangle, Circle, Slit };

struct InstrumentField {
  FieldShape shape = FieldShape::Rectangle;
  // Rectangle: width across, height along the position angle's direction;
  // slit: width across, length (height) along it; circle: radius in width.
  double width = 0, height = 0;  // [arcsec]
  double positionAngle = 0;      // east of north [rad]
  std::string text;              // as given, for the title block ("6.8×6.8′ PA 37°")
};

// "WxH" or "WxH@PA": width and height in arc minutes (fov) or arc seconds
// (slit: "LENGTHxWIDTH@PA"), position angle in degrees east of north;
// '×' (U+00D7) may stand for 'x'. Sizes positive and at most 10 degrees, the
// angle any finite number. nullopt for anything else.
std::optional<InstrumentField> parseFovText(std::string_view text);
std::optional<InstrumentField> parseSlitText(std::string_view text);
// "R": the radius of a circular field in arc minutes.
std::optional<InstrumentField> parseFovCircleText(std::string_view text);

// The field turned by a further angle [rad] (an instrument rotated on the sky).
InstrumentField turnedBy(InstrumentField field, double angle);

// The sky position at standard coordinates (xi towards east, eta towards
// north) [rad] of the tangent plane at centre: the inverse gnomonic projection.
SkyPosition standardCoordinatesToSky(const SkyPosition& centre, double xi, double eta);

// The corners of a rectangle or slit centred on centre, in the order
// top-left, top-right, bottom-right, bottom-left as seen with the position
// angle's direction up and east to the left; empty for a circle.
std::vector<SkyPosition> fieldCornersOnSky(const InstrumentField& field, const SkyPosition& centre);

// The closed outline on the sky: the corners with pointsPerSide - 1 points
// between each two (a circle: 4 x pointsPerSide points round it); the first
// point again at the end.
std::vector<SkyPosition> fieldOutlineOnSky(const InstrumentField& field, const SkyPosition& centre,
                                           int pointsPerSide = 32);

// The outline of the field centred on centre, taken through solution onto a
// picture naxis2 rows high: polylines in picture coordinates, broken where a
// point has no pixel. *inside (when given) tells whether every point has one
// within the picture naxis1 x naxis2.
std::vector<std::vector<PicturePoint>> fieldOutlineInPicture(const InstrumentField& field,
                                                             const SkyPosition& centre,
                                                             const ImageSolution& solution,
                                                             int naxis1, int naxis2,
                                                             bool* inside = nullptr);

}  // namespace vv
