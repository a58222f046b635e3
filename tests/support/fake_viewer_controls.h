// ViewerControls for tests: options set by the test, and a record of what a
// load sets.
#pragma once

#include "fits/image_display.h"

namespace vv::test {

class FakeViewerControls : public ViewerControls {
 public:
  bool useDatamin() const override {
    ++use_datamin_asked;
    return use_datamin;
  }
  bool northArrow() const override { return north_arrow; }
  bool dssReadout() const override { return dss_readout; }
  int background() const override { return background_position; }
  int brightness() const override { return brightness_position; }
  void setEightBitCommandsEnabled(bool enabled) override {
    eight_bit_enabled = enabled;
    ++eight_bit_calls;
  }
  void setScrollPositions(int background, int brightness) override {
    background_position = background;
    brightness_position = brightness;
    ++scroll_calls;
  }

  bool use_datamin = true;
  bool north_arrow = false;
  bool dss_readout = false;
  int background_position = 0;
  int brightness_position = 0;
  bool eight_bit_enabled = false;
  int eight_bit_calls = 0;
  int scroll_calls = 0;
  mutable int use_datamin_asked = 0;  // how often a routine read use_datamin
};

}  // namespace vv::test
