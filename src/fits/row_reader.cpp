#include "fits/row_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vv {

namespace {

std::uint64_t sizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)) : 0;
}

}  // namespace

std::size_t readAt(int fd, std::uint8_t* dst, std::size_t n, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, dst + got, n - got, static_cast<off_t>(offset + got));
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r == 0 || errno != EINTR) {
      break;
    }
  }
  return got;
}

ImageRows::ImageRows(const RowSpan& span) : span_(span), size_(sizeOf(span.fd)) {
  if (span.rows <= 0) return;
  if (span.rowBytes == 0) {  // nothing to read: every row is held
    whole_ = span.rows;
    return;
  }
  const std::uint64_t held = size_ > span.offset ? size_ - span.offset : 0;
  whole_ = static_cast<int>(
      std::min<std::uint64_t>(held / span.rowBytes, static_cast<std::uint64_t>(span.rows)));
  if (whole_ < span.rows) partBytes_ = static_cast<std::size_t>(held % span.rowBytes);
}

std::size_t ImageRows::heldBytes(int first, int count) const {
  if (count <= 0 || first >= whole_ + (partBytes_ > 0 ? 1 : 0)) return 0;
  const int full = std::clamp(whole_ - first, 0, count);
  return static_cast<std::size_t>(full) * span_.rowBytes + (full < count ? partBytes_ : 0);
}

std::size_t ImageRows::read(std::uint8_t* dst, int first, int count) const {
  const std::size_t wanted = heldBytes(first, count);
  if (wanted == 0) return 0;
  // 64-bit offsets: rows near 2^31.
  const std::size_t got = readAt(span_.fd, dst, wanted,
                                 span_.offset + static_cast<std::uint64_t>(first) * span_.rowBytes);
  if (got < wanted) short_.store(true, std::memory_order_relaxed);
  return got;
}

bool ImageRows::changed() const {
  return short_.load(std::memory_order_relaxed) || sizeOf(span_.fd) != size_;
}

}  // namespace vv
