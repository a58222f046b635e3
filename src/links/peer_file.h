// Paths that come from peers (a lockfile, an image.load.fits URL) are opened
// only when they name a regular file: the check opens without blocking
// (O_NONBLOCK, so a FIFO with no writer cannot hang the caller) and looks at
// what was opened, never at the name alone. No Qt.
#pragma once

#include <cstddef>
#include <string>

namespace vv {

// True when path is a regular file that can be opened for reading; false
// with *error set: "no file P", "P is not a regular file" or
// "cannot open P: <reason>".
bool isReadableRegularFile(const std::string& path, std::string* error);

// Reads at most maxBytes of the regular file at path into *bytes; false with
// *error set as above, or "cannot read P: <reason>".
bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string* bytes,
                     std::string* error);

}  // namespace vv
