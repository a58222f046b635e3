// Where the demo survey lies, for the data location's first content.
#pragma once

#include <string>

namespace vv {

// The demo survey's folder (beside the build or the install), ending with
// '/'; "/" when there is none.
std::string demoSurveyFolder();

}  // namespace vv
