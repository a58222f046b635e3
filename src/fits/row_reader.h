// Reading the rows of an image at their place in its file: one block size for
// the passes over rows, one pread loop, and the rows a file holds settled once,
// with every later read checked against them.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vv {

// Source bytes a block of rows aims at (the unit the threads of a pass take
// in turn), and bytes a thread reads at once (few enough to stay in the
// processor's cache while they are worked on).
inline constexpr std::size_t kRowBlockBytes = std::size_t{1} << 20;
inline constexpr std::size_t kRowReadBytes = std::size_t{1} << 18;

// Reads n bytes at offset with pread until they are in or the file ends;
// returns the bytes read (fewer at the end of the file or on an error).
std::size_t readAt(int fd, std::uint8_t* dst, std::size_t n, std::uint64_t offset);

// Where the rows stand: `rows` rows of `width` samples, the first at byte
// `offset` of the file open on descriptor fd, one after the other.
struct RowSpan {
  int fd = -1;
  std::uint64_t offset = 0;
  int width = 0;
  int rows = 0;
  std::size_t rowBytes = 0;  // width x bytes per sample
};

// The rows of a span as the file holds them when this is made: rows
// 0..whole()-1 in full, then partBytes() bytes of row whole() (0 when every
// row is held). Reads from any thread; a read that comes back shorter than
// what was settled (the file shrank since) is noted, and changed() tells it,
// as it tells a file whose size is no longer the settled one.
class ImageRows {
 public:
  explicit ImageRows(const RowSpan& span);
  ImageRows(const ImageRows&) = delete;
  ImageRows& operator=(const ImageRows&) = delete;

  const RowSpan& span() const { return span_; }
  int whole() const { return whole_; }
  std::size_t partBytes() const { return partBytes_; }
  // Rows first..first+count-1 into dst, rowBytes each; of row whole() only
  // the bytes held, and nothing of later rows. Returns the bytes read; fewer
  // than that is a file that shrank, and is noted.
  std::size_t read(std::uint8_t* dst, int first, int count) const;
  // The bytes rows first..first+count-1 take in the file as settled.
  std::size_t heldBytes(int first, int count) const;
  // Whether the file changed under the reading: a read came back short, or
  // its size now differs from the size when the rows were settled.
  bool changed() const;

 private:
  RowSpan span_;
  std::uint64_t size_ = 0;  // of the file when settled
  int whole_ = 0;
  std::size_t partBytes_ = 0;
  mutable std::atomic<bool> short_{false};
};

}  // namespace vv
