#include "fits/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

namespace vv {

namespace {

constexpr const char* kTempSuffix = ".vvpart";
constexpr std::size_t kTempSuffixLength = 7;
constexpr std::size_t kRandomLength = 6;
constexpr int kMaxLinks = 40;
// Room left in a folder entry's 255 bytes for ".", "." PID "-XXXXXX" ".vvpart".
constexpr std::size_t kMaxNameInTemp = 200;

// ---- The umask.

std::atomic<int> processUmask{-1};

mode_t umaskFromProc() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("Umask:"))
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  return 022;
}

mode_t newFileMode() {
  const int mask = processUmask.load(std::memory_order_relaxed);
  return 0666 & ~(mask >= 0 ? static_cast<mode_t>(mask) : umaskFromProc());
}

// ---- The temporary files being written, for the signal handler.

struct TempSlot {
  std::atomic<int> state{0};  // 0 free, 1 taken, 2 path ready
  char path[PATH_MAX];
};
TempSlot tempSlots[32];
static_assert(std::atomic<int>::is_always_lock_free);

int registerTemp(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(tempSlots)); ++i) {
    int expected = 0;
    if (!tempSlots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(tempSlots[i].path, path.c_str(), path.size() + 1);
    tempSlots[i].state.store(2, std::memory_order_release);
    return i;
  }
  return -1;  // the next writer in the folder removes it after a signal
}

void unregisterTemp(int slot) {
  if (slot >= 0) tempSlots[slot].state.store(0, std::memory_order_release);
}

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void removeTempsAndEnd(int sig) {
  const int saved = errno;
  for (TempSlot& s : tempSlots)
    if (s.state.load(std::memory_order_acquire) == 2) ::unlink(s.path);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);  // delivered when the handler returns
  errno = saved;
}

// ---- Names.

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The pid in a temporary file's name, or 0 when the name is not of that form.
pid_t tempOwner(const char* name) {
  const std::size_t n = std::strlen(name);
  const std::size_t tail = kRandomLength + kTempSuffixLength;
  if (name[0] != '.' || n < tail + 4 || std::strcmp(name + n - kTempSuffixLength, kTempSuffix) != 0)
    return 0;
  for (std::size_t i = n - tail; i < n - kTempSuffixLength; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return 0;
  std::size_t i = n - tail;
  if (name[--i] != '-') return 0;
  long long pid = 0, scale = 1;
  while (i > 1 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) {
    pid += (name[--i] - '0') * scale;
    scale *= 10;
    if (scale > 10000000000LL) return 0;
  }
  if (scale == 1 || name[i - 1] != '.' || i < 3 || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

// The file that path names, symbolic links followed; the last one may name a
// file that does not exist yet. Empty, with errno set, on a loop.
std::string followLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return path;
    const std::string link(buf.data(), static_cast<std::size_t>(n));
    path = link.starts_with("/") ? link : folderOf(path) + link;
  }
  errno = ELOOP;
  return {};
}

void removeStaleIn(const std::string& folder) {
  const std::string dirPath = folder.empty() ? std::string(".") : folder;
  DIR* dir = ::opendir(dirPath.c_str());
  if (!dir) return;
  const int dfd = ::dirfd(dir);
  const pid_t self = ::getpid();
  while (const dirent* e = ::readdir(dir)) {
    const pid_t owner = tempOwner(e->d_name);
    if (owner == 0 || owner == self) continue;
    if (::kill(owner, 0) == 0 || errno == EPERM) continue;  // its writer may be running
    const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Ours, and nobody writes it (a process of the same number in another
    // pid namespace would hold its lock).
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dfd, e->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

// Once a process has looked through a folder, temporary files left there
// later are for the next process: a batch into one large folder reads it once.
bool firstWriteIn(const std::string& folder) {
  static std::mutex lock;
  static std::set<std::string> seen;
  const std::lock_guard<std::mutex> hold(lock);
  return seen.insert(folder).second;
}

}  // namespace

void AtomicFile::prepareProcess() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  processUmask.store(static_cast<int>(mask));
  for (int sig : {SIGTERM, SIGINT}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
        old.sa_handler != SIG_DFL)
      continue;
    struct sigaction act {};
    act.sa_handler = removeTempsAndEnd;
    sigfillset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
  }
}

void AtomicFile::removeStaleTemporariesBeside(const std::string& target) {
  const std::string destination = followLinks(target);
  removeStaleIn(folderOf(destination.empty() ? target : destination));
}

AtomicFile::AtomicFile(const std::string& target) : buffer_(new unsigned char[kBufferSize]) {
  target_ = followLinks(target);
  if (target_.empty()) {
    target_ = target;
    fail(errno);
    return;
  }
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    targetRefused_ = true;
    if (S_ISDIR(st.st_mode)) {
      fail(EISDIR);
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      failWith(EINVAL, "Not a regular file");
      return;
    }
    // A file nobody may write is read-only, also for a user whom the system
    // would let replace it.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      fail(EACCES);
      return;
    }
    if (::access(target_.c_str(), W_OK) != 0) {
      fail(errno);
      return;
    }
    targetRefused_ = false;
    keepMode_ = true;
    replacedMode_ = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    fail(errno);
    return;
  }
  const std::string dir = folderOf(target_);
  if (firstWriteIn(dir)) removeStaleIn(dir);
  std::string name = target_.substr(dir.size());
  if (name.size() > kMaxNameInTemp) name.resize(kMaxNameInTemp);
  std::string pattern =
      dir + "." + name + "." + std::to_string(::getpid()) + "-XXXXXX" + kTempSuffix;
  fd_ = ::mkostemps(pattern.data(), static_cast<int>(kTempSuffixLength), O_CLOEXEC);
  if (fd_ < 0) {
    fail(errno);
    return;
  }
  temp_ = pattern;
  slot_ = registerTemp(temp_);
  ::flock(fd_, LOCK_EX | LOCK_NB);  // a new file: nobody else holds it
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  unregisterTemp(slot_);
}

void AtomicFile::fail(int err) {
  if (!error_.empty()) return;
  errorCode_ = err != 0 ? err : EIO;
  error_ = std::strerror(errorCode_);
}

void AtomicFile::failWith(int err, const char* reason) {
  if (!error_.empty()) return;
  errorCode_ = err;
  error_ = reason;
}

bool AtomicFile::writeAll(const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd_, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return false;
    }
    if (put == 0) {
      fail(ENOSPC);
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool AtomicFile::flush() {
  if (!ok()) return false;
  const std::size_t n = used_;
  used_ = 0;
  return writeAll(buffer_.get(), n);
}

bool AtomicFile::write(const void* data, std::size_t n) {
  if (!ok() || n == 0) return ok();
  const auto* p = static_cast<const unsigned char*>(data);
  if (used_ + n <= kBufferSize) {
    std::memcpy(buffer_.get() + used_, p, n);
    used_ += n;
    return true;
  }
  if (!flush()) return false;
  if (n >= kBufferSize / 4) return writeAll(p, n);
  std::memcpy(buffer_.get(), p, n);
  used_ = n;
  return true;
}

unsigned char* AtomicFile::append(std::size_t n) {
  if (n > kBufferSize) fail(EINVAL);  // a caller's fault; the file must not pass as complete
  if ((used_ + n > kBufferSize && !flush()) || !ok()) return nullptr;
  unsigned char* p = buffer_.get() + used_;
  used_ += n;
  return p;
}

off_t AtomicFile::reserve(std::uint64_t n) {
  if (!flush()) return -1;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0 || ::lseek(fd_, static_cast<off_t>(n), SEEK_CUR) < 0) {
    fail(errno);
    return -1;
  }
  // The disk space at once: a disk too full for the file fails here, before
  // the bytes are made, and the file system does not look for room block by
  // block while they are written. A file system without fallocate finds the
  // room as the bytes come.
  if (n > 0) {
    int r;
    do {
      r = ::fallocate(fd_, 0, at, static_cast<off_t>(n));
    } while (r != 0 && errno == EINTR);
    if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
      fail(errno);
      return -1;
    }
  }
  return at;
}

bool AtomicFile::writeAt(off_t at, const void* data, std::size_t n) {
  if (!flush()) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const ssize_t put = ::pwrite(fd_, p, n, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      fail(put < 0 ? errno : ENOSPC);
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
    at += put;
  }
  return true;
}

bool AtomicFile::writeZeros(std::size_t n) {
  static const unsigned char zeros[4096] = {};
  while (n > 0 && ok()) {
    const std::size_t take = n < sizeof zeros ? n : sizeof zeros;
    write(zeros, take);
    n -= take;
  }
  return ok();
}

bool AtomicFile::commit() { return commit(keepMode_ ? replacedMode_ : newFileMode()); }

bool AtomicFile::commit(mode_t mode) {
  if (!flush()) return false;
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) fail(errno);
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
  if (!ok()) return false;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    fail(errno);
    return false;
  }
  committed_ = true;
  unregisterTemp(slot_);
  slot_ = -1;
  // The rename lasts once the folder is on the disk.
  const std::string dir = folderOf(target_);
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace vv
