// The Data source box: the four local sources of the survey plates, then the
// online survey services.
#pragma once

#include <string>
#include <vector>

namespace vv {

// The local items of source_selection; the online surveys follow them.
inline constexpr int kLocalSourceCount = 4;

struct OnlineSurvey {
  std::string name;   // as the library knows it ("poss2ukstu_red")
  std::string title;  // as the box lists it
};

// The online survey a selected index of the box chooses, or null for a local
// source (or none).
const OnlineSurvey* onlineSurveyAt(const std::vector<OnlineSurvey>& surveys, int selectedIndex);

// What error_get_it's hint and batch mode say of an online failure: the
// library's number and its words ("Error: 8: timed out after 60 s"); the
// number alone without words.
std::string libraryErrorWithWords(int result, const std::string& words);

}  // namespace vv
