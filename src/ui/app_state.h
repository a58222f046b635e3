// The process-wide state of the viewer: one object, owned by the application
// (or by a test), passed by reference to the main window. What belongs to one
// picture is the document of its window (viewer/shown_image.h).
#pragma once

#include <string>
#include <vector>

namespace vv {

struct AppState {
  // Current directory at start-up, always ending with '/'.
  std::string startDirectory;
  // The command-line arguments, program name excluded.
  std::vector<std::string> arguments;
  // Files named at start beside the first (viewer/command_line.h's
  // filesToOpen; arguments then holds the first alone): opened before it at
  // the first show.
  std::vector<std::string> moreFiles;
  // Figures named at start (--regions, --catalog), drawn over the picture.
  std::string regionsFile, catalogueFile;
  // Batch mode: the result file name ends in "8", so an 8-bit copy is written.
  bool eightBitFlag = false;
  // Path of libgetdss.so; empty means the one installed or built beside the
  // program.
  std::string extractionLibraryPath;
};

}  // namespace vv
