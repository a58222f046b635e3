#include "links/peer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vv {

namespace {

// A descriptor of the regular file at path, or -1 with *error set.
int openRegular(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    if (error)
      *error = e == ENOENT ? "no file " + path : "cannot open " + path + ": " + std::strerror(e);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (error) *error = path + " is not a regular file";
    return -1;
  }
  return fd;
}

}  // namespace

bool isReadableRegularFile(const std::string& path, std::string* error) {
  const int fd = openRegular(path, error);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string* bytes,
                     std::string* error) {
  const int fd = openRegular(path, error);
  if (fd < 0) return false;
  bytes->assign(maxBytes, '\0');
  std::size_t got = 0;
  while (got < maxBytes) {
    const ssize_t n = ::read(fd, bytes->data() + got, maxBytes - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      if (error) *error = "cannot read " + path + ": " + std::strerror(e);
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes->resize(got);
  return true;
}

}  // namespace vv
