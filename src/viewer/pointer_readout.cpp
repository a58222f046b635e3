#include "viewer/pointer_readout.h"

#include <cmath>

#include "fits/file_name.h"
#include "fits/sky_readout.h"
#include "sky/angle_text.h"

namespace vv {

namespace {

std::string threeDigits(int value) {
  const char text[] = {static_cast<char>('0' + value / 100 % 10),
                       static_cast<char>('0' + value / 10 % 10),
                       static_cast<char>('0' + value % 10)};
  return std::string(text, 3);
}

}  // namespace

std::optional<PointerReadout> readoutAt(const FitsHeaderSummary& header, const PointerAt& at) {
  const int w = at.controlWidth, h = at.controlHeight;
  if (w <= 0 || h <= 0 || header.naxis1 <= 0 || header.naxis2 <= 0) return std::nullopt;
  const double sx = static_cast<double>(w) / header.naxis1;
  const double sy = static_cast<double>(h) / header.naxis2;
  double px = (at.x + 0.5) / sx + 0.5;
  double py = header.naxis2 + 0.5 - (at.y + 0.5) / sy;
  px = std::nearbyint(sx * px) / sx;
  py = std::nearbyint(sy * py) / sy;

  PointerReadout result;
  result.pixelX = px;
  result.pixelY = py;
  result.position = readoutSkyAtPixel(header, px, py, at.dssPolynomial);
  result.caption = readoutCaption(at, px, py, result.position);
  return result;
}

std::string readoutCaption(const PointerAt& at, double px, double py,
                           const std::optional<SkyPosition>& position) {
  // Without a sky position the pixel position and value are all there is to show.
  std::string readout = " ";
  if (at.northArrow || !position)
    readout = threeDigits(at.displayedRed) + "=(" + fixedText(px, 3, 3) + "," +
              fixedText(py, 3, 3) + ")    ";
  std::string caption = fileNamePart(at.fileName) + "  " + readout;
  if (position)
    caption += raToSecondsText(position->ra, ':') + "   " + decToSecondsText(position->dec, 'd');
  return caption;
}

}  // namespace vv
