// Which files the viewer's commands read and write, decided from names alone
// or from what the file system says of them. File names are bytes here, as
// the system takes them.
#pragma once

#include <string>

namespace vv {

// The file a request shows (and the commands then work on): the result-file
// text as it stands, in the start folder when it has no '/'.
// startDirectory ends with '/'.
std::string shownFitsFile(const std::string& resultFileText, const std::string& startDirectory);

// "Save as BMP" writes PNG for a name ending in ".png" (any case), BMP for
// every other name; the BMP batch writes BMP always.
bool writesPng(const std::string& picturePath);

// True when both names are the same file: the same text, or two spellings of
// one existing file ("./m31.fit" and "m31.fit", a link and its target), as
// their canonical paths say. Converting a file onto itself would replace its
// samples by the 8-bit copy.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace vv
