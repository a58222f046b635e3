// veskavue-cli as a user first meets it: the help of the program and of every
// command, the version, unknown commands and options, and inputs that cannot
// be read (missing, unreadable, a folder), run as a separate program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_run.h"
#include "support/temp_dir.h"

namespace {

using Ran = vv::test::ShellRun;

// Runs "veskavue-cli ARGS" through the shell in dir; prefix goes before the
// program (to run it as another user).
Ran cli(const std::string& args, const vv::test::TempDir& dir, const std::string& prefix = "") {
  return vv::test::runInShell(
      "cd '" + dir.path().string() + "' && " + prefix + VESKAVUE_CLI + " " + args, dir);
}

bool startsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

// The command names of the overview's "Commands:" block.
std::vector<std::string> commandsOf(const std::string& overview) {
  std::vector<std::string> names;
  std::istringstream lines(overview.substr(overview.find("Commands:\n") + 10));
  for (std::string line; std::getline(lines, line) && !line.empty();)
    names.push_back(line.substr(2, line.find(' ', 2) - 2));
  return names;
}

// Every "--option" word of text.
std::set<std::string> optionsIn(const std::string& text) {
  std::set<std::string> found;
  const std::regex option("--[a-z0-9][a-z0-9-]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it)
    found.insert(it->str());
  return found;
}

TEST(CliUsage, HelpAndVersionOnStandardOutput) {
  vv::test::TempDir dir;
  const Ran help = cli("--help", dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(startsWith(help.out, "usage: veskavue-cli COMMAND")) << help.out;
  EXPECT_NE(help.out.find("Exit status: 0 on success"), std::string::npos) << help.out;
  // What the table of unreadable inputs below checks, the help says.
  EXPECT_NE(help.out.find("render and chart end with 1 for an input they\ncannot open"),
            std::string::npos)
      << help.out;
  for (const char* same : {"-h", "help"}) {
    const Ran r = cli(same, dir);
    EXPECT_EQ(r.status, 0) << same;
    EXPECT_EQ(r.out, help.out) << same;
    EXPECT_EQ(r.err, "") << same;
  }
  const Ran version = cli("--version", dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "veskavue-cli " VESKAVUE_VERSION "\n");
  EXPECT_EQ(version.err, "");

  const std::vector<std::string> commands = commandsOf(help.out);
  EXPECT_EQ(commands.size(), 13u) << help.out;
  for (const std::string& c : commands) {
    const Ran byHelp = cli("help " + c, dir);
    const Ran byOption = cli(c + " --help", dir);
    EXPECT_EQ(byHelp.status, 0) << c << ": " << byHelp.err;
    EXPECT_EQ(byHelp.err, "") << c;
    EXPECT_TRUE(startsWith(byHelp.out, "usage: veskavue-cli " + c + " ") ||
                startsWith(byHelp.out, "usage: veskavue-cli " + c + "\n"))
        << byHelp.out;
    EXPECT_EQ(byOption.status, 0) << c;
    EXPECT_EQ(byOption.out, byHelp.out) << c;
    EXPECT_EQ(cli(c + " -h", dir).out, byHelp.out) << c;
    // The usage line's options all have a line of their own in the table,
    // and the parser takes every option the help names.
    const std::string usageLine = byHelp.out.substr(0, byHelp.out.find('\n'));
    const std::string table = byHelp.out.substr(byHelp.out.find('\n'));
    for (const std::string& o : optionsIn(usageLine))
      EXPECT_NE(table.find("\n  " + o), std::string::npos) << c << " " << o << "\n" << table;
    for (const std::string& o : optionsIn(table)) {
      if (o == "--help") continue;
      const Ran taken = cli(c + " " + o, dir);
      EXPECT_EQ(taken.err.find("unknown option"), std::string::npos) << c << " " << o;
    }
  }
}

TEST(CliUsage, UnknownCommandsAndOptions) {
  vv::test::TempDir dir;
  struct Case {
    const char* name;
    const char* args;
    const char* message;  // the first line on standard error
    bool usage;           // followed by the usage of every command
  };
  const Case cases[] = {
      {"unknown command", "frobnicate x", "veskavue-cli: unknown command 'frobnicate'\n", true},
      {"help of an unknown command", "help frobnicate",
       "veskavue-cli: unknown command 'frobnicate'\n", true},
      {"no command", "", "usage: veskavue-cli COMMAND ARGS...\n", true},
      {"unknown option", "render --bogus in.fits out.bmp",
       "veskavue-cli render: unknown option '--bogus'\n", false},
      {"unknown option of extract", "extract --bogus",
       "veskavue-cli extract: unknown option '--bogus'\n", false},
      {"option of another command", "plates --width 3",
       "veskavue-cli plates: unknown option '--width'\n", false},
      {"value missing", "chart --dpi", "veskavue-cli chart: --dpi needs a value\n", false},
  };
  for (const Case& c : cases) {
    const Ran r = cli(c.args, dir);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_TRUE(startsWith(r.err, c.message)) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find("  veskavue-cli render [--auto") != std::string::npos, c.usage)
        << c.name << ": " << r.err;
  }
  // A negative number or angle is an operand, not an option.
  EXPECT_EQ(cli("angle parse -1:30", dir).out, "-1.5\n");
}

TEST(CliUsage, InputsThatCannotBeReadAreNamedWithTheReason) {
  vv::test::TempDir dir;
  // Root reads files of any mode: as root, the program runs without the two
  // capabilities that let it (it stays root, so it still reaches the build
  // tree wherever that is).
  const std::string unreadable = dir.write("unreadable.fits", std::string(2880, ' '));
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  const std::string asUser =
      ::getuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
  std::filesystem::create_directory(dir.path() / "folder.fits");
  struct Input {
    const char* name;
    const char* file;
    const char* reason;
  };
  const Input inputs[] = {{"missing", "none.fits", "No such file or directory"},
                          {"unreadable", "unreadable.fits", "Permission denied"},
                          {"folder", "folder.fits", "Is a directory"}};
  struct Command {
    const char* args;  // %s: the input
    int status;
    const char* option;  // the option the file is given with, before "cannot open"
    const char* after;   // what follows the reason on the line
  };
  // render and chart end as for a refused file, with the load's own message
  // (render still writes the picture of that message, as the viewer's BMP
  // batch does); the others, and chart for the files of its options, as for
  // bad usage.
  const Command commands[] = {
      {"render %s out.bmp", 1, "", " ("},
      {"render --out-dir . %s", 1, "", " ("},
      {"histogram %s", 2, "", "\n"},
      {"to8bit %s out.fits8", 2, "", "\n"},
      {"to8bit %s", 2, "", "\n"},
      {"chart %s out.png", 1, "", " ("},
      {"header %s", 2, "", "\n"},
      {"header --no-datamin %s", 2, "", "\n"},
      {"xy2sky %s 1 1", 2, "", "\n"},
      {"xy2sky --inverse %s 10 20", 2, "", "\n"},
      {"align %s %s out.fits", 2, "", "\n"},
      {"compare %s %s outdir", 2, "", "\n"},
      {"chart --marks %s in.fits out.png", 2, "--marks: ", "\n"},
      {"chart --regions %s in.fits out.png", 2, "--regions: ", "\n"},
      {"chart --catalog %s in.fits out.png", 2, "--catalog: ", "\n"},
      {"chart --list %s --out-dir charts --data .", 2, "--list: ", "\n"},
  };
  for (const Input& in : inputs) {
    for (const Command& c : commands) {
      std::string args = c.args;
      for (auto at = args.find("%s"); at != std::string::npos; at = args.find("%s"))
        args.replace(at, 2, in.file);
      const std::string command = args.substr(0, args.find(' '));
      const Ran r = cli(args, dir, asUser);
      const std::string name = std::string(in.name) + ": " + args;
      EXPECT_EQ(r.status, c.status) << name << ": " << r.err;
      EXPECT_EQ(r.out, "") << name;
      EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1).find(" (") != std::string::npos,
                std::string(c.after) == " (")
          << name << ": " << r.err;
      EXPECT_TRUE(startsWith(r.err, "veskavue-cli " + command + ": " + c.option + "cannot open '" +
                                        in.file + "': " + in.reason + c.after))
          << name << ": " << r.err;
    }
    for (const char* made : {"out.fits8", "out.fits", "outdir", "out.png", "charts"})
      EXPECT_FALSE(std::filesystem::exists(dir.path() / made)) << in.name << ": " << made;
  }
  // Without XDG_RUNTIME_DIR (root in a plain shell, a cron job) the chart's
  // start of Qt adds no warning of its own.
  const Ran bare = cli("chart none.fits out.png", dir, "env -u XDG_RUNTIME_DIR ");
  EXPECT_EQ(bare.err,
            "veskavue-cli chart: cannot open 'none.fits': No such file or directory (Error "
            "loading FITS file !)\n");
}

}  // namespace
