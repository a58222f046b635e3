// A command line run through the shell, its standard output and error caught.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"

namespace vv::test {

struct ShellRun {
  int status = -1;  // the exit status; -1 when it did not end by exit
  std::string out, err;
};

// Runs command by sh; its standard error goes through a file in dir.
inline ShellRun runInShell(const std::string& command, const TempDir& dir) {
  const std::string errPath = (dir.path() / "stderr").string();
  ShellRun r;
  FILE* p = popen((command + " 2>'" + errPath + "'").c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errPath);
  r.err.assign(std::istreambuf_iterator<char>(err), {});
  return r;
}

}  // namespace vv::test
