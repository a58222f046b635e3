// Files that the own FITS reader does not read as they stand, decoded through
// CFITSIO into one plain image that it does read.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vv {

// Whether the regular file open on fd needs decoding: it starts with the gzip
// signature, or its primary header (the first 2880 bytes) declares NAXIS = 0,
// so that its image, if any, stands in an extension (plain or tile-compressed:
// RICE, GZIP, HCOMPRESS, PLIO). Any other file is read as it stands. Reads with
// pread; the descriptor's offset is left alone.
bool needsPlainImage(int fd);

// The file open on fd as one plain FITS image, in an anonymous memory file:
// a gzip file is inflated (several members in a row too); a file whose
// primary HDU holds no image gives its first image extension with at least
// one axis, written as the primary HDU (the extension's cards, XTENSION
// turned into SIMPLE, tile compression undone), then its samples as stored.
// Returns the memory file's descriptor (read from offset 0, the caller closes
// it), or -1 with *failure set: kNoImageInFile when no HDU holds an image,
// kErrorLoadingFitsFile when the file cannot be read or decoded (a CFITSIO
// error, a lack of memory, a decoded image larger than decodeMemoryLimit(),
// or a decoder that crashed or worked for more than 60 s: the
// decoding runs in a child process, so a damaged file costs the load, never
// the caller's process). Calls from several threads are taken one at a time. The file
// decoded last stays decoded (one memory file, until another file is
// decoded): opening it again while it is unchanged (device, inode, size,
// modification and change times) hands out the same bytes without decoding.
int decodeToPlainImage(int fd, std::string* failure);

inline constexpr const char* kNoImageInFile = "No image in the FITS file !";

// The most a decoded image may take: the smaller of the limit set (2 GB
// unless setDecodeMemoryLimit set another) and a quarter of the machine's
// memory. A gzip file whose primary header declares more, or whose inflated
// bytes pass it, and a tile-compressed image whose header declares more, are
// refused before more than the limit is made; the decoded bytes are held once
// (in the memory file handed out), and the decoding child's address space is
// limited to twice the limit and a margin beside what it starts with.
std::uint64_t decodeMemoryLimit();
// 0 gives the default back.
void setDecodeMemoryLimit(std::uint64_t bytes);
// For tests: the time a decoding may take in place of 60 s (0 gives 60 s
// back); a decoding child still at work then is killed.
void setDecodeDeadline(std::chrono::milliseconds deadline);
inline constexpr std::uint64_t kDefaultDecodeMemoryLimit = std::uint64_t{2} << 30;

}  // namespace vv
