// The parts of a file's path that the viewer shows, and the names the File
// menu and veskavue-cli make from a FITS file's name. Paths are byte strings
// with "/" as the only separator.
#pragma once

#include <string>

namespace vv {

// The name after the last "/" ("/dss/m31.fit" gives "m31.fit"); the whole
// path when it has no "/".
std::string fileNamePart(const std::string& path);

// The extension (from the last "." that stands after the last "/" to the end)
// replaced by ".bmp"; a name without one gets ".bmp" appended:
// /dss/m31.fit and /dss/m31.fits give /dss/m31.bmp, /dss.old/m31 gives
// /dss.old/m31.bmp.
std::string bmpNameOf(const std::string& path);

// The finder chart's name: the extension replaced by ".pdf" as bmpNameOf
// replaces it by ".bmp" (/dss/m31.fit gives /dss/m31.pdf).
std::string chartNameOf(const std::string& path);

// The 8-bit copy's name: "8" appended to the whole name (/dss/m31.fit gives
// /dss/m31.fit8).
std::string eightBitNameOf(const std::string& path);

}  // namespace vv
