// The viewer options shared by veskavue-cli render, histogram and to8bit, and
// the progress line of their batches.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli_options.h"
#include "fits/headless_display.h"

namespace vv::cli {

// Options as the main window's layout has them by default: auto, datamin and
// north arrow ticked, both positions 0.
struct ViewOptions {
  SimpleControls controls;
  bool autoRange = true;
  bool adjust = false;
  std::string outDir;
  std::vector<std::string> files;  // the arguments that are not options
};

// Which options a subcommand takes.
struct AcceptedOptions {
  bool autoRange = false;  // --auto, and --no-auto with noAuto
  bool noAuto = false;
  bool positions = false;   // --background N, --brightness N (-100..100)
  bool northArrow = false;  // --north-arrow, --no-north-arrow
  bool adjust = false;      // --adjust
  bool outDir = false;      // --out-dir DIR
  // --scale default|minmax|zscale|p99.5|p99.9, --limits LOW,HIGH,
  // --stretch linear|log|sqrt|asinh,
  // --colormap NAME, --invert, --nan-colour RRGGBB (into controls.display_scale)
  bool displayScale = false;
};

// The options accepted, bound to options.
std::vector<Option> viewOptionsOf(const AcceptedOptions& accepted, ViewOptions& options);

// Parses argv into options by parseCommandLine (operands into options.files):
// nullopt to go on, else the status to end with.
std::optional<int> parseViewOptions(const char* command, int argc, char** argv,
                                    const AcceptedOptions& accepted, bool autoDefault,
                                    ViewOptions& options);

// Why the input file path cannot be read: the system's words for the failed
// open ("No such file or directory", "Permission denied"), or "Is a
// directory" for a folder; "" when it opens. A FIFO or a device opens here and
// is left to the load ("Not a regular file !").
std::string unreadableReason(const std::string& path);

// "cannot open 'path': reason" for unreadableReason's reason.
std::string cannotOpenText(const std::string& path, const std::string& reason);

// An input that cannot be opened (missing, unreadable, a folder):
// "veskavue-cli COMMAND: [what: ]cannot open 'path': reason" on standard error
// and the status of an unreadable file, 2; nullopt when path opens. what names
// the option the file was given with ("--marks"), "" for an operand.
std::optional<int> refuseUnreadable(const char* command, const std::string& path,
                                    const std::string& what = "");

// A file that could not be loaded: refuseUnreadable's message and status when
// it cannot be opened, else "veskavue-cli COMMAND: cannot load 'path':
// failure" on standard error and 1 (undecodable, no END card: the work
// failed), in every command alike.
int loadFailure(const char* command, const std::string& path, const std::string& failure);

// An input render and chart failed on, which they end with 1 whatever the
// cause: "veskavue-cli COMMAND: cannot open 'path': reason (message)" when it
// cannot be opened, else "veskavue-cli COMMAND: path: message"; returns 1.
int inputFailure(const char* command, const std::string& path, const std::string& message);

// "[k/n] name" on one terminal line of stderr, when stderr is a terminal.
class Progress {
 public:
  explicit Progress(std::size_t total);
  ~Progress();
  void show(std::size_t index, const std::string& name);

 private:
  std::size_t total_;
  bool terminal_;
  bool shown_ = false;
};

}  // namespace vv::cli
