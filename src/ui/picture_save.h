// "Save as BMP" of a picture window, and the picture writer the BMP batch
// shares with it.
#pragma once

#include <string>

#include "fits/raster.h"

class QWidget;

namespace vv {

struct DialogMemory;
class DialogProvider;
class TRealsky;

// Writes the picture of the file source to path, as PNG when pngByName and
// the name ends in ".png", else as BMP. Throws std::runtime_error "Cannot
// write <path>: <reason>" for the handler's guard to show, also for a path
// that is source itself (sameFile); no file is then left behind.
void savePicture(const Raster& picture, const std::string& path, const std::string& source,
                 bool pngByName);

// Asks for the name (the BMP name of window's own file) and writes the
// window's picture there; cancelled, nothing happens.
void savePictureOf(const TRealsky& window, QWidget* owner, DialogProvider& dialogs,
                   DialogMemory& memory);

}  // namespace vv
