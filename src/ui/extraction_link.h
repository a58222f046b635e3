// The main window's road to the extraction library: one call per image
// request. The real link loads libgetdss.so; tests may put another in its place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "extract/extraction_library.h"
#include "extract/extraction_request.h"
#include "fits/result.h"
#include "viewer/data_source.h"

namespace vv {

class ExtractionLink {
 public:
  virtual ~ExtractionLink() = default;
  // ImageExtract: 0 when resultFile has been written, else the library's
  // error number.
  virtual int imageExtract(const ExtractionRequest& request) = 0;

  // The online survey services (none by default). With a bad surveys.conf,
  // message receives the library's words on it.
  virtual std::vector<OnlineSurvey> onlineSurveys(std::string& message) {
    message.clear();
    return {};
  }
  // ImageExtractFromSurvey: the request's field from the named survey.
  // progress runs on the calling thread; false cancels.
  virtual OnlineResult imageExtractFromSurvey(const ExtractionRequest& request,
                                              const std::string& survey,
                                              const SurveyProgress& progress);
  // The same with the tiles of a tiled survey counted (tiles may be empty);
  // by default imageExtractFromSurvey, which counts none.
  virtual OnlineResult imageExtractFromSurveyCounting(const ExtractionRequest& request,
                                                      const std::string& survey,
                                                      const SurveyProgress& progress,
                                                      const TileProgress& tiles) {
    (void)tiles;
    return imageExtractFromSurvey(request, survey, progress);
  }
  // ResolveObjectName: J2000 [deg].
  virtual OnlineResult resolveObjectName(const std::string& name, double& raDeg, double& decDeg,
                                         const SurveyProgress& progress);
  // The cone searches (none by default), as onlineSurveys.
  virtual std::vector<OnlineSurvey> coneServices(std::string& message) {
    message.clear();
    return {};
  }
  // ConeSearch: the VOTable of the sources within radiusDeg of raDeg, decDeg
  // [deg] written to resultFile.
  virtual OnlineResult coneSearch(const std::string& service, double raDeg, double decDeg,
                                  double radiusDeg, const std::string& resultFile,
                                  const SurveyProgress& progress);
};

// Loads the library at path (empty: the one beside the program, installed or
// built) into link. On failure link is empty and the result carries the
// message to show (see ExtractionLibrary::open).
Result openExtractionLink(const std::string& path, std::unique_ptr<ExtractionLink>& link);

}  // namespace vv
