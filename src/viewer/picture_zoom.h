// The image window's zooms beside the wheel's halving and doubling: the
// picture fitted to the window, one screen pixel a picture pixel, and the
// zoom kept for the next picture. No Qt.
#pragma once

namespace vv {

struct PixelSize {
  int width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The picture control's size that shows picture whole in client, its shape
// kept: picture x min(client width / picture width, client height / picture
// height), each side rounded to the nearest pixel (halves to even) and at
// least 1. A picture or client without extent gives the picture's size.
PixelSize fitPictureSize(PixelSize picture, PixelSize client);

// The picture control's size at zoom (screen pixels a picture pixel along
// both axes): each side nearest(side x zoom), halves to even, at least 1.
// A zoom that is not above 0 or not finite gives the picture's size.
PixelSize zoomedPictureSize(PixelSize picture, double zoom);

// The zoom a control of controlWidth pixels shows a picture pictureWidth
// pixels wide at; 1 without extent.
double zoomOf(int controlWidth, int pictureWidth);

}  // namespace vv
