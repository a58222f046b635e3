// "Save finder chart...": the picture shown, with grid, compass, scale bar and
// target marker drawn on top and a title block, written as PDF or PNG.
#pragma once

#include "fits/raster.h"

class QWidget;

namespace vv {

struct ShownImage;
struct DialogMemory;
class DialogProvider;

// Asks for the chart's name (the name of shown's FITS file with ".pdf"; a name ending
// in ".png" gives a PNG, one ending in neither gets ".pdf") and writes it. Cancelled: nothing
// happens. Throws std::runtime_error with the reason, for the handler's guard to show, when the
// picture has no plate solution or the file cannot be written; no file is then left behind.
// polynomial: the solution the readout uses; lightSky: the picture is shown
// inverted (dark overlay colours).
void saveFinderChart(QWidget* owner, DialogProvider& dialogs, DialogMemory& memory,
                     const ShownImage& shown, const Raster& picture, bool polynomial,
                     bool lightSky);

}  // namespace vv
