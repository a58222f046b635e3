// Regions drawn over a picture, and DS9 region files (format 4.1) read and
// written: circle, ellipse, box, polygon, line, point (circle, box, cross, x,
// diamond, arrow, boxcircle) and text, in image, fk5 (j2000), icrs or galactic
// coordinates, with their properties; comment lines and the global line are
// kept. No Qt.
//
//   RegionFile file = parseDs9Regions(text);          // throws RegionFileError
//   const std::string again = ds9RegionsText(file);   // reads back the same
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fits/result.h"

namespace vv {

enum class RegionShape { circle, ellipse, box, polygon, line, point, text };

// The coordinates a region's numbers are in: image pixels (FITS ones, 1-based,
// as DS9's "image"), or a sky frame in degrees. fk5 is FK5 J2000, the frame the
// solutions' positions are in; icrs is treated as the same to well below a
// milliarcsecond (the frame tie of 0.02").
enum class RegionFrame { image, fk5, icrs, galactic };

// One "key=value" property of a region or the global line, as written:
// braces and quotes stripped from the value ("text={a b}" gives "a b",
// quote '{'). A word standing alone has an empty key and the word as value.
struct RegionProperty {
  std::string key;
  std::string value;
  char quote = 0;  // '{', '"', '\'' or 0
  bool operator==(const RegionProperty&) const = default;
};

struct Region {
  RegionShape shape = RegionShape::circle;
  RegionFrame frame = RegionFrame::image;
  bool exclude = false;  // written with a leading "-"
  // The centre (first point) of every shape, a line's two ends, a polygon's
  // vertices: (x, y) [pixel] or (longitude, latitude) [deg].
  std::vector<std::array<double, 2>> points;
  // circle: radius; ellipse: two semi-axes; box: width and height. [pixel]
  // in image coordinates, [deg] on the sky.
  std::vector<double> sizes;
  double angle = 0;  // ellipse, box: counter-clockwise from the x axis or from west (DS9's) [deg]
  std::string symbol = "box";  // point: the marker's shape
  int symbolSize = 11;         // point: [screen pixel]
  bool symbolSizeGiven = false;
  std::string text;                             // text={...}
  std::string color;                            // color=..., empty: the global one
  int width = 0;                                // width=..., 0: the global one
  std::vector<std::string> tags;                // tag={...}, each
  std::vector<RegionProperty> otherProperties;  // font, dash, line... kept in order
};

// A line of the file that is no region: a comment ("# ..."), kept word for word.
struct RegionFileEntry {
  bool isComment = false;
  std::string comment;  // the whole line, "#" included
  Region region;
};

struct RegionFile {
  std::vector<RegionFileEntry> entries;
  bool hasGlobal = false;
  std::vector<RegionProperty> global;  // the global line's properties
  std::size_t globalAt = 0;            // entries before it

  // What a region draws with: its own colour or width, else the global one,
  // else DS9's defaults (green, 1).
  std::string colorOf(const Region& r) const;
  int widthOf(const Region& r) const;
};

// The file's first fault: "line 3: unknown shape \"annulus\"".
class RegionFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A DS9 region file's text: lines (LF or CR LF), several regions on one line
// between ";", a frame word ("fk5", "j2000", "icrs", "galactic", "image") that
// holds for the regions after it or prefixes one ("fk5; circle(...)").
// Positions as degrees or sexagesimal ("12:30:00", "+41:16:09"; a right
// ascension in hours), or "12h30m00s" and "41d16m09s"; sky sizes in degrees or
// with a unit: '"', '\'', 'd', 'r'. "# text(...)" and "# point(...)"
// lines are the regions DS9 writes in comments. Throws RegionFileError naming
// the line for anything else: another shape (annulus, panda, vector...),
// another frame (physical, fk4, ecliptic...), a bad number or a missing
// parenthesis.
RegionFile parseDs9Regions(std::string_view text);

// The file again: its comments and global line where they stood, a frame line
// before each run of regions in one frame, every region with its properties.
// Numbers as the shortest decimal that reads back the same double; sky sizes
// in arc seconds ('"'). A file without a "# Region file format" comment first
// gets one.
std::string ds9RegionsText(const RegionFile& file);

// The file at path read and parsed, or a RegionFileError naming the path
// ("P: line 3: ...", "P: No such file or directory").
RegionFile readDs9RegionFile(const std::string& path);
// ds9RegionsText written whole or not at all (AtomicFile); a failure's
// message is "PATH: reason".
Result writeDs9RegionFile(const std::string& path, const RegionFile& file);

}  // namespace vv
