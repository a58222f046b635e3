#include "fits/fits_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fits/image_display.h"
#include "fits/plain_image.h"
#include "fits/regular_file.h"
#include "fits/row_reader.h"

namespace vv {

std::unique_ptr<FitsReader> FitsReader::open(const std::string& path, std::string* failure) {
  std::string ignored;
  std::string& why = failure ? *failure : ignored;
  why = kErrorLoadingFitsFile;
  FileRefusal refusal;
  const int fd = openRegularFile(path, &refusal);
  if (fd < 0) {
    if (refusal.notRegular) why = kNotRegularFile;
    return nullptr;
  }
  if (needsPlainImage(fd)) {
    const int plain = decodeToPlainImage(fd, &why);
    ::close(fd);
    if (plain < 0) return nullptr;
    why.clear();
    return std::unique_ptr<FitsReader>(new FitsReader(plain, true));
  }
  why.clear();
  return std::unique_ptr<FitsReader>(new FitsReader(fd, false));
}

FitsReader::FitsReader(int fd, bool decoded)
    : fd_(fd), buffer_(new unsigned char[kBufferSize]), decoded_(decoded) {}

std::uint64_t FitsReader::size() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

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
        const std::size_t got = readAt(fd_, out + stored, wanted, fileOffset_);
        if (got == 0) break;
        fileOffset_ += got;
        stored += got;
        continue;
      }
      begin_ = 0;
      end_ = readAt(fd_, buffer_.get(), kBufferSize, fileOffset_);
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
  std::string failure;
  auto reader = FitsReader::open(path, &failure);
  if (!reader) reportLoadFailure(display, failure);
  return reader;
}

void reportLoadFailure(ImageDisplay& display, const std::string& text) {
  display.beep();
  display.paintText(text);
}

}  // namespace vv
