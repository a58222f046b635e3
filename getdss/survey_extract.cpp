#include "survey_extract.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <utility>

#include "fits_text.h"
#include "survey_cache.h"
#include "survey_fetch.h"
#include "survey_services.h"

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

// Checks the answer and cuts it into the result file.
int cutAnswer(const ImageRequest& r, const std::string& answer, const AnswerCut& cut,
              std::string& message) {
  int status = checkFitsAnswer(answer, message);
  if (status != GETDSS_OK) return status;
  AnswerFile file;
  if (!file.write(answer)) {
    message = "the answer cannot be kept in the temporary folder";
    return GETDSS_INTERNAL;
  }
  status = cut(r, file.path());
  if (status == GETDSS_NO_PLATE_SOLUTION)
    message = "the service's FITS file has no DSS plate solution";
  else if (status == GETDSS_PLATE_UNREADABLE) {
    message = "the service sent no FITS file that can be read";
    status = GETDSS_NOT_FITS;
  } else if (status == GETDSS_RESULT_NOT_WRITABLE)
    message = "the result file cannot be written";
  else if (status != GETDSS_OK)
    message = "internal failure";
  return status;
}

}  // namespace

int extractFromSurvey(const ImageRequest& r, const std::string& survey,
                      const GetdssSurveyCall& call, const AnswerCut& cut, std::string& message,
                      std::string& url) {
  std::string configError;
  const SurveyConfig config = loadSurveyConfig(configError);
  const SurveyService* service = findSurvey(config, survey);
  if (!service) {
    message = "no survey named " + survey;
    if (!configError.empty()) message += " (" + configError + ")";
    return GETDSS_UNKNOWN_SURVEY;
  }
  url = surveyUrl(service->urlTemplate, r.ra, r.dec, r.width, r.height);
  if (call.urlOnly) return GETDSS_OK;
  const SurveyCache cache = SurveyCache::user();
  if (const auto kept = cache.lookup(url)) {
    const int status = cutAnswer(r, *kept, cut, message);
    // A kept answer damaged on disk since is asked for again.
    if (status != GETDSS_NOT_FITS && status != GETDSS_CUT_ANSWER && status != GETDSS_EMPTY_ANSWER &&
        status != GETDSS_NO_PLATE_SOLUTION)
      return status;
    message.clear();
  }
  FetchAnswer a = fetchUrl(url, service->timeoutSeconds, call.progress, call.context);
  if (a.status != GETDSS_OK) {
    message = a.message;
    return a.status;
  }
  const int status = cutAnswer(r, a.body, cut, message);
  if (status == GETDSS_OK) cache.store(url, a.body);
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
                      const GetdssSurveyCall& call, std::string& message, std::string& url) {
  std::string configError;
  const SurveyConfig config = loadSurveyConfig(configError);
  url = sesameUrl(config.sesame.urlTemplate, name);
  if (call.urlOnly) return GETDSS_OK;
  const SurveyCache cache = SurveyCache::user();
  if (const auto kept = cache.lookup(url); kept && parseSesameAnswer(*kept, raDeg, decDeg))
    return GETDSS_OK;
  FetchAnswer a = fetchUrl(url, config.sesame.timeoutSeconds, call.progress, call.context);
  if (a.status != GETDSS_OK) {
    message = a.message;
    return a.status;
  }
  if (!parseSesameAnswer(a.body, raDeg, decDeg)) {
    message = "the name resolver does not know " + name;
    return GETDSS_NAME_NOT_FOUND;
  }
  cache.store(url, a.body);
  return GETDSS_OK;
}

}  // namespace getdss
