// The C entry points: validation and a catch-all around the C++ inside; the
// cuts run in the helper program.
#include "getdss.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "cut_process.h"
#include "field_cut.h"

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

GETDSS_API int32_t GetPlateList(const ImageRequest* request, GetdssPlate* plates,
                                int32_t capacity, int32_t* count) {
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

}  // extern "C"
