// Files that the own FITS reader does not read as they stand, decoded through
// CFITSIO into one plain image that it does read.
#pragma once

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
// error, a lack of memory, a decoded image larger than half the machine's
// memory, or a decoder that crashed or worked for more than 60 s: the
// decoding runs in a child process, so a damaged file costs the load, never
// the caller's process). Calls from several threads are taken one at a time. The file
// decoded last stays decoded (one memory file, until another file is
// decoded): opening it again while it is unchanged (device, inode, size,
// modification and change times) hands out the same bytes without decoding.
int decodeToPlainImage(int fd, std::string* failure);

inline constexpr const char* kNoImageInFile = "No image in the FITS file !";

}  // namespace vv
