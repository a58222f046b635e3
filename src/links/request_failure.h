// What a failed image request tells a partner that asked for it: the
// library's number with its words (the online results carry their own), or,
// for a local cut without words, what the number means ("Error: 3: no plate
// of the chosen source covers the field"). No Qt.
#pragma once

#include <string>

namespace vv {

// "" for result 0.
std::string requestFailureText(int result, const std::string& words);

}  // namespace vv
