// Loading libgetdss.so: dlopen, the three entry points, dlclose at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fits/result.h"
#include "getdss/getdss.h"

namespace vv {

// The three fixed texts of every request: the program's name, and the words
// before and after a plate's name when the library asks for a missing one.
inline constexpr const char* kProgramName = "VESKAVUE";
inline constexpr const char* kCdPromptStart = "Put RealSkyr CD nr.";
inline constexpr const char* kCdPromptEnd = "in the drive";

// Bytes received and the announced total (-1 when unknown); false cancels.
using SurveyProgress = std::function<bool(std::int64_t received, std::int64_t total)>;
// Tiles of a tiled survey in hand of the total the field needs; false cancels.
using TileProgress = std::function<bool(int done, int total)>;

// What an online call gives back: the GetdssResult, its words, the URL asked
// for, and what happened and where (GetdssSurveyReport.text; the words again
// from a library without reported calls).
struct OnlineResult {
  OnlineResult(int status = GETDSS_OK, std::string message = {}, std::string url = {},
               std::string detail = {})
      : status(status),
        message(std::move(message)),
        url(std::move(url)),
        detail(std::move(detail)) {}
  int status;
  std::string message;
  std::string url;
  std::string detail;
};

// A failed online call for a terminal: "Error: N: words", then on a line of
// its own what happened and where when that says more than the words.
std::string onlineErrorText(const OnlineResult& result);

class ExtractionLibrary {
 public:
  // The message of every loading failure: this text, then dlerror's.
  static constexpr const char* kNotLoaded = "libgetdss.so not loaded ! Error: ";

  // Loads the library file at path (RTLD_NOW) and resolves ImageExtract,
  // GetPlateList and ImageExtractFromPlate. With an empty path, the first
  // candidateLibraryPath(executableDir(), i) that exists (i from 0 to
  // kLibraryCandidates - 1), else "libgetdss.so" on the normal search path.
  // On success library holds it; on failure library is empty and the result
  // carries ELIBACC (the file cannot be loaded) or ELIBBAD (an entry point is
  // missing) and kNotLoaded followed by dlerror's text (which names the file
  // and the cause).
  static Result open(const std::string& path, std::unique_ptr<ExtractionLibrary>& library);

  ~ExtractionLibrary();
  ExtractionLibrary(const ExtractionLibrary&) = delete;
  ExtractionLibrary& operator=(const ExtractionLibrary&) = delete;

  int imageExtract(const ImageRequest& request) const { return imageExtract_(&request); }
  int plateList(const ImageRequest& request, GetdssPlate* plates, int capacity, int* count) const;
  int imageExtractFromPlate(const ImageRequest& request, const std::string& plate) const {
    return imageExtractFromPlate_(&request, plate.c_str());
  }
  // The online entry points (GetSurveyList, ImageExtractFromSurvey,
  // ResolveObjectName); a library without them answers GETDSS_INTERNAL and
  // kNoSurveys.
  static constexpr const char* kNoSurveys = "this libgetdss.so has no online surveys";
  bool hasSurveys() const { return surveyList_ != nullptr; }
  // All services; message the library's word on a bad surveys.conf.
  int surveyList(std::vector<GetdssSurvey>& surveys, std::string& message) const;
  // progress runs on the calling thread (may be empty).
  // tiles (may be empty) counts the tiles of a tiled survey, with a library
  // that has the reported calls.
  OnlineResult imageExtractFromSurvey(const ImageRequest& request, const std::string& survey,
                                      const SurveyProgress& progress, bool urlOnly = false,
                                      const TileProgress& tiles = {}) const;
  OnlineResult resolveObjectName(const std::string& name, double& raDeg, double& decDeg,
                                 const SurveyProgress& progress) const;
  // The cone searches (GetConeServiceList, ConeSearch); a library without
  // them answers GETDSS_INTERNAL and kNoConeSearch.
  static constexpr const char* kNoConeSearch = "this libgetdss.so has no cone search";
  bool hasConeSearch() const { return coneSearch_ != nullptr; }
  int coneServices(std::vector<GetdssSurvey>& services, std::string& message) const;
  // The VOTable of the sources within radiusDeg of raDeg, decDeg [deg] into resultFile.
  OnlineResult coneSearch(const std::string& service, double raDeg, double decDeg, double radiusDeg,
                          const std::string& resultFile, const SurveyProgress& progress) const;

  // The file that was loaded, as handed to dlopen.
  const std::string& path() const { return path_; }

 private:
  ExtractionLibrary() = default;
  void* handle_ = nullptr;
  std::string path_;
  int32_t (*imageExtract_)(const ImageRequest*) = nullptr;
  int32_t (*plateList_)(const ImageRequest*, GetdssPlate*, int32_t, int32_t*) = nullptr;
  int32_t (*imageExtractFromPlate_)(const ImageRequest*, const char*) = nullptr;
  int32_t (*surveyList_)(GetdssSurvey*, int32_t, int32_t*, char*, int32_t) = nullptr;
  int32_t (*imageExtractFromSurvey_)(const ImageRequest*, const char*,
                                     const GetdssSurveyCall*) = nullptr;
  int32_t (*resolveObjectName_)(const char*, double*, double*, const GetdssSurveyCall*) = nullptr;
  // The reported calls of a 1.2 library, or null.
  int32_t (*imageExtractFromSurveyReported_)(const ImageRequest*, const char*,
                                             const GetdssSurveyCall*,
                                             const GetdssSurveyReport*) = nullptr;
  int32_t (*resolveObjectNameReported_)(const char*, double*, double*, const GetdssSurveyCall*,
                                        const GetdssSurveyReport*) = nullptr;
  int32_t (*coneServiceList_)(GetdssSurvey*, int32_t, int32_t*, char*, int32_t) = nullptr;
  int32_t (*coneSearch_)(const char*, double, double, double, const char*, const GetdssSurveyCall*,
                         const GetdssSurveyReport*) = nullptr;
  // GetSurveyList or GetConeServiceList into list.
  int serviceList(int32_t (*call)(GetdssSurvey*, int32_t, int32_t*, char*, int32_t),
                  const char* missing, std::vector<GetdssSurvey>& list, std::string& message) const;
};

// The folder of the running executable (from /proc/self/exe), no '/' at the
// end; empty when it cannot be read.
std::string executableDir();

// Where the library is looked for first, in order: beside the executable,
// then the project's library folder ../lib/veskavue (the build tree and the
// install share this layout).
std::string candidateLibraryPath(const std::string& exeDir, int which);
inline constexpr int kLibraryCandidates = 2;

// The demo survey's folder, ../share/veskavue/survey from exeDir, ending with
// '/'; empty when it does not exist.
std::string demoSurveyDir(const std::string& exeDir = executableDir());

}  // namespace vv
