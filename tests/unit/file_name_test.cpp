#include "fits/file_name.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

TEST(FileName, ChartNameReplacesTheExtension) {
  struct Case {
    const char* path;
    const char* chart;
  };
  const Case cases[] = {
      {"/dss/m31.fit", "/dss/m31.pdf"},
      {"/dss/m31.fits", "/dss/m31.pdf"},
      {"/dss.old/m31", "/dss.old/m31.pdf"},
      {"m31.fits.fz", "m31.fits.pdf"},
      {"", ".pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chartNameOf(c.path), c.chart) << c.path;
    EXPECT_EQ(bmpNameOf(c.path),
              std::string(c.chart).replace(std::string(c.chart).size() - 4, 4, ".bmp"))
        << c.path;
  }
}

}  // namespace
}  // namespace vv
