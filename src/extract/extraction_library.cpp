#include "extract/extraction_library.h"

#include <cerrno>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace vv {
namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string lastDlError() {
  const char* e = dlerror();
  return e ? e : "unknown error";
}

}  // namespace

std::string executableDir() {
  std::array<char, 4096> buf{};
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  std::string path(buf.data(), static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string candidateLibraryPath(const std::string& exeDir, int which) {
  if (exeDir.empty()) return {};
  return which == 0 ? exeDir + "/libgetdss.so" : exeDir + "/../lib/veskavue/libgetdss.so";
}

std::string demoSurveyDir(const std::string& exeDir) {
  if (exeDir.empty()) return {};
  const std::string dir = exeDir + "/../share/veskavue/survey";
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return dir + "/";
}

Result ExtractionLibrary::open(const std::string& path,
                               std::unique_ptr<ExtractionLibrary>& library) {
  library.reset();
  std::string file = path;
  if (file.empty()) {
    const std::string exeDir = executableDir();
    for (int i = 0; i < kLibraryCandidates && file.empty(); ++i) {
      const std::string candidate = candidateLibraryPath(exeDir, i);
      if (!candidate.empty() && exists(candidate)) file = candidate;
    }
    if (file.empty()) file = "libgetdss.so";
  }
  dlerror();
  // Kept mapped after dlclose: the libraries it brings (libcurl, TLS, their
  // thread-local storage and exit handlers) must not be unmapped under a
  // running process.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) return Result::failed(ELIBACC, kNotLoaded + lastDlError());
  std::unique_ptr<ExtractionLibrary> lib(new ExtractionLibrary);
  lib->handle_ = handle;
  lib->path_ = file;
  // The entry points are C functions; dlsym gives them as object pointers.
  auto resolve = [&](const char* name, auto& fn) {
    dlerror();
    void* p = dlsym(handle, name);
    if (!p) return false;
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(p);
    return true;
  };
  if (!resolve("ImageExtract", lib->imageExtract_) || !resolve("GetPlateList", lib->plateList_) ||
      !resolve("ImageExtractFromPlate", lib->imageExtractFromPlate_))
    return Result::failed(ELIBBAD, kNotLoaded + lastDlError());
  // The online entry points are optional: a library without them still cuts locally.
  if (!resolve("GetSurveyList", lib->surveyList_) ||
      !resolve("ImageExtractFromSurvey", lib->imageExtractFromSurvey_) ||
      !resolve("ResolveObjectName", lib->resolveObjectName_)) {
    lib->surveyList_ = nullptr;
    lib->imageExtractFromSurvey_ = nullptr;
    lib->resolveObjectName_ = nullptr;
  }
  if (!resolve("ImageExtractFromSurveyReported", lib->imageExtractFromSurveyReported_) ||
      !resolve("ResolveObjectNameReported", lib->resolveObjectNameReported_)) {
    lib->imageExtractFromSurveyReported_ = nullptr;
    lib->resolveObjectNameReported_ = nullptr;
  }
  if (!resolve("GetConeServiceList", lib->coneServiceList_) ||
      !resolve("ConeSearch", lib->coneSearch_)) {
    lib->coneServiceList_ = nullptr;
    lib->coneSearch_ = nullptr;
  }
  library = std::move(lib);
  return Result::done();
}

std::string onlineErrorText(const OnlineResult& r) {
  std::string text = "Error: " + std::to_string(r.status) + ": " + r.message;
  if (!r.detail.empty() && r.detail != r.message) text += "\n" + r.detail;
  return text;
}

ExtractionLibrary::~ExtractionLibrary() {
  if (handle_) dlclose(handle_);
}

int ExtractionLibrary::plateList(const ImageRequest& request, GetdssPlate* plates, int capacity,
                                 int* count) const {
  int32_t n = 0;
  const int32_t status = plateList_(&request, plates, capacity, &n);
  *count = n;
  return status;
}

int ExtractionLibrary::surveyList(std::vector<GetdssSurvey>& surveys, std::string& message) const {
  return serviceList(surveyList_, kNoSurveys, surveys, message);
}

int ExtractionLibrary::coneServices(std::vector<GetdssSurvey>& services,
                                    std::string& message) const {
  return serviceList(coneServiceList_, kNoConeSearch, services, message);
}

int ExtractionLibrary::serviceList(int32_t (*call)(GetdssSurvey*, int32_t, int32_t*, char*,
                                                   int32_t),
                                   const char* missing, std::vector<GetdssSurvey>& list,
                                   std::string& message) const {
  list.clear();
  message.clear();
  if (!call) {
    message = missing;
    return GETDSS_INTERNAL;
  }
  std::array<char, 1024> text{};
  int32_t count = 0;
  int32_t status = call(nullptr, 0, &count, nullptr, 0);
  if (status != GETDSS_OK && status != GETDSS_SURVEY_CONFIG) return status;
  list.resize(static_cast<std::size_t>(count));
  status = call(list.data(), count, &count, text.data(), static_cast<int32_t>(text.size()));
  list.resize(std::min(list.size(), static_cast<std::size_t>(count)));
  message = text.data();
  return status;
}

namespace {

// The C call record over a std::function progress and two text buffers.
struct OnlineCall {
  OnlineCall(const SurveyProgress& progress, bool urlOnly, const TileProgress& tiles = {})
      : progress_(progress), tiles_(tiles) {
    call.progress = progress_ ? &OnlineCall::forward : nullptr;
    call.context = this;
    call.message = message.data();
    call.messageSize = static_cast<int32_t>(message.size());
    call.url = url.data();
    call.urlSize = static_cast<int32_t>(url.size());
    call.urlOnly = urlOnly ? 1 : 0;
    report.text = detail.data();
    report.textSize = static_cast<int32_t>(detail.size());
    report.tiles = tiles_ ? &OnlineCall::forwardTiles : nullptr;
  }
  static int32_t forward(void* context, int64_t received, int64_t total) {
    return static_cast<OnlineCall*>(context)->progress_(received, total) ? 0 : 1;
  }
  static int32_t forwardTiles(void* context, int32_t done, int32_t total) {
    return static_cast<OnlineCall*>(context)->tiles_(done, total) ? 0 : 1;
  }
  const SurveyProgress& progress_;
  TileProgress tiles_;
  std::array<char, 1024> message{};
  std::array<char, GETDSS_SURVEY_URL_SIZE * 4> url{};
  std::array<char, 4096> detail{};
  GetdssSurveyCall call{};
  GetdssSurveyReport report{};

  OnlineResult result(int status) const {
    OnlineResult r{status, message.data(), url.data(), detail.data()};
    if (r.detail.empty()) r.detail = r.message;
    return r;
  }
};

}  // namespace

OnlineResult ExtractionLibrary::imageExtractFromSurvey(const ImageRequest& request,
                                                       const std::string& survey,
                                                       const SurveyProgress& progress, bool urlOnly,
                                                       const TileProgress& tiles) const {
  if (!imageExtractFromSurvey_) return {GETDSS_INTERNAL, kNoSurveys, "", kNoSurveys};
  OnlineCall c(progress, urlOnly, tiles);
  const int status =
      imageExtractFromSurveyReported_
          ? imageExtractFromSurveyReported_(&request, survey.c_str(), &c.call, &c.report)
          : imageExtractFromSurvey_(&request, survey.c_str(), &c.call);
  return c.result(status);
}

OnlineResult ExtractionLibrary::resolveObjectName(const std::string& name, double& raDeg,
                                                  double& decDeg,
                                                  const SurveyProgress& progress) const {
  if (!resolveObjectName_) return {GETDSS_INTERNAL, kNoSurveys, "", kNoSurveys};
  OnlineCall c(progress, false);
  const int status =
      resolveObjectNameReported_
          ? resolveObjectNameReported_(name.c_str(), &raDeg, &decDeg, &c.call, &c.report)
          : resolveObjectName_(name.c_str(), &raDeg, &decDeg, &c.call);
  return c.result(status);
}

OnlineResult ExtractionLibrary::coneSearch(const std::string& service, double raDeg, double decDeg,
                                           double radiusDeg, const std::string& resultFile,
                                           const SurveyProgress& progress) const {
  if (!coneSearch_) return {GETDSS_INTERNAL, kNoConeSearch, "", kNoConeSearch};
  OnlineCall c(progress, false);
  const int status = coneSearch_(service.c_str(), raDeg, decDeg, radiusDeg, resultFile.c_str(),
                                 &c.call, &c.report);
  return c.result(status);
}

}  // namespace vv
