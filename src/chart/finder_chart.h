// A finder chart: the picture at full resolution with the coordinate overlay
// drawn on top and a title block, as a PNG page, a JPEG page under a size
// limit, or a PDF page with vector overlays and real text, through Qt's
// painter and PDF writer.
//
// Text needs a QGuiApplication (any platform; "offscreen" does).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fits/header_summary.h"
#include "fits/raster.h"
#include "fits/result.h"
#include "chart/catalogue_markers.h"
#include "sky/overlay.h"
#include "viewer/region_figures.h"

namespace vv {

// The page [mm]; 0 x 0 fits the page to the picture at one page pixel a picture pixel.
struct ChartPage {
  double widthMm = 0, heightMm = 0;
};

// "a4", "a5", "a3", "letter" (portrait), or "WIDTHxHEIGHT" in millimetres
// ("180x240"); nullopt for any other text or a side outside 20..2000 mm.
std::optional<ChartPage> parseChartPage(std::string_view text);

struct ChartOptions {
  ChartPage page;
  int dpi = 150;  // page pixels per inch: the PNG's resolution, the picture's size when fitted
  bool lightSky = false;  // the picture shows black stars on white: dark overlay colours
  bool grid = true, compass = true, marker = true, scaleBar = true;
  std::size_t maxBytes = 0;  // a JPEG's largest size [bytes]; 0 for no limit
};

// A mark on the chart (an acquisition or guide star): its symbol cycles
// through square, triangle, diamond and circle by index, labelled by text.
struct ChartMarkPoint {
  PicturePoint at;
  std::string text;
  int index = 0;
};

struct ChartContent {
  const Raster* picture = nullptr;      // the rendered picture, naxis1 x naxis2
  Overlay overlay;                      // of the picture
  std::string name;                     // the chart's heading
  std::vector<std::string> titleLines;  // under the heading (fits/chart_title.h)
  // Instrument fields and slits: polylines in picture coordinates, each
  // drawn as it stands (a closed outline ends at its first point).
  std::vector<std::vector<PicturePoint>> fieldOutlines;
  std::vector<ChartMarkPoint> marks;
  // The target at the plate's epoch when it has moved since (a small circle).
  std::optional<PicturePoint> plateTarget;
  // Regions of a region file and a catalogue's markers (overlay_painter.h).
  std::vector<RegionFigure> regions;
  std::vector<CatalogueMarker> catalogue;
};

// The chart of a picture rendered from a file with this header: the overlay
// by the solution asked for (polynomial: the DSS plate polynomial), the
// target marked (the picture's centre when none), the title block (its
// survey from surveyCard, the file's SURVEY card, when the header names
// neither ORIGIN nor TELESCOP). nullopt when the solution gives no usable
// overlay (a header without one).
std::optional<ChartContent> finderChartContent(const Raster& picture,
                                               const FitsHeaderSummary& header, bool polynomial,
                                               const std::optional<SkyPosition>& target,
                                               const std::string& name,
                                               const std::string& surveyCard);

// Where things lie on the page [mm from the top-left corner].
struct ChartLayout {
  double pageWidth = 0, pageHeight = 0;
  double pictureX = 0, pictureY = 0, pictureWidth = 0, pictureHeight = 0;
  int jpegQuality = 0;    // of a JPEG written, 1..100
  std::size_t bytes = 0;  // of the file written
};

// The layout of content (its picture set) on the page options ask for.
// Fitted, the picture takes one page pixel a picture pixel at options.dpi and
// the page grows round it and the title block (at least 150 mm wide); on a
// given page the picture is scaled to the room above the title block and
// centred across, and a title too wide for the page is set smaller (to half
// its size at most).
ChartLayout chartLayoutFor(const ChartContent& content, const ChartOptions& options);

// Writes the chart to path, PNG, JPEG or PDF by its extension (".png",
// ".jpg", ".jpeg", ".pdf", any case), through a temporary file renamed at the
// end: the file at path is complete or as it was. The PDF embeds the picture
// at its own resolution; the JPEG takes the highest quality within
// options.maxBytes (jpeg_file.h) and is refused, writing nothing, when even
// the lowest does not fit.
// A failure's message is the reason it could not.
Result writeFinderChart(const ChartContent& content, const ChartOptions& options,
                        const std::string& path, ChartLayout* layout = nullptr);

}  // namespace vv
