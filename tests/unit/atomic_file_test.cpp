// AtomicFile replacing what is there: permission bits, read-only and special
// targets, symbolic links, and the temporary files of writers that were
// killed.
#include "fits/atomic_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vv::AtomicFile;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "vv-atomic-XXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const std::string& p, const std::string& text, mode_t mode) {
    std::ofstream(p, std::ios::binary) << text;
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
  }
  static mode_t modeOf(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool write(const std::string& target, const std::string& text,
                    std::string* error = nullptr) {
    AtomicFile f(target);
    f.write(text.data(), text.size());
    const bool ok = f.commit();
    if (error) *error = f.error();
    return ok;
  }
  // A temporary file as a writer of process pid leaves it.
  std::string tempOf(const std::string& name, pid_t pid) const {
    const std::string t = path("." + name + "." + std::to_string(pid) + "-AbC123.vvpart");
    std::ofstream(t) << "partial";
    return t;
  }
  // The number of a process that has ended.
  static pid_t endedProcess() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int ws = 0;
    waitpid(pid, &ws, 0);
    return pid;
  }

  fs::path dir;
};

TEST_F(AtomicFileTest, ReplacementKeepsTheReplacedFilesPermissionBits) {
  for (mode_t mode : {0600, 0640, 0664, 0755}) {
    const std::string p = path("kept");
    put(p, "old", mode);
    ASSERT_TRUE(write(p, "new")) << std::oct << mode;
    EXPECT_EQ(read(p), "new");
    EXPECT_EQ(modeOf(p), mode) << std::oct << mode;
    fs::remove(p);
  }
  // A new file: what the umask leaves of 0666.
  const mode_t old = ::umask(027);
  ASSERT_TRUE(write(path("new"), "x"));
  ::umask(old);
  EXPECT_EQ(modeOf(path("new")), 0640u);
}

// prepareProcess reads the umask once, before any thread could race with the
// reading (which sets it for a moment); later files keep that value.
TEST_F(AtomicFileTest, PrepareProcessReadsTheUmaskOnce) {
  const pid_t pid = fork();
  if (pid == 0) {
    ::umask(027);
    AtomicFile::prepareProcess();
    ::umask(0);
    const bool ok = write(path("prepared"), "x");
    struct stat st {};
    _exit(ok && ::stat(path("prepared").c_str(), &st) == 0 && (st.st_mode & 07777) == 0640 ? 0 : 1);
  }
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0)
      << "mode " << std::oct << modeOf(path("prepared"));
}

TEST_F(AtomicFileTest, TargetsThatMayNotBeReplacedAreRefusedAndKept) {
  put(path("readonly"), "old", 0444);
  put(path("nobody"), "old", 0);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  fs::create_directory(path("folder"));
  const struct {
    const char* name;
    const char* error;
  } cases[] = {
      {"readonly", "Permission denied"},
      {"nobody", "Permission denied"},
      {"fifo", "Not a regular file"},
      {"folder", "Is a directory"},
  };
  const std::vector<std::string> before = entries();
  for (const auto& c : cases) {
    AtomicFile f(path(c.name));
    EXPECT_FALSE(f.ok()) << c.name;
    EXPECT_TRUE(f.targetRefused()) << c.name;
    EXPECT_EQ(f.error(), c.error) << c.name;
    EXPECT_FALSE(f.write("new", 3)) << c.name;
    EXPECT_FALSE(f.commit()) << c.name;
    EXPECT_EQ(entries(), before) << c.name << ": nothing made beside it";
  }
  EXPECT_EQ(read(path("readonly")), "old");
  EXPECT_EQ(modeOf(path("readonly")), 0444u);
  EXPECT_TRUE(fs::is_fifo(path("fifo")));
  // A folder that does not exist: nothing to refuse, the creation fails.
  AtomicFile missing(path("no/such/file"));
  EXPECT_FALSE(missing.ok());
  EXPECT_FALSE(missing.targetRefused());
}

TEST_F(AtomicFileTest, ASymbolicLinkIsWrittenThroughToTheFileItNames) {
  fs::create_directory(path("real"));
  put(path("real/file"), "old", 0600);
  fs::create_symlink("real/file", path("link"));           // relative
  fs::create_symlink(path("link"), path("link-to-link"));  // absolute, to a link
  ASSERT_TRUE(write(path("link-to-link"), "new"));
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_TRUE(fs::is_symlink(path("link-to-link")));
  EXPECT_EQ(read(path("real/file")), "new");
  EXPECT_EQ(modeOf(path("real/file")), 0600u);
  // A link to a file not made yet makes that file.
  fs::create_symlink("real/later", path("dangling"));
  ASSERT_TRUE(write(path("dangling"), "later"));
  EXPECT_TRUE(fs::is_symlink(path("dangling")));
  EXPECT_EQ(read(path("real/later")), "later");
  // A link to a read-only file is refused like the file.
  put(path("real/ro"), "old", 0444);
  fs::create_symlink("real/ro", path("to-ro"));
  EXPECT_FALSE(write(path("to-ro"), "new"));
  EXPECT_EQ(read(path("real/ro")), "old");
  // A loop is an error, not a hang.
  fs::create_symlink("loop-b", path("loop-a"));
  fs::create_symlink("loop-a", path("loop-b"));
  std::string error;
  EXPECT_FALSE(write(path("loop-a"), "x", &error));
  EXPECT_EQ(error, "Too many levels of symbolic links");
  EXPECT_EQ(std::vector<std::string>(
                {"dangling", "link", "link-to-link", "loop-a", "loop-b", "real", "to-ro"}),
            entries());
}

TEST_F(AtomicFileTest, TemporaryFilesOfEndedWritersGoThoseOfLiveOnesStay) {
  const pid_t ended = endedProcess();
  const std::string stale = tempOf("out.bmp", ended);
  const std::string live = tempOf("other.fits", getppid());  // a running process
  const std::string own = tempOf("mine", getpid());          // this one's, maybe in another thread
  std::ofstream(path(".notes.1-AbC123.txt")) << "not a temporary file";
  std::ofstream(path("out.bmp." + std::to_string(ended) + "-AbC123.vvpart")) << "no leading dot";
  ASSERT_TRUE(write(path("out.bmp"), "picture"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(own));
  EXPECT_EQ(entries().size(), 5u);
}

// Reserved bytes have their disk space at once, so a file that cannot have it
// fails before its bytes are made, not after.
TEST_F(AtomicFileTest, ReservedBytesTakeTheirRoomAtOnce) {
  {
    const int probe = ::open(path("probe").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(probe, 0);
    const bool supported = ::fallocate(probe, 0, 0, 4096) == 0;
    ::close(probe);
    ::unlink(path("probe").c_str());
    if (!supported) GTEST_SKIP() << "the test folder's file system has no fallocate";
  }
  constexpr std::uint64_t kReserved = std::uint64_t{8} << 20;
  {
    AtomicFile f(path("room.bmp"));
    f.write("BM", 2);
    ASSERT_EQ(f.reserve(kReserved), 2);
    struct stat st {};
    ASSERT_EQ(::fstat(f.descriptor(), &st), 0);
    EXPECT_GE(std::uint64_t(st.st_blocks) * 512, kReserved) << "the room is taken, not promised";
    EXPECT_EQ(std::uint64_t(st.st_size), 2 + kReserved);
  }
  // Under a file size limit of 1 MiB an 8 MiB reservation fails at once with
  // the system's reason, and nothing reaches the target.
  const pid_t pid = fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    bool failedAtOnce = false;
    {
      AtomicFile f(path("limited.bmp"));
      f.write("BM", 2);
      const off_t at = f.reserve(kReserved);
      failedAtOnce = at < 0 && !f.ok() && f.errorCode() == EFBIG && !f.commit();
    }
    _exit(failedAtOnce ? 0 : 1);
  }
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  ASSERT_TRUE(WIFEXITED(ws));
  EXPECT_EQ(WEXITSTATUS(ws), 0) << "1: the reservation passed or failed for another reason";
  EXPECT_EQ(entries(), std::vector<std::string>{}) << "no target, no temporary file";
}

// A child writes and waits; the parent kills it as a user or a shutdown would.
struct Writer {
  pid_t pid = -1;
  std::string temp;  // the file the child was writing
};

Writer startWriter(const std::string& target, bool prepared) {
  int ready[2];
  if (pipe(ready) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    if (prepared) AtomicFile::prepareProcess();
    AtomicFile f(target);
    f.write("partial", 7);
    f.reserve(1 << 20);
    char c = f.ok() ? 1 : 0;
    (void)!::write(ready[1], &c, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  const bool ok = read(ready[0], &c, 1) == 1 && c == 1;
  close(ready[0]);
  Writer w;
  w.pid = ok ? pid : -1;
  const std::string folder = fs::path(target).parent_path().string();
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().ends_with(".vvpart")) w.temp = e.path().string();
  return w;
}

TEST_F(AtomicFileTest, AKilledWritersTemporaryFileIsRemovedByTheNextWriter) {
  put(path("copy8.fits"), "old", 0644);
  const Writer w = startWriter(path("copy8.fits"), true);
  ASSERT_GT(w.pid, 0);
  ASSERT_FALSE(w.temp.empty());
  ASSERT_EQ(kill(w.pid, SIGKILL), 0);
  int ws = 0;
  ASSERT_EQ(waitpid(w.pid, &ws, 0), w.pid);
  EXPECT_TRUE(fs::exists(w.temp)) << "kill -9 leaves it";
  EXPECT_EQ(read(path("copy8.fits")), "old");
  ASSERT_TRUE(write(path("copy8.fits"), "new"));
  EXPECT_FALSE(fs::exists(w.temp));
  EXPECT_EQ(entries(), std::vector<std::string>{"copy8.fits"});
}

TEST_F(AtomicFileTest, TermAndIntRemoveTheFileBeingWritten) {
  for (int sig : {SIGTERM, SIGINT}) {
    const Writer w = startWriter(path("out.png"), true);
    ASSERT_GT(w.pid, 0);
    ASSERT_FALSE(w.temp.empty());
    ASSERT_EQ(kill(w.pid, sig), 0);
    int ws = 0;
    ASSERT_EQ(waitpid(w.pid, &ws, 0), w.pid);
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig) << "the signal still ends it: " << sig;
    EXPECT_FALSE(fs::exists(w.temp)) << sig;
    EXPECT_TRUE(entries().empty()) << sig;
  }
  // Without prepareProcess a signal leaves it to the next writer.
  const Writer w = startWriter(path("out.png"), false);
  ASSERT_GT(w.pid, 0);
  kill(w.pid, SIGTERM);
  int ws = 0;
  waitpid(w.pid, &ws, 0);
  EXPECT_TRUE(fs::exists(w.temp));
}

}  // namespace
