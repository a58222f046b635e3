#include "ui/extraction_link.h"

namespace vv {

// Until the extraction loader lands: no library can be loaded yet.
std::unique_ptr<ExtractionLink> openExtractionLink(const std::string&, std::string& error) {
  error = "libgetdss.so not loaded ! (the loader is not built yet)";
  return nullptr;
}

}  // namespace vv
