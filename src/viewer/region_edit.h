// Regions drawn, moved, resized and deleted with the pointer: the geometry of
// an edit in picture coordinates (sky/overlay.h) through the picture's
// solution. A region drawn on a picture with a sky solution is an fk5 one, so
// it stays on the sky when the field is cut again; without one it is an image
// region. No Qt.
#pragma once

#include <cstddef>
#include <optional>

#include "sky/overlay.h"
#include "sky/sky_to_pixel.h"
#include "viewer/region_file.h"

namespace vv {

// The picture an edit works on.
struct EditPicture {
  const ImageSolution& solution;
  int naxis2 = 0;
  bool sky = false;  // the solution gives sky positions
};

// A circle, box or point from centre to edge (a circle's radius, half a
// box's sides; at least one picture pixel). A point's symbol is a circle.
Region drawnRegion(RegionShape shape, PicturePoint centre, PicturePoint edge,
                   const EditPicture& picture);

// Where a region is on the picture: its first point (the centre) and how far
// its outline lies from there [picture pixel] (a circle's radius, the larger
// half side of a box, the larger semi-axis of an ellipse, the farthest vertex
// of a polygon or line; 0 for a point or a text). None when it has no place.
struct RegionPlace {
  PicturePoint centre;
  double extent = 0;
};
std::optional<RegionPlace> regionPlace(const Region& region, const EditPicture& picture);

// What a press at `at` takes: the region (an index into file.entries) whose
// outline or centre lies within reach [picture pixel], the smallest of them
// when several do; resizing when the press is on a circle's, box's or
// ellipse's outline rather than inside.
struct RegionGrip {
  std::size_t entry = 0;
  bool resize = false;
};
std::optional<RegionGrip> regionGripAt(const RegionFile& file, PicturePoint at, double reach,
                                       const EditPicture& picture);

// Every point of the region moved by (dx, dy) picture pixels; a sky region's
// points through the solution, so it keeps its frame.
void moveRegion(Region& region, double dx, double dy, const EditPicture& picture);

// The region's outline through `to`: a circle's radius set, an ellipse's or
// box's sizes scaled alike. Others are left as they are.
void resizeRegion(Region& region, PicturePoint to, const EditPicture& picture);

}  // namespace vv
