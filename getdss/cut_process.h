// The cut runs in a helper program, getdss-cut beside the library file, so
// that plate data the decoder cannot survive (a crash, a hang) costs the
// caller GETDSS_PLATE_UNREADABLE and never its process. The request goes to
// the helper on its command line; its result number comes back as one byte on
// descriptor 3, followed by what the cut has to say on standard error (the
// helper's own standard input, output and error are /dev/null).
#pragma once

#include <string>
#include <vector>

#include "getdss.h"

namespace getdss {

inline constexpr const char* kCutHelperName = "getdss-cut";
// How long a cut may take before its helper is killed [ms]. A whole plate
// takes seconds.
inline constexpr int kCutTimeLimitMs = 120000;
inline constexpr int kReportDescriptor = 3;

// The helper's command line for a request (plateName may be null; with an
// answerFile, the cut of that online answer as a whole instead): the texts
// as "+" text or "-" for a null pointer, the numbers as decimal integers and
// the angles and sizes as the 16 hex digits of their bits, so no locale
// touches them.
std::vector<std::string> cutArguments(const ImageRequest& r, const char* plateName,
                                      const char* answerFile = nullptr);

// The request of such a command line (arguments without the program's name).
// The texts point into args, which must outlive the request.
struct CutArguments {
  ImageRequest request{};
  const char* plateName = nullptr;
  const char* answerFile = nullptr;
  long parent = 0;  // the caller's process
};
bool parseCutArguments(const std::vector<std::string>& args, CutArguments& out);

// Starts program with args (args[0] being its name), waits for its report at
// most timeLimitMs and reaps it. A result number of getdss.h is returned as
// it came, and the messages after it are printed on standard error; a helper
// that ends without one (killed by a signal, crashed) or runs too long (then
// killed) gives GETDSS_PLATE_UNREADABLE, and the temporary files it left
// beside resultFile are removed. A helper that cannot be started gives
// GETDSS_INTERNAL.
int runCutProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& resultFile, int timeLimitMs);

}  // namespace getdss
