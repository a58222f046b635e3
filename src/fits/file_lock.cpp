#include "fits/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace vv {

namespace {

constexpr std::chrono::milliseconds kDefaultWait{5000};
std::atomic<long long> waitSet{0};

}  // namespace

std::chrono::milliseconds lockWait() {
  const long long set = waitSet.load(std::memory_order_relaxed);
  return set > 0 ? std::chrono::milliseconds(set) : kDefaultWait;
}

void setLockWait(std::chrono::milliseconds wait) {
  waitSet.store(wait.count(), std::memory_order_relaxed);
}

FileLock::FileLock(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string lockPath = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
  const int fd = ::open(lockPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = lockPath + ": " + std::strerror(errno);
    return;
  }
  const auto wait = lockWait();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Tried again every few milliseconds: a writer holds it for one write.
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error_ = lockPath + ": " + std::strerror(errno);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      const auto seconds = std::chrono::duration<double>(wait).count();
      char shown[32];
      std::snprintf(shown, sizeof shown, "%g", seconds);
      error_ =
          path + " is locked by another program (its folder held for more than " + shown + " s)";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

}  // namespace vv
