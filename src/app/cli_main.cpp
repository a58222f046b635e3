// veskavue-cli: the viewer's core routines without windows.
#include <cstdio>
#include <cstring>

#include "app/cli_commands.h"
#include "fits/atomic_file.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int, char**);
  const char* usage;
};

constexpr Command kCommands[] = {
    {"header", vv::cli::header, "header [--datamin|--no-datamin] FILE..."},
    {"xy2sky", vv::cli::xy2sky, "xy2sky [--dss|--linear] FILE PX PY [PX PY ...]"},
    {"angle", vv::cli::angle,
     "angle parse TEXT | angle ra-minutes|dec-minutes|ra-seconds|dec-seconds RADIANS [SEP] | "
     "angle fixed VALUE WIDTH DECIMALS"},
    {"render", vv::cli::render,
     "render [--auto|--no-auto] [--background N] [--brightness N] [--datamin|--no-datamin] "
     "[--north-arrow|--no-north-arrow] [--scale default|minmax|zscale|p99.5|p99.9] "
     "[--stretch linear|log|sqrt|asinh] [--invert] [--nan-colour RRGGBB] "
     "(IN OUT | --out-dir DIR IN...)"},
    {"histogram", vv::cli::histogram, "histogram [--datamin|--no-datamin] IN"},
    {"to8bit", vv::cli::to8bit,
     "to8bit [--adjust] [--auto] [--background N] [--brightness N] [--datamin|--no-datamin] "
     "(IN OUT | IN...)"},
    {"extract", vv::cli::extract,
     "extract --ra TEXT --dec TEXT --width ARCMIN --height ARCMIN [--subsample N] --data DIR "
     "[--supplement DIR] [--source N] OUT | extract --survey NAME --ra TEXT --dec TEXT "
     "--width ARCMIN --height ARCMIN [--subsample N] (OUT | --print-url)"},
    {"chart", vv::cli::runChartProgram,
     "chart [--size PAGE] [--dpi N] [--no-grid] [--no-compass] [--no-marker] "
     "[--no-scale-bar] [--dss|--linear] [--target POSITION] [--title TEXT] [render and "
     "display-scale options] "
     "(IN OUT.pdf|OUT.png | --list FILE --out-dir DIR [--format pdf|png] [--width ARCMIN] "
     "[--height ARCMIN] [--subsample N] (--data DIR [--supplement DIR] | --survey NAME))"},
    {"plates", vv::cli::plates, "plates --ra TEXT --dec TEXT --data DIR [--supplement DIR]"},
    {"surveys", vv::cli::surveys, "surveys"},
    {"resolve", vv::cli::resolve, "resolve TEXT"},
};

int usage() {
  std::fputs("usage: veskavue-cli COMMAND ARGS...\n", stderr);
  for (const Command& c : kCommands) std::fprintf(stderr, "  veskavue-cli %s\n", c.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  vv::AtomicFile::prepareProcess();
  if (argc < 2) return usage();
  for (const Command& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  std::fprintf(stderr, "veskavue-cli: unknown command '%s'\n", argv[1]);
  return usage();
}
