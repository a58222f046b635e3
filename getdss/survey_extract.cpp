#include "survey_extract.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <utility>

#include "fits_text.h"
#include "hips_cutout.h"
#include "survey_cache.h"
#include "survey_fetch.h"
#include "survey_services.h"
#include "user_files.h"

namespace getdss {
namespace {

// The answer in a temporary file of the system's temporary folder, for
// CFITSIO; removed at the end of the request.
class AnswerFile {
 public:
  AnswerFile() {
    std::string name = (std::filesystem::temp_directory_path() / "veskavue-answer-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) return;
    fd_ = fd;
    path_ = name;
  }
  ~AnswerFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  AnswerFile(const AnswerFile&) = delete;
  AnswerFile& operator=(const AnswerFile&) = delete;
  bool write(const std::string& bytes) {
    if (fd_ < 0) return false;
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return ::close(std::exchange(fd_, -1)) == 0;
  }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// Checks the answer fetched from url and cuts it into the result file.
int cutAnswer(const ImageRequest& r, const FetchAnswer& answer, const std::string& url,
              const AnswerCut& cut, std::string& message, std::string& detail) {
  int status = checkFitsAnswerFrom(answer, url, message, detail);
  if (status != GETDSS_OK) return status;
  AnswerFile file;
  if (!file.write(answer.body)) {
    message = detail = "the answer cannot be kept in the temporary folder";
    return GETDSS_INTERNAL;
  }
  status = cut(r, file.path());
  const std::string name = serviceName(url);
  if (status == GETDSS_NO_PLATE_SOLUTION) {
    message = "the service's FITS file has no DSS plate solution";
    detail = "the FITS file from " + name + " has no DSS plate solution";
  } else if (status == GETDSS_PLATE_UNREADABLE) {
    message = "the service sent no FITS file that can be read";
    detail = "the answer is not a FITS file that can be read (" +
             (answer.contentType.empty() ? std::string("no type") : answer.contentType) + " from " +
             name + ")";
    status = GETDSS_NOT_FITS;
  } else if (status == GETDSS_RESULT_NOT_WRITABLE) {
    message = detail = "the result file cannot be written";
  } else if (status != GETDSS_OK) {
    message = detail = "internal failure";
  }
  return status;
}

// An answer of a service that resamples itself: checked and written as the
// result as it is.
int takeImageAnswer(const ImageRequest& r, const FetchAnswer& answer, const std::string& url,
                    std::string& message, std::string& detail) {
  const int status = checkFitsAnswerFrom(answer, url, message, detail);
  if (status != GETDSS_OK) return status;
  if (!writeAtomically(r.resultFile, answer.body)) {
    message = detail = "the result file cannot be written";
    return GETDSS_RESULT_NOT_WRITABLE;
  }
  return GETDSS_OK;
}

int takeAnswer(const SurveyService& service, const ImageRequest& r, const FetchAnswer& answer,
               const std::string& url, const AnswerCut& cut, std::string& message,
               std::string& detail) {
  return service.imageAnswer ? takeImageAnswer(r, answer, url, message, detail)
                             : cutAnswer(r, answer, url, cut, message, detail);
}

// Each failed address's text in the order tried.
void addDetail(std::string& all, const std::string& one) { all += (all.empty() ? "" : "; ") + one; }

}  // namespace

bool triesNextAddress(int status, long httpStatus) {
  switch (status) {
    case GETDSS_NO_NETWORK:
    case GETDSS_TIMED_OUT:
    case GETDSS_NOT_FITS:
    case GETDSS_CUT_ANSWER:
    case GETDSS_EMPTY_ANSWER:
      return true;
    case GETDSS_HTTP_STATUS:
      return httpStatus >= 500 && httpStatus <= 599;
    default:
      return false;
  }
}

// A HiPS survey: its trees tried in turn as a cut-out service's addresses.
int hipsFromSurvey(const ImageRequest& r, const SurveyService& service,
                   const GetdssSurveyCall& call, const GetdssSurveyReport& report,
                   OnlineWords& words) {
  const std::vector<std::string> bases = addressesOf(service);
  words.url = bases.front();
  if (call.urlOnly) return GETDSS_OK;
  const SurveyCache cache = SurveyCache::user();
  std::string tried;
  int status = GETDSS_INTERNAL;
  for (const std::string& base : bases) {
    words.url = base;
    HipsWords h;
    status = hipsCutout(r, base, service.timeoutSeconds, call, report, cache, h);
    if (status == GETDSS_OK) return status;
    words.message = h.message;
    words.detail = h.detail;
    addDetail(tried, h.detail);
    if (!triesNextAddress(status, h.httpStatus)) break;
  }
  words.detail = tried;
  return status;
}

int extractFromSurvey(const ImageRequest& r, const std::string& survey,
                      const GetdssSurveyCall& call, const GetdssSurveyReport& report,
                      const AnswerCut& cut, OnlineWords& words) {
  std::string configError;
  const SurveyConfig config = loadSurveyConfig(configError);
  const SurveyService* service = findSurvey(config, survey);
  if (!service) {
    words.message = "no survey named " + survey;
    if (!configError.empty()) words.message += " (" + configError + ")";
    words.detail = words.message;
    return GETDSS_UNKNOWN_SURVEY;
  }
  if (service->hips) return hipsFromSurvey(r, *service, call, report, words);
  std::vector<std::string> urls;
  for (const std::string& address : addressesOf(*service))
    urls.push_back(surveyUrl(address, r.ra, r.dec, r.width, r.height, r.subsample));
  words.url = urls.front();
  if (call.urlOnly) return GETDSS_OK;
  const SurveyCache cache = SurveyCache::user();
  // An answer kept from any of the addresses serves without the network; a
  // kept answer damaged on disk since is asked for again.
  for (const std::string& url : urls) {
    const auto kept = cache.lookup(url);
    if (!kept) continue;
    FetchAnswer answer;
    answer.body = *kept;
    const int status = takeAnswer(*service, r, answer, url, cut, words.message, words.detail);
    if (status != GETDSS_NOT_FITS && status != GETDSS_CUT_ANSWER && status != GETDSS_EMPTY_ANSWER &&
        status != GETDSS_NO_PLATE_SOLUTION) {
      words.url = url;
      return status;
    }
  }
  std::string tried;
  int status = GETDSS_INTERNAL;
  for (const std::string& url : urls) {
    words.url = url;
    FetchAnswer a = fetchUrl(url, service->timeoutSeconds, call.progress, call.context);
    if (a.status == GETDSS_OK) {
      status = takeAnswer(*service, r, a, url, cut, words.message, words.detail);
      if (status == GETDSS_OK) {
        cache.store(url, a.body);
        return status;
      }
    } else {
      status = a.status;
      words.message = a.message;
      words.detail = a.detail;
    }
    addDetail(tried, words.detail);
    if (!triesNextAddress(status, a.httpStatus)) break;
  }
  words.detail = tried;
  return status;
}

bool parseSesameAnswer(const std::string& answer, double& raDeg, double& decDeg) {
  std::istringstream in(answer);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("%J ")) continue;
    std::istringstream fields(line.substr(3));
    std::string ra, dec;
    fields >> ra >> dec;
    const auto a = parseFitsNumber(ra), d = parseFitsNumber(dec);
    if (!a || !d || !(*a >= 0 && *a < 360) || !(*d >= -90 && *d <= 90)) return false;
    raDeg = *a;
    decDeg = *d;
    return true;
  }
  return false;
}

int resolveObjectName(const std::string& name, double& raDeg, double& decDeg,
                      const GetdssSurveyCall& call, OnlineWords& words) {
  std::string configError;
  const SurveyConfig config = loadSurveyConfig(configError);
  std::vector<std::string> urls;
  for (const std::string& address : addressesOf(config.sesame))
    urls.push_back(sesameUrl(address, name));
  words.url = urls.front();
  if (call.urlOnly) return GETDSS_OK;
  const SurveyCache cache = SurveyCache::user();
  for (const std::string& url : urls)
    if (const auto kept = cache.lookup(url); kept && parseSesameAnswer(*kept, raDeg, decDeg)) {
      words.url = url;
      return GETDSS_OK;
    }
  std::string tried;
  int status = GETDSS_INTERNAL;
  for (const std::string& url : urls) {
    words.url = url;
    FetchAnswer a = fetchUrl(url, config.sesame.timeoutSeconds, call.progress, call.context);
    if (a.status == GETDSS_OK) {
      if (!parseSesameAnswer(a.body, raDeg, decDeg)) {
        words.message = words.detail = "the name resolver does not know " + name;
        return GETDSS_NAME_NOT_FOUND;
      }
      cache.store(url, a.body);
      return GETDSS_OK;
    }
    // The resolver answers text: a body that is no FITS file is no reason
    // to move on here.
    status = a.status;
    words.message = a.message;
    addDetail(tried, a.detail);
    words.detail = tried;
    if (!triesNextAddress(a.status, a.httpStatus)) break;
  }
  return status;
}

}  // namespace getdss
