#include "viewer/image_request.h"

#include <string_view>

#include "base/ascii_text.h"
#include "extract/request_angles.h"
#include "sky/angle_text.h"

namespace vv {

namespace {

// Blanks and control characters off both ends.
std::string trimmed(std::string_view bytes) { return std::string(trimmedControls(bytes)); }

}  // namespace

ExtractionRequest imageRequestFor(const RequestTexts& texts, const std::string& startDirectory) {
  ExtractionRequest request;
  std::string supplementDir = trimmed(texts.supplementDir);
  if (supplementDir.find('/') == std::string::npos)
    supplementDir = startDirectory + "/" + supplementDir;
  request.supplementDir = withSlash(std::move(supplementDir));
  std::string dataDir = trimmed(texts.dataDir);
  if (dataDir.empty()) dataDir = startDirectory;
  request.dataDir = withSlash(std::move(dataDir));
  request.resultFile = trimmed(texts.resultFile);
  request.source = texts.sourceIndex + 1;
  request.promptForCd = texts.promptCd;
  request.subsample = parseInteger(texts.subsample);
  request.ra = raHoursToRadians(parseAngle(texts.ra));
  request.dec = decDegreesToRadians(parseAngle(texts.dec));
  if (texts.exact) {
    request.ra = texts.exactRa;
    request.dec = texts.exactDec;
  }
  request.width = parseNumber(texts.width);
  request.height = parseNumber(texts.height);
  return request;
}

std::string libraryErrorText(int result) {
  return result == 0 ? std::string() : "Error: " + std::to_string(result);
}

}  // namespace vv
