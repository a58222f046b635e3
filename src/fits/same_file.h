// The rule every writer keeps: a target that is one of the files it reads is
// refused before anything is written.
#pragma once

#include <string>

namespace vv {

// True when both names are the same file: the same text, or two names of one
// existing file (the same device and inode), whatever the spelling
// ("./m31.fit" and "m31.fit"), a symbolic link to it or a hard link. Writing
// a file onto itself would replace what it reads by what it writes.
bool sameFile(const std::string& a, const std::string& b);

inline constexpr const char* kTargetIsSource = "The target is the FITS file itself !";

}  // namespace vv
