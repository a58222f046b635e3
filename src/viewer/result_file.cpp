#include "viewer/result_file.h"

namespace vv {

std::string shownFitsFile(const std::string& resultFileText, const std::string& startDirectory) {
  return resultFileText.find('/') == std::string::npos ? startDirectory + resultFileText
                                                       : resultFileText;
}

bool writesPng(const std::string& picturePath) {
  constexpr char kPng[] = ".png";
  constexpr std::size_t n = sizeof kPng - 1;
  if (picturePath.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = picturePath[picturePath.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPng[i]) return false;
  }
  return true;
}

}  // namespace vv
