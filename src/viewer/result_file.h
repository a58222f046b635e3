// Which files the viewer's commands read and write, decided from names alone
// or from what the file system says of them. File names are bytes here, as
// the system takes them.
#pragma once

#include <string>

#include "fits/same_file.h"

namespace vv {

// The file a request shows (and the commands then work on): the result-file
// text as it stands, in the start folder when it has no '/'.
// startDirectory ends with '/'.
std::string shownFitsFile(const std::string& resultFileText, const std::string& startDirectory);

// "Save as BMP" writes PNG for a name ending in ".png" (any case), BMP for
// every other name; the BMP batch writes BMP always.
bool writesPng(const std::string& picturePath);

// sameFile: fits/same_file.h.

}  // namespace vv
