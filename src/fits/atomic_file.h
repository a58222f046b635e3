// An output file that appears complete or not at all: written under a
// temporary name beside its target, renamed over the target when committed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vv {

class AtomicFile {
 public:
  // Creates the temporary file "." + name + ".XXXXXX" in the target's folder.
  explicit AtomicFile(const std::string& target);
  // Removes the temporary file unless commit() succeeded; the target stays as
  // it was.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False once anything failed (also the creation); error() then holds the
  // system's reason, and later writes do nothing.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The system's error number of that reason; 0 while ok().
  int errorCode() const { return errorCode_; }

  // Buffered; large blocks go straight to the file.
  bool write(const void* data, std::size_t n);
  bool writeZeros(std::size_t n);
  // Room for n bytes at the end of the buffered output, for the caller to
  // fill before the next call: the bytes go out without a copy of their own.
  // n must not exceed kBufferSize. nullptr once anything failed.
  unsigned char* append(std::size_t n);
  static constexpr std::size_t kBufferSize = std::size_t{1} << 16;
  // Flushes and sets aside the next n bytes of the file for writers that put
  // them in place themselves (pwrite on descriptor(), from any thread); later
  // writes go after them. Returns the offset of the first, or -1 once anything
  // failed.
  off_t reserve(std::uint64_t n);
  int descriptor() const { return fd_; }
  // Marks the file failed with the system's error number err (0 counts as
  // EIO); the first reason stays.
  void fail(int err);
  // Flushes, closes and renames over the target (with the mode a new file gets
  // under the process's umask). Returns ok().
  bool commit();
  // The same with the given permission bits (e.g. those of the file replaced).
  bool commit(mode_t mode);

 private:
  bool flush();
  bool writeAll(const unsigned char* p, std::size_t n);

  std::string target_, temp_;
  int fd_ = -1;
  bool committed_ = false;
  std::string error_;
  int errorCode_ = 0;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace vv
