// An output file that appears complete or not at all: written under a
// temporary name beside its target, renamed over the target when committed.
//
// The target is the file a path names: a symbolic link is followed to the
// file it points at (which is replaced, the link stays). An existing target
// must be a regular file that may be written: a special file (FIFO, device,
// socket), a folder or a read-only file (no write permission bit at all, or
// none for this user) is refused and stays as it was. The replacement keeps
// the replaced file's permission bits; a new file gets those the process's
// umask leaves of 0666.
//
// The temporary file is named "." NAME "." PID "-" 6 letters or digits
// ".vvpart", PID the writing process's; it holds an flock while it is being
// written. The first writer of a process in a folder removes the temporary
// files of this form there whose process is gone and which nobody holds
// locked (left behind by a run that was killed); those of live processes are
// left alone. After
// prepareProcess(), SIGTERM and SIGINT remove the temporary files being
// written before the process ends. commit() fsyncs the file before the rename
// and the folder after it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vv {

class AtomicFile {
 public:
  // Checks the target and creates the temporary file in its folder.
  explicit AtomicFile(const std::string& target);
  // Removes the temporary file unless commit() succeeded; the target stays as
  // it was.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False once anything failed (also the checks and the creation); error()
  // then holds the system's reason ("Permission denied" for a read-only
  // target, "Not a regular file" for a special one), and later writes do
  // nothing.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The system's error number of that reason (EINVAL for a special file);
  // 0 while ok().
  int errorCode() const { return errorCode_; }
  // The target exists and may not be replaced (read-only, no regular file);
  // nothing was created.
  bool targetRefused() const { return targetRefused_; }

  // Buffered; large blocks go straight to the file.
  bool write(const void* data, std::size_t n);
  bool writeZeros(std::size_t n);
  // Room for n bytes at the end of the buffered output, for the caller to
  // fill before the next call: the bytes go out without a copy of their own.
  // n must not exceed kBufferSize. nullptr once anything failed.
  unsigned char* append(std::size_t n);
  static constexpr std::size_t kBufferSize = std::size_t{1} << 16;
  // Flushes and sets aside the next n bytes of the file for writers that put
  // them in place themselves (pwrite on descriptor(), from any thread, or
  // writeAt); later writes go after them. The disk space for them is taken at
  // once where the file system can (fallocate), so a disk too full for them
  // fails here. Returns the offset of the first, or -1 once anything failed.
  off_t reserve(std::uint64_t n);
  // Puts n bytes at offset at, inside what is already written or reserved.
  bool writeAt(off_t at, const void* data, std::size_t n);
  int descriptor() const { return fd_; }
  // Marks the file failed with the system's error number err (0 counts as
  // EIO); the first reason stays.
  void fail(int err);
  // Flushes, fsyncs, closes and renames over the target, with the permission
  // bits of the file replaced, else those of a new file. Returns ok().
  bool commit();
  // The same with the given permission bits.
  bool commit(mode_t mode);

  // For main() before any thread starts: reads the umask once (it can only be
  // read by setting it) and lets SIGTERM and SIGINT remove the temporary
  // files being written (unless the signal is ignored or handled already).
  // Without it the umask is read from /proc/self/status, and a signal leaves
  // the temporary file to the next writer in its folder.
  static void prepareProcess();
  // Removes the temporary files that the writers of processes now gone left
  // in the folder of target (or of the file its symbolic link names).
  static void removeStaleTemporariesBeside(const std::string& target);

 private:
  bool flush();
  bool writeAll(const unsigned char* p, std::size_t n);
  void failWith(int err, const char* reason);

  std::string target_, temp_;
  int fd_ = -1;
  int slot_ = -1;  // in the table the signal handler reads
  bool committed_ = false;
  bool keepMode_ = false;
  bool targetRefused_ = false;
  mode_t replacedMode_ = 0;
  std::string error_;
  int errorCode_ = 0;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace vv
