#include "ui/picture_save.h"

#include <stdexcept>

#include "fits/bmp.h"
#include "fits/file_name.h"
#include "fits/png.h"
#include "ui/dialog_provider.h"
#include "ui/image_window.h"
#include "ui/path_bytes.h"
#include "viewer/result_file.h"

namespace vv {

void savePicture(const Raster& picture, const std::string& path, const std::string& source,
                 bool pngByName) {
  if (sameFile(path, source))
    throw std::runtime_error("Cannot write " + path + ": " + kTargetIsSource);
  const Result written =
      pngByName && writesPng(path) ? writePng(picture, path) : writeBmp(picture, path);
  if (!written) throw std::runtime_error("Cannot write " + path + ": " + written.message);
}

void savePictureOf(const TRealsky& window, QWidget* owner, DialogProvider& dialogs,
                   DialogMemory& memory) {
  const std::optional<QString> chosen =
      dialogs.saveFile(owner, pathText(bmpNameOf(window.document().file)),
                       QStringLiteral("BMP files (*.bmp)|*.bmp"), memory);
  if (!chosen) return;
  savePicture(window.picture(), pathBytes(*chosen), window.document().file, true);
}

}  // namespace vv
