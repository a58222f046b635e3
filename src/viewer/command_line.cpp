#include "viewer/command_line.h"

#include <iterator>

namespace vv {

namespace {
constexpr const char* kSubsampleTexts[] = {"1",  "2",  "4",  "5",   "10",
                                           "20", "25", "50", "100", "250"};
}

StartMode startModeFor(std::size_t argumentCount) {
  if (argumentCount == 1) return StartMode::singleFile;
  if (argumentCount >= 3) return StartMode::batch;
  return StartMode::window;
}

std::vector<std::string> filesToOpen(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return {};
  for (const std::string& a : arguments)
    if (a.empty() || a[0] != '/') return {};
  return arguments;
}

CommandLineValues readCommandLine(const std::vector<std::string>& arguments) {
  CommandLineValues values;
  const std::size_t n = arguments.size();
  if (n < 2) return values;
  values.ra = arguments[0];
  values.dec = arguments[1];
  if (n >= 3) {
    std::string file = arguments[2];
    values.eightBit = !file.empty() && file.back() == '8';
    if (values.eightBit) file.pop_back();
    values.resultFile = file;
    values.minimised = true;
  }
  if (n >= 4) values.width = arguments[3];
  if (n >= 5) values.height = arguments[4];
  if (n >= 6) {
    for (std::size_t i = 0; i < std::size(kSubsampleTexts); ++i)
      if (arguments[5] == kSubsampleTexts[i]) values.subsampleIndex = static_cast<int>(i);
  }
  return values;
}

}  // namespace vv
