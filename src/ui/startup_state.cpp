#include "ui/startup_state.h"

namespace vv {

namespace {

class RecordingLink : public ExtractionLink {
 public:
  RecordingLink(std::unique_ptr<ExtractionLink> inner, std::optional<int>& last,
                std::string& lastWords)
      : inner_(std::move(inner)), last_(last), lastWords_(lastWords) {}
  int imageExtract(const ExtractionRequest& request) override {
    last_ = inner_->imageExtract(request);
    lastWords_.clear();
    return *last_;
  }
  std::vector<OnlineSurvey> onlineSurveys(std::string& message) override {
    return inner_->onlineSurveys(message);
  }
  OnlineResult imageExtractFromSurvey(const ExtractionRequest& request, const std::string& survey,
                                      const SurveyProgress& progress) override {
    OnlineResult r = inner_->imageExtractFromSurvey(request, survey, progress);
    last_ = r.status;
    lastWords_ = r.message;
    return r;
  }
  OnlineResult resolveObjectName(const std::string& name, double& raDeg, double& decDeg,
                                 const SurveyProgress& progress) override {
    return inner_->resolveObjectName(name, raDeg, decDeg, progress);
  }

 private:
  std::unique_ptr<ExtractionLink> inner_;
  std::optional<int>& last_;
  std::string& lastWords_;
};

}  // namespace

std::unique_ptr<ExtractionLink> StartupState::recordingLink(std::unique_ptr<ExtractionLink> link) {
  return std::make_unique<RecordingLink>(std::move(link), lastExtractResult_, lastExtractWords_);
}

}  // namespace vv
