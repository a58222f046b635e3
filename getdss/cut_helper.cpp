// getdss-cut: the helper program in which the library's cuts run (see
// cut_process.h). It ends when its caller does.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "cut_process.h"
#include "field_cut.h"
#include "fits/atomic_file.h"

int main(int argc, char** argv) {
  // A SIGTERM now removes the temporary result file being written.
  vv::AtomicFile::prepareProcess();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  getdss::CutArguments cut;
  if (!getdss::parseCutArguments(args, cut)) return 2;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != cut.parent) return 2;  // the caller is gone already
  int status = GETDSS_INTERNAL;
  std::string report;
  try {
    std::string messages;
    status = cut.answerFile ? getdss::cutAnswerFile(cut.request, cut.answerFile)
                            : getdss::extractField(cut.request, cut.plateName, messages);
    report = std::string(1, static_cast<char>(status)) + messages;
  } catch (...) {
    report = std::string(1, static_cast<char>(GETDSS_INTERNAL));
  }
  for (std::size_t done = 0; done < report.size();) {
    const ssize_t n =
        ::write(getdss::kReportDescriptor, report.data() + done, report.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 2;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}
