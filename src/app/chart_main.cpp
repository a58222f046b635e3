// veskavue-chart: the chart subcommand of veskavue-cli as a program of its
// own, run by veskavue-cli chart with the arguments after "chart".
#include "app/cli_commands.h"
#include "fits/atomic_file.h"

int main(int argc, char** argv) {
  vv::AtomicFile::prepareProcess();
  return vv::cli::chart(argc - 1, argv + 1);
}
