#include "ui/extraction_link.h"

#include "extract/extraction_library.h"

namespace vv {

namespace {

class LibraryLink : public ExtractionLink {
 public:
  explicit LibraryLink(std::unique_ptr<ExtractionLibrary> library) : library_(std::move(library)) {}

  int imageExtract(const ExtractionRequest& r) override {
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
    return library_->imageExtract(request);
  }

 private:
  std::unique_ptr<ExtractionLibrary> library_;
};

}  // namespace

Result openExtractionLink(const std::string& path, std::unique_ptr<ExtractionLink>& link) {
  std::unique_ptr<ExtractionLibrary> library;
  Result opened = ExtractionLibrary::open(path, library);
  link = library ? std::make_unique<LibraryLink>(std::move(library)) : nullptr;
  return opened;
}

}  // namespace vv
