// veskavue-cli: the viewer's core routines without windows.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/cli_commands.h"
#include "app/cli_options.h"
#include "fits/atomic_file.h"
#include "viewer/config_file.h"
#include "viewer/decode_settings.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int, char**);
};

constexpr Command kCommands[] = {
    {"header", vv::cli::header},   {"xy2sky", vv::cli::xy2sky},         {"angle", vv::cli::angle},
    {"render", vv::cli::render},   {"histogram", vv::cli::histogram},   {"to8bit", vv::cli::to8bit},
    {"extract", vv::cli::extract}, {"chart", vv::cli::runChartProgram}, {"plates", vv::cli::plates},
    {"surveys", vv::cli::surveys}, {"resolve", vv::cli::resolve},       {"align", vv::cli::align},
    {"compare", vv::cli::compare},
};

const Command* commandOf(const char* name) {
  for (const Command& c : kCommands)
    if (std::strcmp(name, c.name) == 0) return &c;
  return nullptr;
}

// The usage lines of every command on standard error; returns 2.
int usage() {
  std::fputs("usage: veskavue-cli COMMAND ARGS...\n", stderr);
  for (const vv::cli::CommandHelp& c : vv::cli::commandHelps())
    std::fprintf(stderr, "  veskavue-cli %s\n", c.usage);
  std::fputs("Run 'veskavue-cli --help' for more.\n", stderr);
  return 2;
}

int print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  vv::AtomicFile::prepareProcess();
  if (const std::string bad = vv::applyDecodeSettings(vv::configFilePath()); !bad.empty())
    std::fprintf(stderr, "veskavue-cli: %s\n", bad.c_str());
  if (argc < 2) return usage();
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || (first == "help" && argc == 2)) {
    if (argc > 2) return usage();
    return print(vv::cli::overviewText());
  }
  if (first == "--version") {
    if (argc > 2) return usage();
    return print("veskavue-cli " VESKAVUE_VERSION "\n");
  }
  if (first == "help") {
    const Command* c = argc == 3 ? commandOf(argv[2]) : nullptr;
    if (!c) {
      if (argc == 3) std::fprintf(stderr, "veskavue-cli: unknown command '%s'\n", argv[2]);
      return usage();
    }
    char helpWord[] = "--help";
    char* helpArgs[] = {helpWord, nullptr};
    return c->run(1, helpArgs);
  }
  if (const Command* c = commandOf(argv[1])) return c->run(argc - 2, argv + 2);
  std::fprintf(stderr, "veskavue-cli: unknown command '%s'\n", argv[1]);
  return usage();
}
