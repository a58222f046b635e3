#include "ui/file_names.h"

#include "fits/file_name.h"

namespace vv {

std::string bmpNameOf(const std::string& path) { return withExtension(path, ".bmp"); }

std::string eightBitNameOf(const std::string& path) { return path + '8'; }

}  // namespace vv
