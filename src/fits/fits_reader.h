// Buffered reading of a FITS file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace vv {

class ImageDisplay;

// Reads a file through a 16384-byte read-ahead buffer. Reads never fail
// loudly: a read at the end of the file stores the bytes that were still there
// and leaves the rest of the destination as it was.
// Only regular files are read (a FIFO or device would block or never end). A
// gzip file, or one whose primary HDU holds no image, is read as the one plain
// image that decodeToPlainImage makes of it (plain_image.h); every other file
// as it stands.
class FitsReader {
 public:
  static constexpr std::size_t kBufferSize = 16384;

  // Opens path for reading; nullptr when it cannot be opened, with *failure
  // (when given) set to the reason: kNotRegularFile, kNoImageInFile, or
  // kErrorLoadingFitsFile (missing, unreadable, or not decodable).
  static std::unique_ptr<FitsReader> open(const std::string& path, std::string* failure = nullptr);
  ~FitsReader();
  FitsReader(const FitsReader&) = delete;
  FitsReader& operator=(const FitsReader&) = delete;

  // Copies up to n bytes into dst; returns how many were stored (n unless the
  // file ended or a read error occurred).
  std::size_t read(void* dst, std::size_t n) {
    // Inline for what the buffer already holds (a header card, a sample row).
    if (end_ - begin_ >= n) {
      std::memcpy(dst, buffer_.get() + begin_, n);
      begin_ += n;
      return n;
    }
    return readThroughBuffer(dst, n);
  }

  // The file's descriptor, for reads of its own at given offsets (pread);
  // they leave this reader's position alone.
  int descriptor() const { return fd_; }
  // The offset in the file of the next byte read() hands out.
  std::uint64_t position() const { return fileOffset_ - (end_ - begin_); }
  // The file's length in bytes (of the decoded image for a decoded file).
  std::uint64_t size() const;
  // Whether the bytes are those of a decoded plain image, not the file's own.
  bool decoded() const { return decoded_; }

 private:
  FitsReader(int fd, bool decoded);
  std::size_t readThroughBuffer(void* dst, std::size_t n);
  int fd_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  std::uint64_t fileOffset_ = 0;  // bytes taken from the file so far
  bool decoded_ = false;
};

// Opens path for a load. On failure: beep and the reason FitsReader::open
// gives ("Error loading FITS file !" for a missing or unreadable file) at
// 30,30 through display; returns nullptr and changes nothing else.
std::unique_ptr<FitsReader> OpenFitsFile(const std::string& path, ImageDisplay& display);

// The load failure report: beep and text painted at 30,30.
void reportLoadFailure(ImageDisplay& display, const std::string& text);

inline constexpr const char* kErrorLoadingFitsFile = "Error loading FITS file !";
inline constexpr const char* kNotRegularFile = "Not a regular file !";
// A file that ends before the samples its header declares, or that shrank or
// grew while its rows were read.
inline constexpr const char* kShorterThanHeader = "The FITS file is shorter than its header says !";

}  // namespace vv
