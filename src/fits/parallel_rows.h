// Scaling the sample rows of a file to grey levels on several threads, each
// block of rows read with pread and written with pwrite in its place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "fits/sample_scaling.h"

namespace vv {

// Where the rows stand: `rows` rows of `width` samples, the first at byte
// `offset` of the file open on descriptor fd, one after the other.
struct RowSpan {
  int fd = -1;
  std::uint64_t offset = 0;
  int width = 0;
  int rows = 0;
  std::size_t rowBytes = 0;  // width x bytes per sample
};

// Whether the rows are worth and fit for scaleRowsInParallel: enough of them
// for threads to pay, more than one processor, and a regular file that holds
// every row (a short file keeps the one-row-at-a-time reading and its rule
// for the rows past the end).
bool rowsSuitParallel(const RowSpan& span);

// Writes the width grey levels of each row, row after row, to the file open
// on outFd from byte outOffset on. The calling thread and a few helpers take
// blocks of rows in turn, so reading, scaling and writing overlap; memory is a
// block of source and grey levels (about 1.5 MB) per thread, whatever the
// image size. Returns 0, or the system's error number of the first write that
// failed (the rest of the blocks are then left).
int scaleRowsInParallel(const RowSpan& span, const RowScaler& scaler, int outFd, off_t outOffset);

}  // namespace vv
