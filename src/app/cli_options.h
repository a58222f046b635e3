// The one option parser of veskavue-cli's commands, and their help texts.
//
// A command lists its options as a table of Option; parseCommandLine walks
// argv by it. The same table is what "veskavue-cli help COMMAND" and
// "COMMAND --help" print, so the help names exactly the options taken.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vv::cli {

// One option of a command.
struct Option {
  const char* name;   // "--background"
  const char* value;  // its value in the help ("N"), or nullptr for an option without one
  const char* help;   // one line for the command's help
  // Applies the option with its value ("" for one without); returns "" when
  // taken, else the reason ("--scale takes default, ... not 'x'").
  std::function<std::string(const std::string& value)> apply;
};

// Where a command's operands may stand.
enum class OperandPlace {
  anywhere,      // options and operands mixed (render IN --out-dir DIR IN...)
  afterOptions,  // the first operand ends the options (xy2sky FILE -3 7, angle parse -1:30)
};

// A command as its help shows it.
struct CommandHelp {
  const char* name;     // "render"
  const char* summary;  // one line: what it does
  const char* usage;    // the words after "veskavue-cli ": "render [OPTION]... IN OUT | ..."
};

// Every command of veskavue-cli in the order of the overview.
const std::vector<CommandHelp>& commandHelps();
// The command of that name, or nullptr.
const CommandHelp* commandHelpOf(const std::string& name);

// The overview of "veskavue-cli --help": usage, commands, general options,
// exit statuses.
std::string overviewText();
// One command's help: its usage, summary and option table.
std::string commandHelpText(const CommandHelp& command, const std::vector<Option>& options);

// Parses argv (the words after the command's name) by options.
//   - "--" ends the options; "-" alone and a word that starts with "-" and a
//     digit or "." (a negative number or angle) are operands;
//   - an option's value is the next word, whatever it starts with (a
//     southern declination such as -60:15);
//   - "--help" or "-h" where an option may stand prints the command's help on
//     standard output and ends with status 0.
// On a bad word writes "veskavue-cli COMMAND: reason" on standard error.
// Returns nullopt when the command goes on with operands filled, or the exit
// status to end with (0 after the help, 2 after bad usage).
std::optional<int> parseCommandLine(const char* command, int argc, char** argv,
                                    const std::vector<Option>& options, OperandPlace place,
                                    std::vector<std::string>& operands);

// The option that only sets a flag.
Option flagOption(const char* name, const char* help, bool& flag, bool value = true);

}  // namespace vv::cli
