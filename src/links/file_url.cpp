#include "links/file_url.h"

#include <algorithm>
#include <cctype>

#include "base/ascii_text.h"
namespace vv {

namespace {

int hexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

}  // namespace

bool isFileUrl(const std::string& url) { return lowerAscii(url.substr(0, 5)) == "file:"; }

bool localPathOfFileUrl(const std::string& url, std::string* path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!isFileUrl(url)) return fail(url + " is not a file URL");
  std::string rest = url.substr(5);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.rfind("//", 0) == 0) {
    const std::size_t slash = rest.find('/', 2);
    const std::string host = rest.substr(2, slash == std::string::npos ? slash : slash - 2);
    if (!host.empty() && lowerAscii(host) != "localhost")
      return fail("file URL host " + host + " is not this computer");
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') return fail("file URL " + url + " has no absolute path");
  std::string decoded;
  decoded.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      decoded += rest[i];
      continue;
    }
    const int high = i + 2 < rest.size() ? hexDigit(rest[i + 1]) : -1;
    const int low = high >= 0 ? hexDigit(rest[i + 2]) : -1;
    if (low < 0) return fail("file URL " + url + " has a malformed percent escape");
    if (high == 0 && low == 0) return fail("file URL " + url + " holds an escaped NUL");
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  *path = decoded;
  return true;
}

}  // namespace vv
