// The image request ("Get It") as the main window's controls give it: the
// texts as they stand in the boxes, turned into the request for the
// extraction library, and what the window shows of the library's answer.
#pragma once

#include <string>

#include "extract/extraction_request.h"

namespace vv {

// The controls' contents. Position, size and subsampling texts are as typed
// (UTF-8); the three folder and file texts are file-name bytes, untrimmed.
struct RequestTexts {
  std::string ra, dec;        // Edit1, Edit2: hours and degrees
  std::string width, height;  // Edit3, Edit4 [arcmin]
  std::string subsample;      // combobox1's current text
  std::string supplementDir;  // Edit6
  std::string dataDir;        // Edit7
  std::string resultFile;     // Edit8
  int sourceIndex = -1;       // source_selection, -1 when none is chosen
  bool promptCd = false;      // prompt_CD
  // A position a partner or a name gave [rad], while Edit1 and Edit2 still
  // hold the texts it was shown in: the request takes it as given, not as
  // those texts round it.
  bool exact = false;
  double exactRa = 0, exactDec = 0;
};

// The request for texts, startDirectory ending with '/'. The folder rules:
// blanks and control characters come off both ends of the three file texts;
// a supplement folder without any '/' is a name in the start folder (joined
// by one more '/', so "//" follows the start folder), an empty data location
// is the start folder, and both folders end with '/'. The texts are parsed in
// the order subsample, ra, dec, width, height: the first refused one throws
// IntegerTextError (subsample) or IllegalTextError (the others) and names the
// text. With exact, the position is exactRa/exactDec (the texts are still
// parsed). ownerWindow is left 0 for the window to fill in.
ExtractionRequest imageRequestFor(const RequestTexts& texts, const std::string& startDirectory);

// The error label after a request: empty for 0, else "Error: " and the
// library's number.
std::string libraryErrorText(int result);

}  // namespace vv
