// veskavue-cli angle: the angle text routines from a shell.
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_options.h"
#include "sky/angle_text.h"

namespace vv::cli {
namespace {

void printLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

struct Display {
  const char* name;
  std::string (*routine)(double, char);
};

constexpr Display kDisplays[] = {
    {"ra-minutes", raToMinutesText},
    {"dec-minutes", decToMinutesText},
    {"ra-seconds", raToSecondsText},
    {"dec-seconds", decToSecondsText},
};

// Width and decimals beyond this would only make a very long line.
constexpr int kMaxField = 1000;

int parse(int argc, char** argv) {
  if (argc != 1) return usageError("angle", "parse takes one TEXT");
  try {
    const double value = parseAngle(argv[0]);
    std::array<char, 64> buf;
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 17);
    printLine(std::string(buf.data(), res.ptr));
    return 0;
  } catch (const IllegalTextError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

int display(const Display& d, int argc, char** argv) {
  if (argc < 1 || argc > 2)
    return usageError("angle", std::string(d.name) + " takes RADIANS [SEP]");
  double radians = 0;
  if (!tryParseNumber(argv[0], &radians))
    return usageError("angle", std::string("'") + argv[0] + "' is not a number of radians");
  char sep = ':';
  if (argc == 2) {
    if (std::strlen(argv[1]) != 1) return usageError("angle", "SEP must be one character");
    sep = argv[1][0];
  }
  printLine(d.routine(radians, sep));
  return 0;
}

int fixed(int argc, char** argv) {
  if (argc != 3) return usageError("angle", "fixed takes VALUE WIDTH DECIMALS");
  double value = 0;
  if (!tryParseNumber(argv[0], &value))
    return usageError("angle", std::string("'") + argv[0] + "' is not a number");
  int width = 0, decimals = 0;
  try {
    width = parseInteger(argv[1]);
    decimals = parseInteger(argv[2]);
  } catch (const IntegerTextError& e) {
    return usageError("angle", e.what());
  }
  if (width < 0 || width > kMaxField || decimals < 0 || decimals > kMaxField)
    return usageError("angle", "WIDTH and DECIMALS must lie in 0.." + std::to_string(kMaxField));
  printLine(fixedText(value, width, decimals));
  return 0;
}

}  // namespace

int angle(int argc, char** argv) {
  std::vector<std::string> words;
  if (const auto end = parseCommandLine("angle", argc, argv, {}, OperandPlace::afterOptions, words))
    return *end;
  if (words.empty())
    return usageError("angle",
                      "missing subcommand (parse, ra-minutes, dec-minutes, "
                      "ra-seconds, dec-seconds, fixed)");
  // The words after the subcommand, as they stand in argv.
  const int rest = static_cast<int>(words.size()) - 1;
  char** after = argv + (argc - rest);
  const std::string& sub = words[0];
  if (sub == "parse") return parse(rest, after);
  if (sub == "fixed") return fixed(rest, after);
  for (const Display& d : kDisplays)
    if (sub == d.name) return display(d, rest, after);
  return usageError("angle", "unknown subcommand '" + sub + "'");
}

}  // namespace vv::cli
