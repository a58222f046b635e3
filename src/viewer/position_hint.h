// The hints of the background and brightness bars with the bar's position.
// No Qt.
#pragma once

#include <string>

namespace vv {

// hint, a line break and "Position: " with position in decimal
// ("Adjust the background.\nPosition: -12"): the layout's hint stays the
// first line as it is.
std::string positionHintText(const std::string& hint, int position);

}  // namespace vv
