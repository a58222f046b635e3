#include "fits/parallel_rows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <thread>
#include <vector>

namespace vv {

namespace {

constexpr std::uint64_t kSmallest = std::uint64_t{8} << 20;  // fewer source bytes: one thread
// Threads of the 8-bit conversion; beyond a few, writing the file is the limit.
constexpr unsigned kMostWriters = 4;

constexpr unsigned kMostRowThreads = 8;
std::atomic<unsigned> rowThreadsSet{0};

}  // namespace

int writeAt(int fd, const std::uint8_t* src, std::size_t n, std::uint64_t offset) {
  std::size_t put = 0;
  while (put < n) {
    const ssize_t r = ::pwrite(fd, src + put, n - put, static_cast<off_t>(offset + put));
    if (r > 0) {
      put += static_cast<std::size_t>(r);
    } else if (r == 0) {
      return ENOSPC;
    } else if (errno != EINTR) {
      return errno != 0 ? errno : EIO;
    }
  }
  // The disk writes these pages from now on, beside the next blocks, instead
  // of all of them during the fsync at the end. Not for a pipe or a device.
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
  return 0;
}

unsigned rowThreadsFor(std::uint64_t bytes) {
  if (const unsigned set = rowThreadsSet.load(std::memory_order_relaxed); set != 0) return set;
  const unsigned processors = std::thread::hardware_concurrency();
  if (bytes < kSmallest || processors < 2) return 1;
  return std::min(processors, kMostRowThreads);
}

unsigned countingThreadsFor(std::uint64_t bytes) {
  const unsigned threads = rowThreadsFor(bytes);
  if (rowThreadsSet.load(std::memory_order_relaxed) != 0 || threads < 2) return threads;
  return std::max(threads, std::thread::hardware_concurrency());
}

void setRowThreads(unsigned n) { rowThreadsSet.store(n, std::memory_order_relaxed); }

void runRowBlocks(int rows, int rowsPerBlock, unsigned threads,
                  const std::function<void(unsigned thread, int first, int count)>& work) {
  if (rows <= 0) return;
  rowsPerBlock = std::max(rowsPerBlock, 1);
  // 64-bit: the threads take numbers past the last block before they stop.
  const std::int64_t blocks = (std::int64_t{rows} + rowsPerBlock - 1) / rowsPerBlock;
  std::atomic<std::int64_t> next{0};
  auto take = [&](unsigned thread) {
    for (std::int64_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
      const int first = static_cast<int>(b * rowsPerBlock);
      work(thread, first, std::min(rowsPerBlock, rows - first));
    }
  };
  const unsigned helpers =
      static_cast<unsigned>(std::min<std::int64_t>(std::max(threads, 1u) - 1, blocks - 1));
  std::vector<std::thread> started;
  try {
    started.reserve(helpers);
    for (unsigned k = 1; k <= helpers; ++k) started.emplace_back(take, k);
  } catch (const std::exception&) {  // no thread (system_error) or no memory for one
    // Fewer helpers, or none: the calling thread does what is left.
  }
  take(0);
  for (std::thread& t : started) t.join();
}

bool rowsSuitParallel(const RowSpan& span) {
  if (span.rows <= 0 || span.width <= 0 || span.rowBytes == 0) return false;
  const std::uint64_t total = static_cast<std::uint64_t>(span.rows) * span.rowBytes;
  if (total < kSmallest || std::thread::hardware_concurrency() < 2) return false;
  struct stat st {};
  return ::fstat(span.fd, &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<std::uint64_t>(st.st_size) >= span.offset + total;
}

int scaleRowsInParallel(const ImageRows& rows, const RowScaler& scaler, int outFd,
                        off_t outOffset) {
  const RowSpan& span = rows.span();
  if (span.rows <= 0 || span.width <= 0 || span.rowBytes == 0) return 0;
  const int perBlock = static_cast<int>(std::max<std::size_t>(1, kRowBlockBytes / span.rowBytes));
  const std::size_t width = static_cast<std::size_t>(span.width);
  const unsigned threads =
      std::min(rowThreadsFor(static_cast<std::uint64_t>(span.rows) * span.rowBytes), kMostWriters);
  // Each thread's source and grey levels of a block, made by the thread at its first block.
  struct Buffers {
    std::vector<std::uint8_t> source, grey;
  };
  std::vector<Buffers> buffers(threads);
  std::atomic<int> error{0};
  auto failWith = [&error](int err) {
    int none = 0;
    error.compare_exchange_strong(none, err);
  };
  runRowBlocks(span.rows, perBlock, threads, [&](unsigned thread, int first, int count) {
    if (error.load(std::memory_order_relaxed) != 0) return;  // the rest is left
    Buffers& b = buffers[thread];
    if (b.source.empty()) {
      try {
        b.source.resize(static_cast<std::size_t>(perBlock) * span.rowBytes);
        b.grey.resize(static_cast<std::size_t>(perBlock) * width);
      } catch (const std::bad_alloc&) {
        failWith(ENOMEM);  // no block may be left unwritten unnoticed
        return;
      }
    }
    const std::size_t bytes = static_cast<std::size_t>(count) * span.rowBytes;
    const std::size_t got = rows.read(b.source.data(), first, count);
    if (got < bytes) std::memset(b.source.data() + got, 0, bytes - got);
    for (int r = 0; r < count; ++r)
      scaler.scaleRow(b.source.data() + static_cast<std::size_t>(r) * span.rowBytes, span.width,
                      b.grey.data() + static_cast<std::size_t>(r) * width);
    const int err =
        writeAt(outFd, b.grey.data(), static_cast<std::size_t>(count) * width,
                static_cast<std::uint64_t>(outOffset) + static_cast<std::uint64_t>(first) * width);
    if (err != 0) failWith(err);
  });
  return error.load();
}

}  // namespace vv
