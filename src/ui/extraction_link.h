// The main window's road to the extraction library: one call per image
// request. The real link loads libgetdss.so; tests may put another in its place.
#pragma once

#include <memory>
#include <string>

#include "extract/extraction_request.h"
#include "fits/result.h"

namespace vv {

class ExtractionLink {
 public:
  virtual ~ExtractionLink() = default;
  // ImageExtract: 0 when resultFile has been written, else the library's
  // error number.
  virtual int imageExtract(const ExtractionRequest& request) = 0;
};

// Loads the library at path (empty: the one beside the program, installed or
// built) into link. On failure link is empty and the result carries the
// message to show (see ExtractionLibrary::open).
Result openExtractionLink(const std::string& path, std::unique_ptr<ExtractionLink>& link);

}  // namespace vv
