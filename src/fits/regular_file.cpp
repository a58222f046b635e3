#include "fits/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vv {

std::string FileRefusal::text(const std::string& path) const {
  if (notRegular) return path + " is not a regular file";
  if (error == ENOENT) return "no file " + path;
  return "cannot open " + path + ": " + std::strerror(error);
}

int openRegularFile(const std::string& path, FileRefusal* refusal) {
  FileRefusal ignored;
  FileRefusal& why = refusal ? *refusal : ignored;
  why = FileRefusal{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why.error = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why.error = errno;
    why.notRegular = true;
    ::close(fd);
    return -1;
  }
  // Reads of a regular file never wait on O_NONBLOCK; taken off all the same,
  // for what the descriptor is handed to.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool isReadableRegularFile(const std::string& path, std::string* error) {
  FileRefusal refusal;
  const int fd = openRegularFile(path, &refusal);
  if (fd < 0) {
    if (error) *error = refusal.text(path);
    return false;
  }
  ::close(fd);
  return true;
}

bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string* bytes,
                     std::string* error, FileRefusal* refusal) {
  FileRefusal ignored;
  FileRefusal& why = refusal ? *refusal : ignored;
  const int fd = openRegularFile(path, &why);
  if (fd < 0) {
    if (error) *error = why.text(path);
    return false;
  }
  // Room for the file as it stands and one byte more (to see its end), grown
  // when it grows meanwhile.
  struct stat st {};
  const std::size_t size = ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  bytes->assign(std::min(maxBytes, std::max<std::size_t>(size + 1, 4096)), '\0');
  std::size_t got = 0;
  while (got < maxBytes) {
    if (got == bytes->size()) bytes->resize(std::min(maxBytes, 2 * bytes->size()));
    const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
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
