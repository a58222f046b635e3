#include "fits/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vv {

namespace {

mode_t newFileMode() {
  // umask can only be read by setting it; the program has one thread here.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

AtomicFile::AtomicFile(const std::string& target)
    : target_(target), buffer_(new unsigned char[kBufferSize]) {
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = dir + "." + name + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd_ < 0) {
    fail(errno);
    return;
  }
  temp_ = buf.data();
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFile::fail(int err) {
  if (!error_.empty()) return;
  errorCode_ = err != 0 ? err : EIO;
  error_ = std::strerror(errorCode_);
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
  return at;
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

bool AtomicFile::commit() { return commit(newFileMode()); }

bool AtomicFile::commit(mode_t mode) {
  if (!flush()) return false;
  if (::fchmod(fd_, mode) != 0) fail(errno);
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
  if (!ok()) return false;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    fail(errno);
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace vv
