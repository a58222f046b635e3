// veskavue-cli's BMP and 8-bit copies replacing what is there, run as a user
// runs them: the replaced file's mode is kept, a read-only target or a FIFO is
// refused and stays, a symbolic link is written through, and the temporary
// file of a conversion killed with SIGKILL is removed by the next one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct CliRun {
  int status = -1;  // the exit status; -1 when killed or not finished in time
  std::string err;
};

// Runs the program in folder with args, standard error to a file, at most
// limit long.
pid_t spawnIn(const fs::path& folder, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const std::string err = (folder / "stderr.txt").string();
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

std::string text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

CliRun finish(pid_t pid, const fs::path& folder,
              std::chrono::seconds limit = std::chrono::seconds(20)) {
  CliRun r;
  const auto end = std::chrono::steady_clock::now() + limit;
  int ws = 0;
  while (waitpid(pid, &ws, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &ws, 0);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  r.err = text(folder / "stderr.txt");
  fs::remove(folder / "stderr.txt");
  return r;
}

class CliWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "vv-cli-writes-XXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir = t;
    ASSERT_EQ(finish(spawnIn(dir, {STAR_FIELD, "field.fits", "300", "200", "16"}), dir).status, 0);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  CliRun cli(const std::vector<std::string>& args) {
    std::vector<std::string> all{VESKAVUE_CLI};
    all.insert(all.end(), args.begin(), args.end());
    return finish(spawnIn(dir, all), dir, std::chrono::seconds(5));
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  fs::path dir;
};

struct Writer {
  const char* name;
  std::vector<std::string> args;  // the target comes last
  const char* magic;              // how the written file begins
};

const Writer kWriters[] = {
    {"BMP", {"render", "field.fits"}, "BM"},
    {"8-bit copy", {"to8bit", "field.fits"}, "SIMPLE"},
};

std::vector<std::string> withTarget(std::vector<std::string> args, const std::string& target) {
  args.push_back(target);
  return args;
}

TEST_F(CliWritesTest, ReplacingKeepsTheModeAndWritesThroughALink) {
  for (const Writer& w : kWriters) {
    std::ofstream(dir / "out") << "old";
    ASSERT_EQ(chmod((dir / "out").c_str(), 0600), 0);
    EXPECT_EQ(cli(withTarget(w.args, "out")).status, 0) << w.name;
    EXPECT_TRUE(text(dir / "out").starts_with(w.magic)) << w.name;
    EXPECT_EQ(modeOf(dir / "out"), 0600u) << w.name;

    std::ofstream(dir / "out") << "old";
    fs::create_symlink("out", dir / "link");
    EXPECT_EQ(cli(withTarget(w.args, "link")).status, 0) << w.name;
    EXPECT_TRUE(fs::is_symlink(dir / "link")) << w.name;
    EXPECT_TRUE(text(dir / "out").starts_with(w.magic)) << w.name;
    EXPECT_EQ(entries(), (std::vector<std::string>{"field.fits", "link", "out"})) << w.name;
    fs::remove(dir / "link");
    fs::remove(dir / "out");
  }
}

TEST_F(CliWritesTest, ReadOnlyTargetsAndFifosAreRefusedAndStay) {
  std::ofstream(dir / "readonly") << "old";
  ASSERT_EQ(chmod((dir / "readonly").c_str(), 0444), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  const struct {
    const char* target;
    const char* reason;
  } targets[] = {{"readonly", "Permission denied"}, {"fifo", "Not a regular file"}};
  for (const Writer& w : kWriters)
    for (const auto& t : targets) {
      const CliRun r = cli(withTarget(w.args, t.target));
      EXPECT_EQ(r.status, 1) << w.name << " " << t.target << ": refused, in time";
      EXPECT_NE(r.err.find(t.reason), std::string::npos)
          << w.name << " " << t.target << ": " << r.err;
      EXPECT_EQ(entries(), (std::vector<std::string>{"field.fits", "fifo", "readonly"})) << w.name;
    }
  EXPECT_EQ(text(dir / "readonly"), "old");
  EXPECT_EQ(modeOf(dir / "readonly"), 0444u);
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

// A target that is the input, by its own name, another spelling, a symbolic
// link or a hard link, is refused by every writer before anything is
// written; the input keeps its bytes. The input is named as a picture so
// that each writer takes the name as a target of its kind.
TEST_F(CliWritesTest, TargetThatIsTheInputIsRefusedByEveryWriter) {
  fs::copy_file(dir / "field.fits", dir / "in.png");
  fs::create_symlink("in.png", dir / "alias.png");
  fs::create_hard_link(dir / "in.png", dir / "hard.png");
  const std::string before = text(dir / "in.png");
  const struct {
    const char* name;
    std::vector<std::string> args;  // the target comes last
  } writers[] = {
      {"render", {"render", "--no-auto", "in.png"}},
      {"to8bit", {"to8bit", "in.png"}},
      {"chart", {"chart", "--no-auto", "in.png"}},
  };
  const char* spellings[] = {"in.png", "./in.png", "alias.png", "hard.png"};
  const std::vector<std::string> files = {"alias.png", "field.fits", "hard.png", "in.png"};
  for (const auto& w : writers)
    for (const char* target : spellings) {
      const CliRun r = cli(withTarget(w.args, target));
      EXPECT_EQ(r.status, 1) << w.name << " onto " << target << ": " << r.err;
      EXPECT_NE(r.err.find("The target is the FITS file itself !"), std::string::npos)
          << w.name << " onto " << target << ": " << r.err;
      EXPECT_TRUE(text(dir / "in.png") == before) << w.name << " onto " << target;
      EXPECT_EQ(entries(), files) << w.name << " onto " << target;
    }
}

// A file that opens but cannot be decoded (a damaged gzip file) ends every
// command with the status of work that failed, 1, and the load's message.
TEST_F(CliWritesTest, AnUndecodableFileGivesOneStatusInEveryCommand) {
  std::ofstream(dir / "bad.fits.gz", std::ios::binary)
      << std::string("\x1f\x8b\x08\0", 4) << std::string(3000, '\x55');
  const struct {
    const char* name;
    std::vector<std::string> args;
  } commands[] = {
      {"render", {"render", "bad.fits.gz", "out.bmp"}},
      {"to8bit", {"to8bit", "bad.fits.gz", "out.fits"}},
      {"header", {"header", "bad.fits.gz"}},
      {"histogram", {"histogram", "bad.fits.gz"}},
      {"xy2sky", {"xy2sky", "bad.fits.gz", "1", "1"}},
      {"chart", {"chart", "--no-auto", "bad.fits.gz", "out.pdf"}},
  };
  for (const auto& c : commands) {
    const CliRun r = cli(c.args);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("Error loading FITS file !"), std::string::npos)
        << c.name << ": " << r.err;
  }
}

TEST_F(CliWritesTest, AKilledConversionsTemporaryFileIsRemovedByTheNext) {
  // Large enough that the conversion is still writing when it is killed.
  ASSERT_EQ(finish(spawnIn(dir, {STAR_FIELD, "big.fits", "8000", "4000", "16"}), dir).status, 0);
  fs::path temp;
  for (int attempt = 0; attempt < 5 && temp.empty(); ++attempt) {
    const pid_t pid = spawnIn(dir, {VESKAVUE_CLI, "to8bit", "big.fits", "big.fits8"});
    ASSERT_GT(pid, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int ws = 0;
    while (temp.empty() && waitpid(pid, &ws, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < end) {
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().ends_with(".vvpart")) temp = e.path();
      if (temp.empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &ws, 0);
    fs::remove(dir / "big.fits8");  // a run that finished first
    if (!fs::exists(temp)) temp.clear();
  }
  ASSERT_FALSE(temp.empty()) << "no conversion was caught while writing";
  EXPECT_FALSE(fs::exists(dir / "big.fits8"));
  EXPECT_EQ(cli({"to8bit", "field.fits", "small.fits8"}).status, 0);
  EXPECT_FALSE(fs::exists(temp)) << temp;
  EXPECT_EQ(entries(), (std::vector<std::string>{"big.fits", "field.fits", "small.fits8"}));
}

}  // namespace
