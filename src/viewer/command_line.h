// The viewer's command line: veskavue RA DEC [FILENAME WIDTH HEIGHT SUBSAMPLE]
//
// The number of arguments picks the start mode: none or two open the window
// (two fill the position), one opens that FITS file at the first show, three
// or more run one image request without a picture and end (batch).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vv {

enum class StartMode { window, singleFile, batch };

// arguments: the program name excluded.
StartMode startModeFor(std::size_t argumentCount);

// Files given as a desktop's "Open with" gives them (the menu entry's
// Exec=veskavue %F): two or more arguments, each an absolute path. They are
// all opened, the first one shown last; the start is then that of the first
// file alone. An R.A. never starts with "/", so RA DEC and a batch keep their
// meaning. Returns the files in the order given, or none.
std::vector<std::string> filesToOpen(const std::vector<std::string>& arguments);

// What the arguments set in the main window. Each field is set only when its
// argument is present, and nothing at all unless argument 2 is.
struct CommandLineValues {
  std::optional<std::string> ra;          // argument 1 -> Edit1
  std::optional<std::string> dec;         // argument 2 -> Edit2
  std::optional<std::string> resultFile;  // argument 3 -> Edit8, without a last "8"
  std::optional<std::string> width;       // argument 4 -> Edit3
  std::optional<std::string> height;      // argument 5 -> Edit4
  // Argument 6 -> combobox1 item: "1" "2" "4" "5" "10" "20" "25" "50" "100"
  // "250" give 0 to 9; any other text leaves the selection alone.
  std::optional<int> subsampleIndex;
  // Argument 3 ended in "8": write an 8-bit copy after the request. Cleared
  // otherwise; only meaningful when argument 3 is present.
  bool eightBit = false;
  // Argument 3 is present: the main window starts minimised.
  bool minimised = false;
};

CommandLineValues readCommandLine(const std::vector<std::string>& arguments);

}  // namespace vv
