// Local paths of file URLs as RFC 8089 writes them: "file:///p",
// "file://localhost/p" (the host in any case) and the short "file:/p", with
// percent escapes decoded. A query or fragment ends the path. A URL naming
// another host, a relative or empty path, a malformed escape or an escaped
// NUL gives no path and a reason. No Qt.
#pragma once

#include <string>

namespace vv {

// True with *path set for a file URL of this machine; false with *error set
// ("file URL host example.org is not this computer") otherwise.
bool localPathOfFileUrl(const std::string& url, std::string* path, std::string* error);

// Whether url has the file scheme (any case), whatever else it holds.
bool isFileUrl(const std::string& url);

}  // namespace vv
