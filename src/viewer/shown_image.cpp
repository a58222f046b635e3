#include "viewer/shown_image.h"

#include "fits/render.h"

namespace vv {

void showFitsImage(const std::string& path, ShownImage& shown, ImageDisplay& display,
                   ViewerControls& controls, bool autoRange) {
  ScaledControls scaled(controls, shown.scale);
  if (autoRange) AutoRangeFitsImage(path, shown.fits, display, scaled);
  LoadFitsImage(path, shown.fits, display, scaled);
}

}  // namespace vv
