#include "fits/fits_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fits/image_display.h"

namespace vv {

namespace {

// One read(2) that survives signals; 0 at the end of the file and on errors.
std::size_t readSome(int fd, unsigned char* dst, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, dst, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

}  // namespace

std::unique_ptr<FitsReader> FitsReader::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<FitsReader>(new FitsReader(fd));
}

FitsReader::FitsReader(int fd) : fd_(fd), buffer_(new unsigned char[kBufferSize]) {}

FitsReader::~FitsReader() { ::close(fd_); }

std::size_t FitsReader::readThroughBuffer(void* dst, std::size_t n) {
  auto* out = static_cast<unsigned char*>(dst);
  std::size_t stored = 0;
  while (stored < n) {
    if (begin_ == end_) {
      const std::size_t wanted = n - stored;
      if (n >= kBufferSize) {
        // Large reads bypass the buffer once it is drained, also for a short
        // rest: no point copying twice, and the next large read starts with
        // an empty buffer.
        const std::size_t got = readSome(fd_, out + stored, wanted);
        if (got == 0) break;
        fileOffset_ += got;
        stored += got;
        continue;
      }
      begin_ = 0;
      end_ = readSome(fd_, buffer_.get(), kBufferSize);
      if (end_ == 0) break;
      fileOffset_ += end_;
    }
    const std::size_t take = std::min(end_ - begin_, n - stored);
    std::memcpy(out + stored, buffer_.get() + begin_, take);
    begin_ += take;
    stored += take;
  }
  return stored;
}

std::unique_ptr<FitsReader> OpenFitsFile(const std::string& path, ImageDisplay& display) {
  auto reader = FitsReader::open(path);
  if (!reader) reportLoadFailure(display, kErrorLoadingFitsFile);
  return reader;
}

void reportLoadFailure(ImageDisplay& display, const std::string& text) {
  display.beep();
  display.paintText(text);
}

}  // namespace vv
