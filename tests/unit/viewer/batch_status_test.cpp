// The exit status a script sees after a batch run.
#include "viewer/batch_status.h"

#include <optional>

#include <gtest/gtest.h>

namespace vv {
namespace {

TEST(BatchStatus, Table) {
  struct Case {
    const char* name;
    std::optional<int> result;
    bool copied;
    int status;
  } cases[] = {
      {"field written, copy made or not asked", 0, true, 0},
      {"field written, copy failed", 0, false, 1},
      {"no plate near the position", 3, true, 3},
      {"data location unreadable, copy failed too", 2, false, 2},
      {"largest error number kept", 255, true, 255},
      {"error number above 255", 256, true, 1},
      {"negative error number", -4, true, 1},
      {"library never asked", std::nullopt, true, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(batchExitStatus(c.result, c.copied), c.status) << c.name;
  EXPECT_EQ(kBatchStoppedStatus, 65);
}

}  // namespace
}  // namespace vv
