// The main window's road to the extraction library: one call per image
// request. The real link loads libgetdss.so; tests may put another in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vv {

// The request as the controls give it; the link adds the three fixed texts.
struct ExtractionRequest {
  std::string supplementDir;  // ends with '/'
  std::string dataDir;        // ends with '/'
  std::string resultFile;
  int source = 0;             // 1..4, 0 when no source is chosen
  bool promptForCd = false;
  int subsample = 1;
  double ra = 0, dec = 0;     // field centre [rad]
  double width = 0, height = 0;  // [arcmin]
  std::uintptr_t ownerWindow = 0;
};

class ExtractionLink {
 public:
  virtual ~ExtractionLink() = default;
  // ImageExtract: 0 when resultFile has been written, else the library's
  // error number.
  virtual int imageExtract(const ExtractionRequest& request) = 0;
};

// Loads the library at path (empty: the one beside the program, installed or
// built). On failure returns nullptr and sets error to the message to show.
std::unique_ptr<ExtractionLink> openExtractionLink(const std::string& path, std::string& error);

}  // namespace vv
