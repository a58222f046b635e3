// Files read by name (a FITS file, the settings, the survey list and answer
// caches, a peer's lockfile or image) are opened only when they name a regular
// file: the open does not block (O_NONBLOCK, so a FIFO with no writer cannot
// hang the caller) and the check looks at what was opened, never at the name
// alone.
#pragma once

#include <cstddef>
#include <string>

namespace vv {

// Why a name gave no regular file.
struct FileRefusal {
  int error = 0;            // the system's error number when it could not be opened
  bool notRegular = false;  // opened, but a FIFO, a folder, a device...
  // "no file P", "P is not a regular file" or "cannot open P: <reason>".
  std::string text(const std::string& path) const;
};

// A descriptor (O_RDONLY, close-on-exec, blocking again for reads) of the
// regular file at path, or -1 with *refusal (when given) set.
int openRegularFile(const std::string& path, FileRefusal* refusal = nullptr);

// True when path is a regular file that can be opened for reading; false
// with *error set as FileRefusal::text says.
bool isReadableRegularFile(const std::string& path, std::string* error);

// Reads at most maxBytes of the regular file at path into *bytes; false with
// *error set as above, or "cannot read P: <reason>", and *refusal (when
// given) set when the file was refused (left clear for a failed read).
bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string* bytes,
                     std::string* error, FileRefusal* refusal = nullptr);

// The settings-sized files (veskavue.conf, surveys.conf, a cache's index):
// at most this many bytes are read of them.
inline constexpr std::size_t kMostSettingsBytes = std::size_t{16} << 20;

}  // namespace vv
