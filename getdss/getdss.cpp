// The C entry points: validation and a catch-all around the C++ inside; the
// cuts run in the helper program.
#include "getdss.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "cone_search.h"
#include "cut_process.h"
#include "field_cut.h"
#include "survey_extract.h"
#include "survey_services.h"

namespace {

// The helper program beside the library file, found when the library is
// loaded (a relative file name then still means what it meant to dlopen).
std::string& cutHelper() {
  static std::string path;
  return path;
}

__attribute__((constructor)) void findCutHelper() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&findCutHelper), &info) == 0 || !info.dli_fname) return;
  char* real = realpath(info.dli_fname, nullptr);
  if (!real) return;
  std::string path = real;
  free(real);
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) cutHelper() = path.substr(0, slash + 1) + getdss::kCutHelperName;
}

int cutInHelper(const ImageRequest& r, const char* plateName) {
  if (cutHelper().empty()) return GETDSS_INTERNAL;
  return getdss::runCutProcess(cutHelper(), getdss::cutArguments(r, plateName), r.resultFile,
                               getdss::kCutTimeLimitMs);
}

void copyText(char* dst, std::size_t size, const std::string& s) {
  const std::size_t n = std::min(size - 1, s.size());
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

template <class F>
int32_t guarded(F&& f) {
  try {
    return f();
  } catch (...) {
    return GETDSS_INTERNAL;
  }
}

// Copies s into a caller's buffer of size bytes (may be null or 0).
void giveText(char* dst, int32_t size, const std::string& s) {
  if (dst && size > 0) copyText(dst, static_cast<std::size_t>(size), s);
}

const GetdssSurveyCall kNoCall{};
const GetdssSurveyReport kNoReport{};

// An online call's words into the caller's buffers.
void giveWords(const GetdssSurveyCall& c, const GetdssSurveyReport& report, int32_t status,
               getdss::OnlineWords& words) {
  if (words.message.empty() && status == GETDSS_BAD_REQUEST) words.message = "bad request";
  if (words.message.empty() && status == GETDSS_INTERNAL) words.message = "internal failure";
  if (words.detail.empty() && status != GETDSS_OK) words.detail = words.message;
  giveText(c.message, c.messageSize, words.message);
  giveText(c.url, c.urlSize, words.url);
  giveText(report.text, report.textSize, status == GETDSS_OK ? std::string() : words.detail);
}

// GetSurveyList and GetConeServiceList: the services of surveys.conf's
// list (the built-in ones with what the file adds).
int32_t listServices(std::vector<getdss::SurveyService> getdss::SurveyConfig::*list,
                     GetdssSurvey* out, int32_t capacity, int32_t* count, char* message,
                     int32_t messageSize) {
  return guarded([&] {
    if (!count || capacity < 0 || (capacity > 0 && !out))
      return static_cast<int>(GETDSS_BAD_REQUEST);
    std::string error;
    const getdss::SurveyConfig config = getdss::loadSurveyConfig(error);
    giveText(message, messageSize, error);
    const std::vector<getdss::SurveyService>& services = config.*list;
    const std::size_t n = std::min(services.size(), static_cast<std::size_t>(capacity));
    for (std::size_t i = 0; i < n; ++i) {
      const getdss::SurveyService& s = services[i];
      copyText(out[i].name, sizeof out[i].name, s.name);
      copyText(out[i].title, sizeof out[i].title, s.title);
      copyText(out[i].urlTemplate, sizeof out[i].urlTemplate, s.urlTemplate);
      out[i].timeout = s.timeoutSeconds;
    }
    *count = static_cast<int32_t>(services.size());
    return static_cast<int>(error.empty() ? GETDSS_OK : GETDSS_SURVEY_CONFIG);
  });
}

// An online call's frame: the texts emptied, body run guarded with the
// call's and report's records, its words handed back.
template <typename F>
int32_t reportedCall(const GetdssSurveyCall* call, const GetdssSurveyReport* report, F&& body) {
  const GetdssSurveyCall& c = call ? *call : kNoCall;
  const GetdssSurveyReport& rep = report ? *report : kNoReport;
  giveText(c.message, c.messageSize, "");
  giveText(c.url, c.urlSize, "");
  giveText(rep.text, rep.textSize, "");
  getdss::OnlineWords words;
  const int32_t status = guarded([&] { return body(c, rep, words); });
  giveWords(c, rep, status, words);
  return status;
}

}  // namespace

extern "C" {

GETDSS_API int32_t GetdssVersion(void) { return GETDSS_VERSION; }

GETDSS_API int32_t ImageExtract(const ImageRequest* request) {
  return guarded([&] {
    const int status = getdss::validateRequest(request, true);
    return status != GETDSS_OK ? status : cutInHelper(*request, nullptr);
  });
}

GETDSS_API int32_t ImageExtractFromPlate(const ImageRequest* request, const char* plateName) {
  return guarded([&] {
    if (!plateName || !plateName[0]) return static_cast<int>(GETDSS_BAD_REQUEST);
    const int status = getdss::validateRequest(request, true);
    return status != GETDSS_OK ? status : cutInHelper(*request, plateName);
  });
}

GETDSS_API int32_t GetPlateList(const ImageRequest* request, GetdssPlate* plates, int32_t capacity,
                                int32_t* count) {
  return guarded([&] {
    if (!count || capacity < 0 || (capacity > 0 && !plates))
      return static_cast<int>(GETDSS_BAD_REQUEST);
    *count = 0;
    int status = getdss::validateRequest(request, false);
    if (status != GETDSS_OK) return status;
    std::vector<getdss::PlateEntry> index;
    std::vector<getdss::PlateHit> hits;
    status = getdss::listPlates(*request, index, hits);
    if (status != GETDSS_OK) return status;
    const std::size_t n = std::min(hits.size(), static_cast<std::size_t>(capacity));
    for (std::size_t i = 0; i < n; ++i) {
      GetdssPlate& out = plates[i];
      const getdss::PlateHit& h = hits[i];
      copyText(out.name, sizeof out.name, h.plate->name);
      copyText(out.plateId, sizeof out.plateId, h.plate->plateId);
      copyText(out.label, sizeof out.label, h.plate->label);
      out.distance = h.distance;
      out.x = h.target.x;
      out.y = h.target.y;
      out.naxis1 = h.plate->naxis1;
      out.naxis2 = h.plate->naxis2;
    }
    *count = static_cast<int32_t>(std::min<std::size_t>(hits.size(), INT32_MAX));
    return static_cast<int>(GETDSS_OK);
  });
}

GETDSS_API int32_t GetSurveyList(GetdssSurvey* surveys, int32_t capacity, int32_t* count,
                                 char* message, int32_t messageSize) {
  return listServices(&getdss::SurveyConfig::services, surveys, capacity, count, message,
                      messageSize);
}

GETDSS_API int32_t ImageExtractFromSurveyReported(const ImageRequest* request, const char* survey,
                                                  const GetdssSurveyCall* call,
                                                  const GetdssSurveyReport* report) {
  return reportedCall(
      call, report,
      [&](const GetdssSurveyCall& c, const GetdssSurveyReport& rep, getdss::OnlineWords& words) {
        if (!request || !survey || !survey[0]) return static_cast<int>(GETDSS_BAD_REQUEST);
        // The local fields are not looked at; the rest is checked as for a local cut.
        ImageRequest checked = *request;
        checked.dataDir = checked.supplementDir = "";
        checked.source = 0;
        const int s = getdss::validateRequest(&checked, true);
        if (s != GETDSS_OK) return s;
        const getdss::AnswerCut cut = [](const ImageRequest& r, const std::string& path) {
          if (cutHelper().empty()) return static_cast<int>(GETDSS_INTERNAL);
          return getdss::runCutProcess(cutHelper(), getdss::cutArguments(r, nullptr, path.c_str()),
                                       r.resultFile, getdss::kCutTimeLimitMs);
        };
        return getdss::extractFromSurvey(*request, survey, c, rep, cut, words);
      });
}

GETDSS_API int32_t ImageExtractFromSurvey(const ImageRequest* request, const char* survey,
                                          const GetdssSurveyCall* call) {
  return ImageExtractFromSurveyReported(request, survey, call, nullptr);
}

GETDSS_API int32_t ResolveObjectNameReported(const char* name, double* raDeg, double* decDeg,
                                             const GetdssSurveyCall* call,
                                             const GetdssSurveyReport* report) {
  return reportedCall(
      call, report,
      [&](const GetdssSurveyCall& c, const GetdssSurveyReport&, getdss::OnlineWords& words) {
        if (!name || !name[0] || !raDeg || !decDeg) return static_cast<int>(GETDSS_BAD_REQUEST);
        return getdss::resolveObjectName(name, *raDeg, *decDeg, c, words);
      });
}

GETDSS_API int32_t ResolveObjectName(const char* name, double* raDeg, double* decDeg,
                                     const GetdssSurveyCall* call) {
  return ResolveObjectNameReported(name, raDeg, decDeg, call, nullptr);
}

GETDSS_API int32_t GetConeServiceList(GetdssSurvey* services, int32_t capacity, int32_t* count,
                                      char* message, int32_t messageSize) {
  return listServices(&getdss::SurveyConfig::cones, services, capacity, count, message,
                      messageSize);
}

GETDSS_API int32_t ConeSearch(const char* service, double raDeg, double decDeg, double radiusDeg,
                              const char* resultFile, const GetdssSurveyCall* call,
                              const GetdssSurveyReport* report) {
  return reportedCall(
      call, report,
      [&](const GetdssSurveyCall& c, const GetdssSurveyReport&, getdss::OnlineWords& words) {
        if (!service || !service[0] || !resultFile || !resultFile[0] || !std::isfinite(raDeg) ||
            !(decDeg >= -90 && decDeg <= 90) || !(radiusDeg > 0 && radiusDeg <= 10))
          return static_cast<int>(GETDSS_BAD_REQUEST);
        return getdss::coneSearch(service, raDeg, decDeg, radiusDeg, resultFile, c, words);
      });
}

}  // extern "C"
