// The one-line usage message of every subcommand.
#include <cstdio>

#include "app/cli_commands.h"

int vv::cli::usageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "veskavue-cli %s: %s\n", command, message.c_str());
  return 2;
}
