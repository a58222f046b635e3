// The document of one picture window: the FITS file it shows, as named, which
// image of it and with which display scale, the state its last load left
// (header, display range, histogram, the limits of the display scale), the
// sky position under the pointer at its last move over the picture, the
// regions and catalogue drawn over it and how the catalogue is shown. Each
// picture window owns one, so two windows on two files read out, overlay,
// render and save each its own file.
#pragma once

#include <optional>
#include <string>

#include "fits/display_scale.h"
#include "fits/header_summary.h"
#include "fits/image_display.h"
#include "sky/plate_solution.h"
#include "viewer/catalogue_table.h"
#include "viewer/region_file.h"

namespace vv {

// Which image of a file is shown: hdu counts the HDUs that hold an image, 0
// the first (the primary HDU's image, or without one the first image
// extension, as the FITS reader takes it); plane counts the 2-D planes of a
// cube along its third and further axes, 0 the first.
struct HduPlane {
  int hdu = 0;
  int plane = 0;
  bool operator==(const HduPlane&) const = default;
};

struct ShownImage {
  // Full path of the FITS file shown, as named; its name part opens the
  // image caption and the default names of what is saved from it.
  std::string file;
  // The image of the file shown; the first image's first plane unless chosen.
  HduPlane chosen;
  // The display scale the picture is rendered with; the window's overlay
  // takes its light-sky colours from it.
  DisplayScale scale;
  FitsState fits;
  // The sky position under the pointer at the last move over the picture
  // [rad]; the centring click and the clicked position use it.
  SkyPosition lastMousePosition;
  // Regions and a catalogue drawn over the picture; they stay on the sky
  // (through the picture's solution) when the field is cut again.
  RegionFile regions;
  CatalogueTable catalogue;
  CatalogueView catalogueView;
  // The table-id and url a SAMP client sent the catalogue with (both empty
  // for one opened here), which name it in table.highlight.row.
  std::string catalogueTableId, catalogueUrl;
  // The region edit mode: the shape new regions get; none when it is off.
  std::optional<RegionShape> regionEditMode;
  // The zoom shown (picture control width over picture width): 1 after a
  // load unless the window keeps the zoom for new pictures.
  double zoom = 1;

  // Names the file shown: another file than the one shown so far is shown
  // from its first image's first plane.
  void setFile(const std::string& path) {
    if (path != file) chosen = {};
    file = path;
  }
};

// Shows path in display: first the auto-range (background and brightness
// from the histogram, set through controls) when autoRange, then the render
// under shown.scale (controls' own display scale is not read). What the load
// finds goes into shown.fits; shown.file is left as it is.
void showFitsImage(const std::string& path, ShownImage& shown, ImageDisplay& display,
                   ViewerControls& controls, bool autoRange);

}  // namespace vv
