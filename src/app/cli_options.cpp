#include "app/cli_options.h"

#include <algorithm>
#include <cstdio>

#include "app/cli_commands.h"

namespace vv::cli {

namespace {

const std::vector<CommandHelp> kCommandHelps = {
    {"header", "scan each header in turn on one state and print a JSON object a file",
     "header [--datamin|--no-datamin] FILE..."},
    {"xy2sky", "the sky position of FITS pixel positions (radians, then the caption texts)",
     "xy2sky [--dss|--linear] FILE PX PY [PX PY ...] | "
     "xy2sky --inverse [--dss|--linear] FILE RA DEC [RA DEC ...]"},
    {"angle", "the angle texts of the viewer",
     "angle parse TEXT | angle ra-minutes|dec-minutes|ra-seconds|dec-seconds RADIANS [SEP] | "
     "angle fixed VALUE WIDTH DECIMALS"},
    {"render", "render a FITS file as the viewer does, to BMP or PNG",
     "render [--auto|--no-auto] [--background N] [--brightness N] [--datamin|--no-datamin] "
     "[--north-arrow|--no-north-arrow] [--scale default|minmax|zscale|p99.5|p99.9] "
     "[--limits LOW,HIGH] "
     "[--stretch linear|log|sqrt|asinh] [--colormap NAME] [--invert] [--nan-colour RRGGBB] "
     "(IN OUT | --out-dir DIR IN...)"},
    {"histogram", "the histogram counters and the automatic positions",
     "histogram [--datamin|--no-datamin] IN"},
    {"to8bit", "the 8-bit FITS conversion (IN... writes IN with \"8\" appended)",
     "to8bit [--adjust] [--auto] [--background N] [--brightness N] [--datamin|--no-datamin] "
     "(IN OUT | IN...)"},
    {"extract", "one cut through the extraction library, from local plates or an online survey",
     "extract --ra TEXT --dec TEXT --width ARCMIN --height ARCMIN [--subsample N] --data DIR "
     "[--supplement DIR] [--source N] OUT | extract --survey NAME --ra TEXT --dec TEXT "
     "--width ARCMIN --height ARCMIN [--subsample N] (OUT | --print-url)"},
    {"chart", "a finder chart of a FITS file, or a cut and a chart for each target of a list",
     "chart [--size PAGE] [--dpi N] [--no-grid] [--no-compass] [--no-marker] "
     "[--no-scale-bar] [--dss|--linear] [--target POSITION] [--title TEXT] [render and "
     "display-scale options] [observer's options: --eso, --run-id, --pi, --fov, --slit, "
     "--instrument, --mark, --pm, --epoch...] "
     "(IN OUT.pdf|OUT.png|OUT.jpg | --list FILE --out-dir DIR [--format pdf|png|jpg] [--width "
     "ARCMIN] "
     "[--height ARCMIN] [--subsample N] (--data DIR [--supplement DIR] | --survey NAME))"},
    {"plates", "the plates that hold a position, nearest first",
     "plates --ra TEXT --dec TEXT --data DIR [--supplement DIR]"},
    {"surveys", "the online survey services: name, title, URL template", "surveys"},
    {"resolve", "an object name or a typed position as \"Find object\" reads it", "resolve TEXT"},
    {"align", "resample IN onto REFERENCE's pixel grid by both plate solutions, as FITS",
     "align [--interpolation nearest|bilinear|flux] REFERENCE IN OUT"},
    {"compare", "two epochs on A's grid (a.fits, b.fits) and their normalised difference.fits",
     "compare [--interpolation nearest|bilinear|flux] [--animation] A B OUTDIR | --survey-a NAME "
     "--survey-b NAME --ra RA --dec DEC --width ARCMIN --height ARCMIN OUTDIR"},
};

constexpr const char* kExitStatus =
    "Exit status: 0 on success, 1 when the work failed (a refused file), 2 for bad\n"
    "usage or an unreadable file; render and chart end with 1 for an input they\n"
    "cannot open, as for one they refuse (render still writes the picture of the\n"
    "load's message, as the viewer's BMP batch does); extract, plates, surveys and\n"
    "resolve end with the extraction library's result. A file that cannot be\n"
    "opened (an operand or an option's file) is named on standard error with the\n"
    "system's reason, and nothing is printed on standard output for it.\n";

// Text in columns: "  NAME  " padded to width, then the words.
std::string column(const std::string& name, std::size_t width, const std::string& words) {
  std::string line = "  " + name;
  line += line.size() < width ? std::string(width - line.size(), ' ') : std::string("  ");
  return line + words + "\n";
}

bool isHelp(const std::string& a) { return a == "--help" || a == "-h"; }

// A word that names no option even though it starts with "-".
bool isOperand(const std::string& a) {
  return a.size() < 2 || a[0] != '-' || (a[1] >= '0' && a[1] <= '9') || a[1] == '.';
}

}  // namespace

int usageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "veskavue-cli %s: %s\n", command, message.c_str());
  return 2;
}

const std::vector<CommandHelp>& commandHelps() { return kCommandHelps; }

const CommandHelp* commandHelpOf(const std::string& name) {
  const auto it = std::find_if(kCommandHelps.begin(), kCommandHelps.end(),
                               [&](const CommandHelp& c) { return name == c.name; });
  return it == kCommandHelps.end() ? nullptr : &*it;
}

std::string overviewText() {
  std::string text =
      "usage: veskavue-cli COMMAND [ARGUMENT]...\n"
      "   or: veskavue-cli help [COMMAND]\n"
      "The viewer's own routines without windows, for scripts.\n\n"
      "Commands:\n";
  for (const CommandHelp& c : kCommandHelps) text += column(c.name, 13, c.summary);
  text += "\nOptions:\n";
  text += column("-h, --help", 16, "show this text and end");
  text += column("--version", 16, "show the version and end");
  text +=
      "\nEvery command's options: veskavue-cli help COMMAND, or veskavue-cli COMMAND --help.\n\n";
  return text + kExitStatus;
}

std::string commandHelpText(const CommandHelp& command, const std::vector<Option>& options) {
  std::string text = "usage: veskavue-cli " + std::string(command.usage) + "\n";
  text += std::string(1, static_cast<char>(command.summary[0] - 'a' + 'A')) +
          (command.summary + 1) + ".\n";
  text += "\nOptions:\n";
  for (const Option& o : options)
    text += column(std::string(o.name) + (o.value ? std::string(" ") + o.value : ""), 24, o.help);
  text += column("-h, --help", 24, "show this text and end");
  return text + "\n" + kExitStatus;
}

std::optional<int> parseCommandLine(const char* command, int argc, char** argv,
                                    const std::vector<Option>& options, OperandPlace place,
                                    std::vector<std::string>& operands) {
  bool optionsEnd = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (optionsEnd || isOperand(a)) {
      operands.push_back(a);
      if (place == OperandPlace::afterOptions) optionsEnd = true;
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    if (isHelp(a)) {
      const std::string text = commandHelpText(*commandHelpOf(command), options);
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
    const auto o =
        std::find_if(options.begin(), options.end(), [&](const Option& k) { return a == k.name; });
    if (o == options.end()) return usageError(command, "unknown option '" + a + "'");
    std::string value;
    if (o->value) {
      if (i + 1 >= argc) return usageError(command, a + " needs a value");
      value = argv[++i];
    }
    if (const std::string error = o->apply(value); !error.empty())
      return usageError(command, error);
  }
  return std::nullopt;
}

Option flagOption(const char* name, const char* help, bool& flag, bool value) {
  return {name, nullptr, help, [&flag, value](const std::string&) {
            flag = value;
            return std::string();
          }};
}

}  // namespace vv::cli
