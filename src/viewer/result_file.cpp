#include "viewer/result_file.h"

#include <filesystem>
#include <system_error>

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

bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  namespace fs = std::filesystem;
  std::error_code ea, eb;
  if (!fs::exists(a, ea) || !fs::exists(b, eb)) return false;
  const fs::path ca = fs::canonical(a, ea), cb = fs::canonical(b, eb);
  return !ea && !eb && ca == cb;
}

}  // namespace vv
