#include "ui/extraction_link.h"

#include "extract/extraction_library.h"

namespace vv {

namespace {

// The names and titles of a library's list of surveys or services.
std::vector<OnlineSurvey> namesAndTitles(const std::vector<GetdssSurvey>& list) {
  std::vector<OnlineSurvey> out;
  for (const GetdssSurvey& s : list) out.push_back({s.name, s.title});
  return out;
}

class LibraryLink : public ExtractionLink {
 public:
  explicit LibraryLink(std::unique_ptr<ExtractionLibrary> library) : library_(std::move(library)) {}

  int imageExtract(const ExtractionRequest& r) override {
    return library_->imageExtract(record(r));
  }

  std::vector<OnlineSurvey> onlineSurveys(std::string& message) override {
    std::vector<GetdssSurvey> list;
    library_->surveyList(list, message);
    return namesAndTitles(list);
  }

  OnlineResult imageExtractFromSurvey(const ExtractionRequest& r, const std::string& survey,
                                      const SurveyProgress& progress) override {
    return library_->imageExtractFromSurvey(record(r), survey, progress);
  }
  OnlineResult imageExtractFromSurveyCounting(const ExtractionRequest& r, const std::string& survey,
                                              const SurveyProgress& progress,
                                              const TileProgress& tiles) override {
    return library_->imageExtractFromSurvey(record(r), survey, progress, false, tiles);
  }

  OnlineResult resolveObjectName(const std::string& name, double& raDeg, double& decDeg,
                                 const SurveyProgress& progress) override {
    return library_->resolveObjectName(name, raDeg, decDeg, progress);
  }

  std::vector<OnlineSurvey> coneServices(std::string& message) override {
    std::vector<GetdssSurvey> list;
    library_->coneServices(list, message);
    return namesAndTitles(list);
  }

  OnlineResult coneSearch(const std::string& service, double raDeg, double decDeg, double radiusDeg,
                          const std::string& resultFile, const SurveyProgress& progress) override {
    return library_->coneSearch(service, raDeg, decDeg, radiusDeg, resultFile, progress);
  }

 private:
  // The library's record over r's texts (valid while r is).
  static ImageRequest record(const ExtractionRequest& r) {
    ImageRequest request{};
    request.supplementDir = r.supplementDir.c_str();
    request.dataDir = r.dataDir.c_str();
    request.resultFile = r.resultFile.c_str();
    request.source = r.source;
    request.promptForCd = r.promptForCd ? 1 : 0;
    request.subsample = r.subsample;
    request.ra = r.ra;
    request.dec = r.dec;
    request.width = r.width;
    request.height = r.height;
    request.ownerWindow = reinterpret_cast<void*>(r.ownerWindow);
    request.programName = kProgramName;
    request.cdPromptStart = kCdPromptStart;
    request.cdPromptEnd = kCdPromptEnd;
    return request;
  }

  std::unique_ptr<ExtractionLibrary> library_;
};

}  // namespace

OnlineResult ExtractionLink::imageExtractFromSurvey(const ExtractionRequest&, const std::string&,
                                                    const SurveyProgress&) {
  return {GETDSS_INTERNAL, ExtractionLibrary::kNoSurveys, ""};
}

OnlineResult ExtractionLink::resolveObjectName(const std::string&, double&, double&,
                                               const SurveyProgress&) {
  return {GETDSS_INTERNAL, ExtractionLibrary::kNoSurveys, ""};
}

OnlineResult ExtractionLink::coneSearch(const std::string&, double, double, double,
                                        const std::string&, const SurveyProgress&) {
  return {GETDSS_INTERNAL, ExtractionLibrary::kNoConeSearch, ""};
}

Result openExtractionLink(const std::string& path, std::unique_ptr<ExtractionLink>& link) {
  std::unique_ptr<ExtractionLibrary> library;
  Result opened = ExtractionLibrary::open(path, library);
  link = library ? std::make_unique<LibraryLink>(std::move(library)) : nullptr;
  return opened;
}

}  // namespace vv
