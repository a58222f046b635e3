// The parts of a file's path that the viewer shows or derives names from.
// Paths are byte strings with "/" as the only separator.
#pragma once

#include <string>
#include <string_view>

namespace vv {

// The name after the last "/" ("/dss/m31.fit" gives "m31.fit"); the whole
// path when it has no "/".
std::string fileNamePart(const std::string& path);

// The extension (from the last "." that stands after the last "/" to the end)
// replaced by ext; a name without one gets ext appended: "/dss/m31.fits" with
// ".bmp" gives "/dss/m31.bmp", "/dss.old/m31" gives "/dss.old/m31.bmp".
std::string withExtension(const std::string& path, std::string_view ext);

}  // namespace vv
