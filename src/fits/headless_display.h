// An ImageDisplay without windows: the picture is a raster in memory, texts
// are painted with a small built-in bitmap font. Serves veskavue-cli and tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fits/bmp.h"
#include "fits/image_display.h"
#include "fits/raster.h"
#include "fits/result.h"

namespace vv {

class HeadlessDisplay : public ImageDisplay {
 public:
  HeadlessDisplay();
  ~HeadlessDisplay() override;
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

  // The picture of each later render pass is written to path as a BMP file
  // while its rows are made; saveBmp() finishes the file.
  void streamBmpTo(const std::string& path);
  // The picture written to the streamBmpTo path as writeBmp writes it: the
  // file streamed while the picture's rows were made, with the rows drawn on
  // since (the north arrow) put again; any other picture (a refused load's,
  // one with text painted) is written afresh.
  Result saveBmp();
  PictureRowSink* pictureRowSink(const Raster& picture, unsigned threads) override;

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
  // RasterCanvas onto picture_ that notes the rows it draws on.
  class Canvas : public LineCanvas {
   public:
    explicit Canvas(HeadlessDisplay* display) : display_(display), raster_(&display->picture_) {}
    void setPenColour(unsigned char red, unsigned char green, unsigned char blue) override {
      raster_.setPenColour(red, green, blue);
    }
    void moveTo(int x, int y) override;
    void lineTo(int x, int y) override;

   private:
    HeadlessDisplay* display_;
    RasterCanvas raster_;
    int y_ = 0;
  };
  Canvas canvas_{this};
  // The BMP streamed by the render pass, and what became of its picture.
  struct StreamedBmp;
  std::string bmpPath_;
  std::unique_ptr<StreamedBmp> streamed_;
  const std::uint8_t* streamedPixels_ = nullptr;
  bool streamedIsPicture_ = false;                // picture_ is the streamed picture
  int drawnTop_ = 0, drawnBottom_ = -1;           // rows of picture_ drawn on since it came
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
