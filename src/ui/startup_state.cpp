#include "ui/startup_state.h"

namespace vv {

namespace {

class RecordingLink : public ExtractionLink {
 public:
  RecordingLink(std::unique_ptr<ExtractionLink> inner, std::optional<int>& last)
      : inner_(std::move(inner)), last_(last) {}
  int imageExtract(const ExtractionRequest& request) override {
    last_ = inner_->imageExtract(request);
    return *last_;
  }

 private:
  std::unique_ptr<ExtractionLink> inner_;
  std::optional<int>& last_;
};

}  // namespace

std::unique_ptr<ExtractionLink> StartupState::recordingLink(std::unique_ptr<ExtractionLink> link) {
  return std::make_unique<RecordingLink>(std::move(link), lastExtractResult_);
}

}  // namespace vv
