// One image request as the viewer forms it from its controls; the extraction
// link adds the library's three fixed texts.
#pragma once

#include <cstdint>
#include <string>

namespace vv {

struct ExtractionRequest {
  std::string supplementDir;  // ends with '/'
  std::string dataDir;        // ends with '/'
  std::string resultFile;
  int source = 0;  // 1..4, 0 when no source is chosen
  bool promptForCd = false;
  int subsample = 1;
  double ra = 0, dec = 0;        // field centre [rad]
  double width = 0, height = 0;  // [arcmin]
  std::uintptr_t ownerWindow = 0;
};

}  // namespace vv
