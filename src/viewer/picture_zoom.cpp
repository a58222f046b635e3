#include "viewer/picture_zoom.h"

#include <algorithm>
#include <cmath>

namespace vv {

namespace {

int side(double length) {
  const double n = std::nearbyint(length);
  return n < 1 ? 1 : n > 1e9 ? 1000000000 : static_cast<int>(n);
}

}  // namespace

PixelSize fitPictureSize(PixelSize picture, PixelSize client) {
  if (picture.width <= 0 || picture.height <= 0 || client.width <= 0 || client.height <= 0)
    return picture;
  const double zoom =
      std::min(double(client.width) / picture.width, double(client.height) / picture.height);
  return zoomedPictureSize(picture, zoom);
}

PixelSize zoomedPictureSize(PixelSize picture, double zoom) {
  if (!(zoom > 0) || !std::isfinite(zoom) || picture.width <= 0 || picture.height <= 0)
    return picture;
  return {side(picture.width * zoom), side(picture.height * zoom)};
}

double zoomOf(int controlWidth, int pictureWidth) {
  if (controlWidth <= 0 || pictureWidth <= 0) return 1;
  return double(controlWidth) / pictureWidth;
}

}  // namespace vv
