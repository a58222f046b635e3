// The exit status of a batch run (veskavue RA DEC FILENAME ...), which scripts
// read.
#pragma once

#include <optional>

namespace vv {

// lastExtractResult: the library's answer to the request, nullopt when it was
// never asked. eightBitCopied: the 8-bit copy was made, or none was asked for.
// 0 when the field was written and the copy made; the library's error number
// when the field was not written (1 when it is outside 1..255, or when the
// library was not asked); 1 when only the copy failed.
int batchExitStatus(std::optional<int> lastExtractResult, bool eightBitCopied);

// A text that is no angle or number stopped the request (its error box was
// shown); a viewer without a display ends with this status (sysexits'
// EX_DATAERR, apart from the library's error numbers).
inline constexpr int kBatchStoppedStatus = 65;

}  // namespace vv
