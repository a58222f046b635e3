#include "cut_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fits/atomic_file.h"

extern char** environ;

namespace getdss {
namespace {

std::string textArgument(const char* s) { return s ? std::string("+") + s : std::string("-"); }

bool parseText(const std::string& a, const char*& out) {
  if (a == "-") {
    out = nullptr;
    return true;
  }
  if (a.empty() || a[0] != '+') return false;
  out = a.c_str() + 1;
  return true;
}

std::string bitsArgument(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  static const char* digits = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, bits >>= 4) s[static_cast<std::size_t>(i)] = digits[bits & 15];
  return s;
}

bool parseBits(const std::string& a, double& out) {
  if (a.size() != 16) return false;
  std::uint64_t bits = 0;
  for (char c : a) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    bits = bits << 4 | static_cast<std::uint64_t>(d);
  }
  std::memcpy(&out, &bits, sizeof out);
  return true;
}

bool parseInteger(const std::string& a, long& out) {
  if (a.empty() || a.size() > 18) return false;
  std::size_t i = a[0] == '-' ? 1 : 0;
  if (i == a.size()) return false;
  long v = 0;
  for (; i < a.size(); ++i) {
    if (a[i] < '0' || a[i] > '9') return false;
    v = v * 10 + (a[i] - '0');
  }
  out = a[0] == '-' ? -v : v;
  return true;
}

// Milliseconds left until deadline, at least 0.
constexpr std::size_t kMaxReport = 1 << 16;

int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void reap(pid_t pid) {
  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<std::string> cutArguments(const ImageRequest& r, const char* plateName,
                                      const char* answerFile) {
  return {kCutHelperName,
          std::to_string(::getpid()),
          textArgument(r.supplementDir),
          textArgument(r.dataDir),
          textArgument(r.resultFile),
          std::to_string(r.source),
          std::to_string(r.promptForCd),
          std::to_string(r.subsample),
          bitsArgument(r.ra),
          bitsArgument(r.dec),
          bitsArgument(r.width),
          bitsArgument(r.height),
          textArgument(r.programName),
          textArgument(r.cdPromptStart),
          textArgument(r.cdPromptEnd),
          textArgument(plateName),
          textArgument(answerFile)};
}

bool parseCutArguments(const std::vector<std::string>& a, CutArguments& out) {
  if (a.size() != 16) return false;
  ImageRequest& r = out.request;
  r = ImageRequest{};
  long source = 0, prompt = 0, subsample = 0;
  if (!(parseInteger(a[0], out.parent) && parseText(a[1], r.supplementDir) &&
        parseText(a[2], r.dataDir) && parseText(a[3], r.resultFile) && parseInteger(a[4], source) &&
        parseInteger(a[5], prompt) && parseInteger(a[6], subsample) && parseBits(a[7], r.ra) &&
        parseBits(a[8], r.dec) && parseBits(a[9], r.width) && parseBits(a[10], r.height) &&
        parseText(a[11], r.programName) && parseText(a[12], r.cdPromptStart) &&
        parseText(a[13], r.cdPromptEnd) && parseText(a[14], out.plateName) &&
        parseText(a[15], out.answerFile)))
    return false;
  if (source < INT32_MIN || source > INT32_MAX || prompt < 0 || prompt > 255 ||
      subsample < INT32_MIN || subsample > INT32_MAX)
    return false;
  r.source = static_cast<int32_t>(source);
  r.promptForCd = static_cast<uint8_t>(prompt);
  r.subsample = static_cast<int32_t>(subsample);
  return true;
}

int runCutProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& resultFile, int timeLimitMs) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return GETDSS_INTERNAL;
  // The child's descriptor 3 is a copy of the write end, made in the child
  // after its 0 and 2 are opened: the write end is moved above all three, as
  // at 3 it would stay close-on-exec there and at 0 or 2 it would be replaced.
  const int writeEnd = ::fcntl(report[1], F_DUPFD_CLOEXEC, kReportDescriptor + 1);
  ::close(report[1]);
  if (writeEnd < 0) {
    ::close(report[0]);
    return GETDSS_INTERNAL;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  // What a crashing decoder (or the C library about it) prints is no message
  // for the caller's user; the helper's own come through the report.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd, kReportDescriptor);
  posix_spawnattr_init(&attr);
  // The helper starts with no signal blocked and the usual dispositions,
  // whatever its caller set.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS, SIGABRT})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(writeEnd);
  if (spawned != 0) {
    ::close(report[0]);
    return GETDSS_INTERNAL;
  }

  // The result byte and the helper's messages, up to the end of the pipe (or
  // the helper's end without them).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
  std::string received;
  bool ended = false;
  while (!ended) {
    pollfd p{report[0], POLLIN, 0};
    const int n = ::poll(&p, 1, millisecondsLeft(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the time is up
    char buf[4096];
    const ssize_t got = ::read(report[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0 && received.size() < kMaxReport)
      received.append(buf, static_cast<std::size_t>(got));
    ended = got <= 0;
  }
  const int result =
      !received.empty() && static_cast<unsigned char>(received[0]) <= GETDSS_SURVEY_CONFIG
          ? static_cast<unsigned char>(received[0])
          : -1;
  if (result >= 0 && received.size() > 1) std::fputs(received.c_str() + 1, stderr);
  ::close(report[0]);
  if (!ended) ::kill(pid, SIGKILL);
  reap(pid);
  if (result >= 0) return result;  // the result file is complete, or was never made
  vv::AtomicFile::removeStaleTemporariesBeside(resultFile);
  return GETDSS_PLATE_UNREADABLE;
}

}  // namespace getdss
