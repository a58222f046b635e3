#include "fits/parallel_rows.h"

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

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;    // source bytes a block aims at
constexpr std::uint64_t kSmallest = std::uint64_t{8} << 20;  // fewer source bytes: one thread
// Helpers beside the calling thread; beyond a few, writing the file is the limit.
constexpr unsigned kMostHelpers = 3;

constexpr unsigned kMostRowThreads = 8;
std::atomic<unsigned> rowThreadsSet{0};

// pwrite all n bytes; 0 or the system's error number.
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
  return 0;
}

class Blocks {
 public:
  Blocks(const RowSpan& span, const RowScaler& scaler, int outFd, off_t outOffset)
      : span_(span),
        scaler_(scaler),
        outFd_(outFd),
        outOffset_(static_cast<std::uint64_t>(outOffset)),
        rowsPerBlock_(
            static_cast<std::int64_t>(std::max<std::size_t>(1, kBlockBytes / span.rowBytes))),
        blocks_((std::int64_t{span.rows} + rowsPerBlock_ - 1) / rowsPerBlock_) {}

  // Takes blocks until none is left or a write failed.
  void work() {
    std::vector<std::uint8_t> source, grey;
    try {
      source.resize(static_cast<std::size_t>(rowsPerBlock_) * span_.rowBytes);
      grey.resize(static_cast<std::size_t>(rowsPerBlock_) * static_cast<std::size_t>(span_.width));
    } catch (const std::bad_alloc&) {
      failWith(ENOMEM);  // no block may be left unwritten unnoticed
      return;
    }
    for (;;) {
      // 64-bit throughout: rows, blocks and offsets of a NAXIS2 near 2^31.
      const std::int64_t b = next_.fetch_add(1, std::memory_order_relaxed);
      if (b >= blocks_ || error_.load(std::memory_order_relaxed) != 0) return;
      const std::int64_t first = b * rowsPerBlock_;
      const std::int64_t rows = std::min<std::int64_t>(rowsPerBlock_, span_.rows - first);
      const std::size_t bytes = static_cast<std::size_t>(rows) * span_.rowBytes;
      const std::size_t got =
          readAt(span_.fd, source.data(), bytes,
                 span_.offset + static_cast<std::uint64_t>(first) * span_.rowBytes);
      // Only a file cut short while it is converted gets here short.
      if (got < bytes) std::memset(source.data() + got, 0, bytes - got);
      const std::size_t width = static_cast<std::size_t>(span_.width);
      for (std::int64_t r = 0; r < rows; ++r)
        scaler_.scaleRow(source.data() + static_cast<std::size_t>(r) * span_.rowBytes, span_.width,
                         grey.data() + static_cast<std::size_t>(r) * width);
      const int err = writeAt(outFd_, grey.data(), static_cast<std::size_t>(rows) * width,
                              outOffset_ + static_cast<std::uint64_t>(first) * width);
      if (err != 0) {
        failWith(err);
        return;
      }
    }
  }

  int error() const { return error_.load(); }

 private:
  void failWith(int err) {
    int none = 0;
    error_.compare_exchange_strong(none, err);
  }

  const RowSpan span_;
  const RowScaler& scaler_;
  const int outFd_;
  const std::uint64_t outOffset_;
  const std::int64_t rowsPerBlock_;
  const std::int64_t blocks_;
  std::atomic<std::int64_t> next_{0};
  std::atomic<int> error_{0};
};

}  // namespace

std::size_t readAt(int fd, std::uint8_t* dst, std::size_t n, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, dst + got, n - got, static_cast<off_t>(offset + got));
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r == 0 || errno != EINTR) {
      break;
    }
  }
  return got;
}

unsigned rowThreadsFor(std::uint64_t bytes) {
  if (const unsigned set = rowThreadsSet.load(std::memory_order_relaxed); set != 0) return set;
  const unsigned processors = std::thread::hardware_concurrency();
  if (bytes < kSmallest || processors < 2) return 1;
  return std::min(processors, kMostRowThreads);
}

void setRowThreads(unsigned n) { rowThreadsSet.store(n, std::memory_order_relaxed); }

void runRowBlocks(int rows, int rowsPerBlock, unsigned threads,
                  const std::function<void(unsigned thread, int first, int count)>& work) {
  if (rows <= 0) return;
  rowsPerBlock = std::max(rowsPerBlock, 1);
  const int blocks = static_cast<int>((std::int64_t{rows} + rowsPerBlock - 1) / rowsPerBlock);
  std::atomic<int> next{0};
  auto take = [&](unsigned thread) {
    for (int b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
      const int first = b * rowsPerBlock;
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

int scaleRowsInParallel(const RowSpan& span, const RowScaler& scaler, int outFd, off_t outOffset) {
  if (span.rows <= 0 || span.width <= 0 || span.rowBytes == 0) return 0;
  Blocks blocks(span, scaler, outFd, outOffset);
  const unsigned helpers = std::min(std::thread::hardware_concurrency() - 1, kMostHelpers);
  std::vector<std::thread> threads;
  try {
    for (unsigned k = 0; k < helpers; ++k) threads.emplace_back([&blocks] { blocks.work(); });
  } catch (const std::exception&) {  // no thread (system_error) or no memory for one
    // Fewer helpers, or none: the calling thread does what is left.
  }
  blocks.work();
  for (std::thread& t : threads) t.join();
  return blocks.error();
}

}  // namespace vv
