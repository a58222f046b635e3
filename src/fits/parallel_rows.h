// Passes over the rows of a picture or a file on several threads: a runner
// that hands blocks of rows to the calling thread and a few helpers, reading
// and writing at an offset, and the 8-bit conversion's scaling, each block
// read with pread and written with pwrite in its place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "fits/row_reader.h"
#include "fits/sample_scaling.h"

namespace vv {

// The threads a pass over rows of `bytes` source bytes in all is worth: 1
// below 8 MB (threads do not pay there) or on one processor, else one a
// processor up to 8 (beyond that the memory is the limit). setRowThreads
// overrides it.
unsigned rowThreadsFor(std::uint64_t bytes);
// The same for a pass that does more work a byte than it reads (counting by
// value, where each sample is a write): one a processor, without the cap.
unsigned countingThreadsFor(std::uint64_t bytes);
// For tests and measurements: every later rowThreadsFor and
// countingThreadsFor answers n, whatever
// the size (0 gives the rule above back). Not for use while a pass runs.
void setRowThreads(unsigned n);

// Calls work(thread, first, count) for consecutive blocks of at most
// rowsPerBlock rows that together cover rows 0..rows-1, each block once, on
// the calling thread and up to threads - 1 helpers, which take the next block
// when done with one; returns when every block is done. thread is the index
// (0..threads-1) of the thread that runs the block, for state of its own. A
// helper the system cannot start is done without. work must not throw.
void runRowBlocks(int rows, int rowsPerBlock, unsigned threads,
                  const std::function<void(unsigned thread, int first, int count)>& work);

// Writes all n bytes at offset with pwrite, from any thread, and has the
// system start writing them to the disk (so a final fsync waits for the last
// ones only). Returns 0, or the system's error number (ENOSPC for a write that
// puts nothing).
int writeAt(int fd, const std::uint8_t* src, std::size_t n, std::uint64_t offset);

// Whether the rows are worth and fit for scaleRowsInParallel: enough of them
// for threads to pay, more than one processor, and a regular file that holds
// every row (a short file keeps the one-row-at-a-time reading and its rule
// for the rows past the end).
bool rowsSuitParallel(const RowSpan& span);

// Writes the width grey levels of each row, row after row, to the file open
// on outFd from byte outOffset on. Up to four threads (rowThreadsFor) take
// blocks of rows in turn through runRowBlocks, so reading, scaling and
// writing overlap; memory is a block of source and grey levels (about 1.5 MB)
// per thread, whatever the image size. Returns 0, or the system's error number of the first write
// that failed (the rest of the blocks are then left). Rows the file does not
// hold are scaled from zeros; a read that comes back short is noted in rows
// (rows.changed()), for the caller to refuse what was written.
int scaleRowsInParallel(const ImageRows& rows, const RowScaler& scaler, int outFd, off_t outOffset);

}  // namespace vv
