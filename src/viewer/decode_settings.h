// The decoding limit from veskavue.conf: section [decode], memory_limit_mb.
#pragma once

#include <string>

namespace vv {

// Sets the decoding limit (fits/plain_image.h) from memory_limit_mb of
// section [decode] of the file at configPath, a whole number of MB from 1 to
// 1048576 (the limit is still at most a quarter of the machine's memory).
// A missing file, section or key, or another value, keeps the default of
// 2 GB; returns the reason for a value that is not used, else "".
std::string applyDecodeSettings(const std::string& configPath);

}  // namespace vv
