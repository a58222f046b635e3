// What the main window's start-up keeps for the rest of the window's life:
// the settings lines last read or written, how the start-up ended, and the
// last answer of the extraction library (which ends a batch run).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/extraction_link.h"
#include "ui/startup.h"

namespace vv {

class StartupState {
 public:
  // The settings file's lines as last read or written; empty when none was
  // read.
  std::vector<std::string>& settingsLines() { return settingsLines_; }
  StartupOutcome& outcome() { return outcome_; }
  const StartupOutcome& outcome() const { return outcome_; }
  // The library's answer to the last request, nullopt before the first.
  std::optional<int> lastExtractResult() const { return lastExtractResult_; }
  // The words of the last online request's result; empty after a local one.
  const std::string& lastExtractWords() const { return lastExtractWords_; }

  // A link that passes requests on to link and keeps each answer here.
  std::unique_ptr<ExtractionLink> recordingLink(std::unique_ptr<ExtractionLink> link);

 private:
  std::vector<std::string> settingsLines_;
  StartupOutcome outcome_;
  std::optional<int> lastExtractResult_;
  std::string lastExtractWords_;
};

}  // namespace vv
