#include "links/request_failure.h"

#include "viewer/data_source.h"

namespace vv {

std::string requestFailureText(int result, const std::string& words) {
  if (result == 0 || !words.empty()) return libraryErrorWithWords(result, words);
  const char* meaning = nullptr;
  switch (result) {
    case 1:
      meaning = "the request is not valid";
      break;
    case 2:
      meaning = "the data location or its index cannot be read";
      break;
    case 3:
      meaning = "no plate of the chosen source covers the field";
      break;
    case 4:
      meaning = "the plate's file is missing or cannot be read";
      break;
    case 5:
      meaning = "the result file cannot be written";
      break;
    case 6:
      meaning = "the extraction library failed inside";
      break;
    default:
      break;
  }
  return libraryErrorWithWords(result, meaning ? meaning : "");
}

}  // namespace vv
