// An ImageDisplay without windows: the picture is a raster in memory, texts
// are painted with a small built-in bitmap font. Serves veskavue-cli and tests.
#pragma once

#include <string>
#include <vector>

#include "fits/image_display.h"
#include "fits/raster.h"

namespace vv {

class HeadlessDisplay : public ImageDisplay {
 public:
  HeadlessDisplay();
  HeadlessDisplay(const HeadlessDisplay&) = delete;  // the canvas points into it
  HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;
  void setCaption(const std::string& caption) override { caption_ = caption; }
  void beep() override { ++beeps_; }
  // Paints text in black on white cells on the picture at (30, 30), 12 x 16
  // pixels a character, clipped. With no picture yet (or an empty one), a white
  // picture of the picture size is made first, as the window would.
  void paintText(const std::string& text) override;
  void setClientSize(int width, int height) override;
  void setPictureSize(int width, int height) override;
  void replacePicture(Raster raster) override;
  LineCanvas& pictureCanvas() override { return canvas_; }
  void repaint() override { ++repaints_; }

  const std::string& caption() const { return caption_; }
  int beeps() const { return beeps_; }
  int repaints() const { return repaints_; }
  const std::vector<std::string>& paintedTexts() const { return texts_; }
  const Raster& picture() const { return picture_; }
  int clientWidth() const { return clientWidth_; }
  int clientHeight() const { return clientHeight_; }
  int pictureWidth() const { return pictureWidth_; }
  int pictureHeight() const { return pictureHeight_; }

 private:
  std::string caption_;
  int beeps_ = 0, repaints_ = 0;
  std::vector<std::string> texts_;
  Raster picture_;
  RasterCanvas canvas_{&picture_};
  int clientWidth_ = 407, clientHeight_ = 343;    // the image window's design client size
  int pictureWidth_ = 385, pictureHeight_ = 313;  // and its picture control
};

// ViewerControls with plain fields: the main window's layout defaults.
class SimpleControls : public ViewerControls {
 public:
  bool useDatamin() const override { return use_datamin; }
  bool northArrow() const override { return north_arrow; }
  int background() const override { return background_position; }
  int brightness() const override { return brightness_position; }
  DisplayScale displayScale() const override { return display_scale; }
  void setEightBitCommandsEnabled(bool enabled) override { eight_bit_enabled = enabled; }
  void setScrollPositions(int background, int brightness) override {
    background_position = background;
    brightness_position = brightness;
  }

  bool use_datamin = true;
  bool north_arrow = true;
  int background_position = 0;
  int brightness_position = 0;
  bool eight_bit_enabled = false;
  DisplayScale display_scale;
};

}  // namespace vv
