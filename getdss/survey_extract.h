// The online request: the service's answer from the cache or the network,
// checked and cut as a local plate is; and the online name resolver.
#pragma once

#include <functional>
#include <string>

#include "getdss.h"

namespace getdss {

// Cuts the answer kept in the file at path into request.resultFile
// (cutAnswerFile, run where a bad file cannot harm the caller).
using AnswerCut = std::function<int(const ImageRequest& request, const std::string& path)>;

// What an online call says: getdss.h's words, what happened and where
// (GetdssSurveyReport.text), and the URL asked for.
struct OnlineWords {
  std::string message;
  std::string detail;
  std::string url;
};

// ImageExtractFromSurvey after the request has been validated, over the
// service's addresses in turn (see MIRRORS in getdss.h).
int extractFromSurvey(const ImageRequest& request, const std::string& survey,
                      const GetdssSurveyCall& call, const GetdssSurveyReport& report,
                      const AnswerCut& cut, OnlineWords& words);

// ResolveObjectName: the position [deg] from the resolver's "%J ra dec" line.
int resolveObjectName(const std::string& name, double& raDeg, double& decDeg,
                      const GetdssSurveyCall& call, OnlineWords& words);

// Whether a failure of one address moves on to the service's next one.
bool triesNextAddress(int status, long httpStatus);

// The J2000 position of the first "%J <ra> <dec>" line of a resolver answer.
bool parseSesameAnswer(const std::string& answer, double& raDeg, double& decDeg);

}  // namespace getdss
