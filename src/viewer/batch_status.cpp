#include "viewer/batch_status.h"

namespace vv {

int batchExitStatus(std::optional<int> lastExtractResult, bool eightBitCopied) {
  const int result = lastExtractResult.value_or(1);
  if (result != 0) return result >= 1 && result <= 255 ? result : 1;
  return eightBitCopied ? 0 : 1;
}

}  // namespace vv
