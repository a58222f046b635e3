#include "cone_search.h"

#include "survey_cache.h"
#include "survey_services.h"
#include "user_files.h"

namespace getdss {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int checkVoTableBody(std::string_view body) {
  std::size_t at = body.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (;;) {
    while (at < body.size() && isBlank(body[at])) ++at;
    if (at >= body.size()) return GETDSS_EMPTY_ANSWER;
    const std::string_view rest = body.substr(at);
    std::size_t end = std::string_view::npos;
    if (rest.starts_with("<?"))
      end = rest.find("?>"), end = end == std::string_view::npos ? end : end + 2;
    else if (rest.starts_with("<!--"))
      end = rest.find("-->"), end = end == std::string_view::npos ? end : end + 3;
    else if (rest.starts_with("<!"))
      end = rest.find('>'), end = end == std::string_view::npos ? end : end + 1;
    else
      break;
    if (end == std::string_view::npos) return GETDSS_NOT_VOTABLE;
    at += end;
  }
  if (body[at] != '<') return GETDSS_NOT_VOTABLE;
  std::size_t nameEnd = at + 1;
  while (nameEnd < body.size() && !isBlank(body[nameEnd]) && body[nameEnd] != '>' &&
         body[nameEnd] != '/')
    ++nameEnd;
  std::string_view name = body.substr(at + 1, nameEnd - at - 1);
  if (const std::size_t colon = name.find(':'); colon != std::string_view::npos)
    name.remove_prefix(colon + 1);
  return name == "VOTABLE" && nameEnd < body.size() ? GETDSS_OK : GETDSS_NOT_VOTABLE;
}

int checkVoTableAnswerFrom(const FetchAnswer& answer, const std::string& url, std::string& message,
                           std::string& detail) {
  const int status = checkVoTableBody(answer.body);
  const std::string name = serviceName(url);
  if (status == GETDSS_EMPTY_ANSWER) {
    message = "the service sent an empty answer";
    detail = name + " sent an empty answer";
  } else if (status == GETDSS_NOT_VOTABLE) {
    message = "the service sent no VOTable";
    detail = "the answer is not a VOTable (" +
             (answer.contentType.empty() ? std::string("no type") : answer.contentType) + " from " +
             name + ")";
  }
  return status;
}

int coneSearch(const std::string& service, double raDeg, double decDeg, double radiusDeg,
               const std::string& resultFile, const GetdssSurveyCall& call, OnlineWords& words) {
  std::string configError;
  const SurveyConfig config = loadSurveyConfig(configError);
  const SurveyService* s = findConeService(config, service);
  if (!s) {
    words.message = words.detail =
        "no cone search named " + service + (configError.empty() ? "" : " (" + configError + ")");
    return GETDSS_UNKNOWN_SURVEY;
  }
  std::vector<std::string> urls;
  for (const std::string& base : addressesOf(*s))
    urls.push_back(coneSearchUrl(base, raDeg, decDeg, radiusDeg));
  words.url = urls.front();
  if (call.urlOnly) return GETDSS_OK;
  const auto keep = [&](const std::string& body) {
    if (writeAtomically(resultFile, body)) return static_cast<int>(GETDSS_OK);
    words.message = words.detail = "the result file cannot be written";
    return static_cast<int>(GETDSS_RESULT_NOT_WRITABLE);
  };
  const SurveyCache cache = SurveyCache::user();
  for (const std::string& url : urls)
    if (const auto kept = cache.lookup(url); kept && checkVoTableBody(*kept) == GETDSS_OK) {
      words.url = url;
      return keep(*kept);
    }
  std::string tried;
  int status = GETDSS_INTERNAL;
  for (const std::string& url : urls) {
    words.url = url;
    FetchAnswer a = fetchUrl(url, s->timeoutSeconds, call.progress, call.context);
    if (a.status == GETDSS_OK) {
      a.status = checkVoTableAnswerFrom(a, url, a.message, a.detail);
      if (a.status == GETDSS_OK) {
        cache.store(url, a.body);
        return keep(a.body);
      }
    }
    status = a.status;
    words.message = a.message;
    tried += (tried.empty() ? "" : "; ") + a.detail;
    words.detail = tried;
    if (!triesNextAddress(status == GETDSS_NOT_VOTABLE ? GETDSS_NOT_FITS : status, a.httpStatus))
      break;
  }
  return status;
}

}  // namespace getdss
