// The advisory lock that writers of a shared file take around reading,
// changing and renaming it, so that two programs writing different parts of
// one settings file at the same time both keep their part.
#pragma once

#include <chrono>
#include <string>

namespace vv {

// flock(2) on the folder that holds path, held while this lives: the file
// itself is replaced by each write (a lock on it would be on the old file),
// and the folder leaves no lock file behind. A lock another program holds is
// waited for at most lockWait() (5 s unless setLockWait set another) and then
// reported, not waited on further.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Why the lock is not held: "<folder>: <reason>", or "<path> is locked by
  // another program (its folder held for more than N s)".
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

std::chrono::milliseconds lockWait();
// For tests: the wait of every later FileLock (0 gives 5 s back).
void setLockWait(std::chrono::milliseconds wait);

}  // namespace vv
