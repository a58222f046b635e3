// veskavue-cli chart: the chart program run in place of veskavue-cli.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/cli_commands.h"

namespace vv::cli {

namespace {

// The folder of the running program, or "" when the system does not tell.
std::string programFolder() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int runChartProgram(int argc, char** argv) {
  // Built beside the extraction library; installed in the library folder.
  const std::string folder = programFolder();
  const std::string candidates[] = {folder + "/../lib/veskavue/veskavue-chart",
                                    folder + "/../" VV_INSTALL_LIBDIR "/veskavue/veskavue-chart"};
  std::vector<char*> args;
  args.push_back(const_cast<char*>("veskavue-chart"));
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  int err = ENOENT;
  for (const std::string& program : candidates) {
    if (folder.empty()) break;
    ::execv(program.c_str(), args.data());
    if (errno != ENOENT) err = errno;
  }
  std::fprintf(stderr, "veskavue-cli chart: cannot run veskavue-chart: %s\n", std::strerror(err));
  return 1;
}

}  // namespace vv::cli
