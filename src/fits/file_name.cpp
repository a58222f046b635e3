#include "fits/file_name.h"

namespace vv {

std::string fileNamePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The extension (from the last "." after the last "/") replaced by extension.
std::string withExtension(const std::string& path, const char* extension) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? path.substr(0, dot) : path) + extension;
}

}  // namespace

std::string bmpNameOf(const std::string& path) { return withExtension(path, ".bmp"); }

std::string chartNameOf(const std::string& path) { return withExtension(path, ".pdf"); }

std::string eightBitNameOf(const std::string& path) { return path + '8'; }

}  // namespace vv
