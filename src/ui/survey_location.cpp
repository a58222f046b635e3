#include "ui/survey_location.h"

#include "extract/extraction_library.h"

namespace vv {

std::string demoSurveyFolder() {
  std::string dir = demoSurveyDir();
  return dir.empty() ? std::string("/") : dir;
}

}  // namespace vv
