// The Data source box's items past the local sources, and the error words.
#include "viewer/data_source.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

TEST(DataSource, IndicesPastTheLocalSourcesChooseTheOnlineSurveys) {
  const std::vector<OnlineSurvey> surveys = {{"poss2ukstu_red", "STScI DSS2 red"},
                                             {"eso-dss1", "ESO DSS1"}};
  const struct {
    int index;
    const char* survey;  // null: a local source or none
  } cases[] = {{-1, nullptr},         {0, nullptr},    {3, nullptr},
               {4, "poss2ukstu_red"}, {5, "eso-dss1"}, {6, nullptr}};
  for (const auto& c : cases) {
    const OnlineSurvey* s = onlineSurveyAt(surveys, c.index);
    if (c.survey) {
      ASSERT_NE(s, nullptr) << c.index;
      EXPECT_EQ(s->name, c.survey) << c.index;
    } else {
      EXPECT_EQ(s, nullptr) << c.index;
    }
  }
}

TEST(DataSource, ErrorsInWordsFollowTheNumber) {
  EXPECT_EQ(libraryErrorWithWords(8, "timed out after 60 s"), "Error: 8: timed out after 60 s");
  EXPECT_EQ(libraryErrorWithWords(9, "the service answered HTTP 503"),
            "Error: 9: the service answered HTTP 503");
  EXPECT_EQ(libraryErrorWithWords(3, ""), "Error: 3");
  EXPECT_EQ(libraryErrorWithWords(0, "ignored"), "");
}

}  // namespace
}  // namespace vv
