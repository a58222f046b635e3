#include "ui/file_names.h"

namespace vv {

std::string bmpNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? path.substr(0, dot) : path) + ".bmp";
}

std::string eightBitNameOf(const std::string& path) { return path + '8'; }

}  // namespace vv
