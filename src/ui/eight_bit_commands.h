// The conversions of the File menu's "Extra tools:": "Save as 8 bit FITS"
// and its adjusted twin, and the frame of the three batch conversions.
#pragma once

#include <functional>
#include <string>

#include "fits/image_display.h"

class QWidget;

namespace vv {

struct DialogMemory;
class DialogProvider;
struct FitsState;
struct ShownImage;

// Viewer controls with the standard display scale in place of the chosen
// one: the 8-bit conversion maps through the display range alone, so the
// auto-range before it is the histogram's over that range, whatever scale
// the pictures are shown in.
class StandardScaleControls : public ViewerControls {
 public:
  explicit StandardScaleControls(ViewerControls& shown) : shown_(shown) {}
  bool useDatamin() const override { return shown_.useDatamin(); }
  bool northArrow() const override { return shown_.northArrow(); }
  int background() const override { return shown_.background(); }
  int brightness() const override { return shown_.brightness(); }
  bool dssReadout() const override { return shown_.dssReadout(); }
  void setEightBitCommandsEnabled(bool enabled) override {
    shown_.setEightBitCommandsEnabled(enabled);
  }
  void setScrollPositions(int background, int brightness) override {
    shown_.setScrollPositions(background, brightness);
  }

 private:
  ViewerControls& shown_;
};

// The 8-bit copy of source at target (fits/convert8.h); a refusal or a
// failure is told in a warning box owned by owner.
void convertShowingRefusal(QWidget* owner, DialogProvider& dialogs, const std::string& source,
                           const std::string& target, bool adjust, FitsState& fits,
                           ViewerControls& controls);

// Asks for the 8-bit copy's name (the shown file's .fit8 name) and writes it;
// the shown file itself asked for converts nothing and asks again.
void saveAsEightBit(QWidget* owner, DialogProvider& dialogs, DialogMemory& memory,
                    ShownImage& shown, ViewerControls& controls, bool adjust);

// The chosen files (filter of the dialog) in the dialog's order under the
// hour-glass pointer (restored also when a step throws), with a progress
// dialog whose Cancel ends the batch after the current file.
void runBatch(QWidget* owner, DialogProvider& dialogs, DialogMemory& memory, const char* filter,
              const std::function<void(const std::string& file)>& step);

}  // namespace vv
