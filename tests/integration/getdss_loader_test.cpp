// Loading libgetdss.so through the viewer's loader, from the path CMake
// passes in and from the places the viewer looks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "extract/extraction_library.h"
#include "extract/request_angles.h"

namespace {

namespace fs = std::filesystem;

TEST(ExtractionLibrary, LoadsTheBuiltLibraryAndCallsIt) {
  std::unique_ptr<vv::ExtractionLibrary> lib;
  const vv::Result opened = vv::ExtractionLibrary::open(GETDSS_LIBRARY_PATH, lib);
  ASSERT_TRUE(opened) << opened.message;
  ASSERT_TRUE(lib);
  EXPECT_EQ(lib->path(), GETDSS_LIBRARY_PATH);
  ImageRequest r{};
  r.supplementDir = "";
  r.dataDir = "/nonexistent/";
  r.resultFile = "x.fits";
  r.subsample = 1;
  r.width = r.height = 5;
  EXPECT_EQ(lib->imageExtract(r), GETDSS_DATA_LOCATION);
  EXPECT_EQ(lib->imageExtractFromPlate(r, "p.fits"), GETDSS_DATA_LOCATION);
  int count = -1;
  EXPECT_EQ(lib->plateList(r, nullptr, 0, &count), GETDSS_DATA_LOCATION);
  EXPECT_EQ(count, 0);
  r.width = 0;
  EXPECT_EQ(lib->imageExtract(r), GETDSS_BAD_REQUEST);
}

TEST(ExtractionLibrary, FailureMessageIsThePrefixAndDlerrorsText) {
  const fs::path dir = fs::temp_directory_path() / "getdss-loader-test";
  fs::create_directories(dir);
  std::ofstream(dir / "libgetdss.so") << std::string(100, 'x');  // no ELF header
  const struct {
    const char* name;
    std::string path, message;
  } cases[] = {
      {"missing file", "/nonexistent/libgetdss.so",
       "libgetdss.so not loaded ! Error: /nonexistent/libgetdss.so: cannot open shared object "
       "file: No such file or directory"},
      {"not a library", (dir / "libgetdss.so").string(),
       "libgetdss.so not loaded ! Error: " + (dir / "libgetdss.so").string() +
           ": invalid ELF header"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<vv::ExtractionLibrary> lib;
    const vv::Result opened = vv::ExtractionLibrary::open(c.path, lib);
    EXPECT_EQ(opened.code, ELIBACC) << c.name;
    EXPECT_EQ(opened.message, c.message) << c.name;
    EXPECT_FALSE(lib) << c.name;
  }
  fs::remove_all(dir);
  // A library without the entry points: dlsym's text, which names the file.
  std::unique_ptr<vv::ExtractionLibrary> lib;
  const vv::Result opened = vv::ExtractionLibrary::open("libm.so.6", lib);
  EXPECT_EQ(opened.code, ELIBBAD);
  EXPECT_FALSE(lib);
  EXPECT_TRUE(opened.message.starts_with("libgetdss.so not loaded ! Error: /")) << opened.message;
  EXPECT_TRUE(opened.message.ends_with("libm.so.6: undefined symbol: ImageExtract"))
      << opened.message;
}

TEST(ExtractionLibrary, LooksBesideTheExecutableThenInTheLibraryFolder) {
  EXPECT_EQ(vv::executableDir(), TEST_BINARY_DIR);
  EXPECT_EQ(vv::candidateLibraryPath("/opt/vv/bin", 0), "/opt/vv/bin/libgetdss.so");
  EXPECT_EQ(vv::candidateLibraryPath("/opt/vv/bin", 1), "/opt/vv/bin/../lib/veskavue/libgetdss.so");
  EXPECT_EQ(vv::candidateLibraryPath("", 0), "");
  // The build tree has the installed layout: bin/ and lib/veskavue/ side by side.
  const fs::path built = GETDSS_LIBRARY_PATH;
  const fs::path bin = built.parent_path().parent_path().parent_path() / "bin";
  EXPECT_TRUE(fs::equivalent(vv::candidateLibraryPath(bin.string(), 1), built));
  EXPECT_EQ(vv::demoSurveyDir(bin.string()), bin.string() + "/../share/veskavue/survey/");
  EXPECT_EQ(vv::demoSurveyDir("/nonexistent/bin"), "");
}

TEST(RequestAngles, AreFormedInExtendedPrecision) {
  // 2h 32m and +89 16', the main window's default position.
  const double hours = 2 + 32.0 / 60, degrees = 89 + 16.0 / 60;
  EXPECT_EQ(vv::raHoursToRadians(hours),
            static_cast<double>(hours * 3.14159265358979323846264338327950288L / 12));
  EXPECT_EQ(vv::decDegreesToRadians(degrees),
            static_cast<double>(degrees * 3.14159265358979323846264338327950288L / 180));
  EXPECT_EQ(vv::decDegreesToRadians(-degrees), -vv::decDegreesToRadians(degrees));
}

}  // namespace
