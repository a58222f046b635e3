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
class ImageDisplay;
struct ShownImage;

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

// The two batches of 8-bit copies, each file's beside it (its .fit8 name):
// usingSettings through the viewer's settings, auto-ranged first (the
// histogram's over the display range, whatever the display scale) when
// adjust; otherwise through DATAMIN/DATAMAX alone. fits and display take the
// loads; a refusal is told per file.
void convertChosenToEightBit(QWidget* owner, DialogProvider& dialogs, DialogMemory& memory,
                             bool usingSettings, bool adjust, FitsState& fits,
                             ImageDisplay& display, ViewerControls& controls);

}  // namespace vv
