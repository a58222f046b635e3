// How the FITS routines reach the windows: the image display operations and
// the viewer controls. The Qt windows implement them; HeadlessDisplay and
// test fakes do too.
#pragma once

#include <string>

#include "fits/display_scale.h"
#include "fits/raster.h"

namespace vv {

class LineCanvas;

// Takes the rows of a picture as the render pass finishes them, before the
// picture is handed to the display (see ImageDisplay::pictureRowSink).
class PictureRowSink {
 public:
  virtual ~PictureRowSink() = default;
  // Rows top..top+count-1 of the picture are done (north arrow not yet
  // drawn). Called from the threads that make the rows, at the same time for
  // other rows; thread (0..threads-1) is the calling one's index.
  virtual void rowsDone(const Raster& picture, unsigned thread, int top, int count) = 0;
};

class ImageDisplay {
 public:
  virtual ~ImageDisplay() = default;
  virtual void setCaption(const std::string& caption) = 0;
  virtual void beep() = 0;
  // Paints text into the picture with its top-left corner at (30, 30).
  virtual void paintText(const std::string& text) = 0;
  virtual void setClientSize(int width, int height) = 0;
  virtual void setPictureSize(int width, int height) = 0;
  // The raster becomes the picture (the display keeps it).
  virtual void replacePicture(Raster raster) = 0;
  // Draws into the current picture.
  virtual LineCanvas& pictureCanvas() = 0;
  // Marks the whole client area for repainting, without erasing.
  virtual void repaint() = 0;
  // Asked on the loading thread before the rows of picture (not empty) are
  // made on up to `threads` threads: a sink to be told of each block of rows
  // as it is done, or nullptr (the default) for none. The sink is used only
  // until the rows are done.
  virtual PictureRowSink* pictureRowSink(const Raster& /*picture*/, unsigned /*threads*/) {
    return nullptr;
  }
};

// The viewer options read at the moment of use, and the states a load sets.
class ViewerControls {
 public:
  virtual ~ViewerControls() = default;
  virtual bool useDatamin() const = 0;
  virtual bool northArrow() const = 0;
  virtual int background() const = 0;  // -100..100
  virtual int brightness() const = 0;  // -100..100
  // The pointer readout's sky position: true by the DSS plate polynomial,
  // false by the linear solution.
  virtual bool dssReadout() const { return false; }
  // The display scale of the picture; the standard rule unless a viewer
  // offers others.
  virtual DisplayScale displayScale() const { return {}; }
  // Enabled states of "Save as 8 bit FITS" and its adjusted twin.
  virtual void setEightBitCommandsEnabled(bool enabled) = 0;
  // Sets both scroll positions without raising a scroll event.
  virtual void setScrollPositions(int background, int brightness) = 0;
};

// The controls of another with a display scale of their own: everything but
// displayScale() is the other's.
class ScaledControls : public ViewerControls {
 public:
  ScaledControls(ViewerControls& controls, const DisplayScale& scale)
      : controls_(controls), scale_(scale) {}
  bool useDatamin() const override { return controls_.useDatamin(); }
  bool northArrow() const override { return controls_.northArrow(); }
  int background() const override { return controls_.background(); }
  int brightness() const override { return controls_.brightness(); }
  bool dssReadout() const override { return controls_.dssReadout(); }
  DisplayScale displayScale() const override { return scale_; }
  void setEightBitCommandsEnabled(bool enabled) override {
    controls_.setEightBitCommandsEnabled(enabled);
  }
  void setScrollPositions(int background, int brightness) override {
    controls_.setScrollPositions(background, brightness);
  }

 private:
  ViewerControls& controls_;
  DisplayScale scale_;
};

}  // namespace vv
