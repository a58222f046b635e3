#include "ui/survey_location.h"

namespace vv {

// Until the extraction loader offers its survey lookup.
std::string demoSurveyFolder() { return "/"; }

}  // namespace vv
