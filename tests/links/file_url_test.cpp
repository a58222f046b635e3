#include "links/file_url.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

TEST(FileUrl, LocalPaths) {
  struct Case {
    const char* url;
    const char* path;  // nullptr: refused with error
    const char* error;
  } cases[] = {
      {"file:///tmp/a.fits", "/tmp/a.fits", ""},
      {"file://localhost/tmp/a.fits", "/tmp/a.fits", ""},
      {"FILE://LocalHost/tmp/a.fits", "/tmp/a.fits", ""},
      {"file:/tmp/a.fits", "/tmp/a.fits", ""},
      {"file:///tmp/field%20one%2Bm31.fits", "/tmp/field one+m31.fits", ""},
      {"file://localhost/tmp/%C3%A9t%C3%A9.fits", "/tmp/\xc3\xa9t\xc3\xa9.fits", ""},
      {"file:///tmp/a.fits?x=1#f", "/tmp/a.fits", ""},
      {"file://example.org/tmp/a.fits", nullptr, "file URL host example.org is not this computer"},
      {"file://127.0.0.1/tmp/a.fits", nullptr, "file URL host 127.0.0.1 is not this computer"},
      {"file://localhost", nullptr, "file URL file://localhost has no absolute path"},
      {"file:tmp/a.fits", nullptr, "file URL file:tmp/a.fits has no absolute path"},
      {"file:///tmp/a%2", nullptr, "file URL file:///tmp/a%2 has a malformed percent escape"},
      {"file:///tmp/a%zz", nullptr, "file URL file:///tmp/a%zz has a malformed percent escape"},
      {"file:///tmp/a%00.fits", nullptr, "file URL file:///tmp/a%00.fits holds an escaped NUL"},
      {"http://localhost/a.fits", nullptr, "http://localhost/a.fits is not a file URL"},
  };
  for (const Case& c : cases) {
    std::string path = "unset", error;
    const bool ok = localPathOfFileUrl(c.url, &path, &error);
    EXPECT_EQ(ok, c.path != nullptr) << c.url;
    if (c.path)
      EXPECT_EQ(path, c.path) << c.url;
    else
      EXPECT_EQ(error, c.error) << c.url;
  }
}

}  // namespace
}  // namespace vv
