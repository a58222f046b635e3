#include "viewer/shown_image.h"

#include "fits/render.h"

namespace vv {

void showFitsImage(const std::string& path, ShownImage& shown, ImageDisplay& display,
                   ViewerControls& controls, bool autoRange) {
  if (autoRange) AutoRangeFitsImage(path, shown.fits, display, controls);
  LoadFitsImage(path, shown.fits, display, controls);
}

}  // namespace vv
