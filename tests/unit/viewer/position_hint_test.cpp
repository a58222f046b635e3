// The bars' hints name their positions; the layout's hint stays the first line.
#include "viewer/position_hint.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

TEST(PositionHint, HintThenPosition) {
  struct Case {
    int position;
    const char* expected;
  } cases[] = {
      {0, "Adjust the background.\nPosition: 0"},
      {-100, "Adjust the background.\nPosition: -100"},
      {56, "Adjust the background.\nPosition: 56"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(positionHintText("Adjust the background.", c.position), c.expected) << c.position;
}

}  // namespace
}  // namespace vv
