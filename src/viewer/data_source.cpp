#include "viewer/data_source.h"

#include "viewer/image_request.h"

namespace vv {

const OnlineSurvey* onlineSurveyAt(const std::vector<OnlineSurvey>& surveys, int selectedIndex) {
  const int i = selectedIndex - kLocalSourceCount;
  return i >= 0 && i < static_cast<int>(surveys.size()) ? &surveys[static_cast<std::size_t>(i)]
                                                        : nullptr;
}

std::string libraryErrorWithWords(int result, const std::string& words) {
  const std::string number = libraryErrorText(result);
  return words.empty() || number.empty() ? number : number + ": " + words;
}

}  // namespace vv
