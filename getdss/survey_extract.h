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

// ImageExtractFromSurvey after the request has been validated. message
// receives the result in words; url the URL asked for.
int extractFromSurvey(const ImageRequest& request, const std::string& survey,
                      const GetdssSurveyCall& call, const AnswerCut& cut, std::string& message,
                      std::string& url);

// ResolveObjectName: the position [deg] from the resolver's "%J ra dec" line.
int resolveObjectName(const std::string& name, double& raDeg, double& decDeg,
                      const GetdssSurveyCall& call, std::string& message, std::string& url);

// The J2000 position of the first "%J <ra> <dec>" line of a resolver answer.
bool parseSesameAnswer(const std::string& answer, double& raDeg, double& decDeg);

}  // namespace getdss
