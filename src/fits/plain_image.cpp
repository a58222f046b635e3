#include "fits/plain_image.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fitsio.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/row_reader.h"

namespace vv {

namespace {

constexpr std::size_t kCard = 80, kBlock = 2880;

// The most a decoded image may take in memory: half the machine's memory, so
// that a small file that inflates without end (a gzip or tile "bomb") is
// refused instead of exhausting it.
std::size_t decodedLimit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::size_t{1} << 32;
  return static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(pageSize);
}

bool isGzip(const unsigned char* p, std::size_t n) {
  return n >= 2 && p[0] == 0x1f && p[1] == 0x8b;
}

// Whether the first block's cards, up to END, hold "NAXIS   = 0".
bool primaryHoldsNoImage(const unsigned char* bytes, std::size_t n) {
  for (std::size_t at = 0; at + kCard <= n && at < kBlock; at += kCard) {
    const char* card = reinterpret_cast<const char*>(bytes) + at;
    if (std::memcmp(card, "END     ", 8) == 0) break;
    if (std::memcmp(card, "NAXIS   =", 9) == 0) return ReadCardNumber(card) == 0;
  }
  return false;
}

// The whole file; throws std::bad_alloc when memory runs out.
bool readWhole(int fd, std::vector<unsigned char>& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  return readAt(fd, bytes.data(), bytes.size(), 0) == bytes.size();
}

// Inflates gzip members one after the other; false on a damaged stream.
bool gunzip(const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
  z.next_in = const_cast<unsigned char*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());  // a larger file is refused below
  out.resize(std::max<std::size_t>(in.size() * 4, 1 << 16));
  std::size_t used = 0;
  bool good = in.size() <= UINT32_MAX;
  const std::size_t limit = decodedLimit();
  while (good) {
    if (used == out.size()) {
      if (out.size() >= limit) {
        good = false;
        break;
      }
      out.resize(std::min(out.size() * 2, limit));
    }
    const std::size_t room = std::min<std::size_t>(out.size() - used, UINT32_MAX);
    z.next_out = out.data() + used;
    z.avail_out = static_cast<uInt>(room);
    const int r = inflate(&z, Z_NO_FLUSH);
    used += room - z.avail_out;
    if (r == Z_STREAM_END) {
      if (z.avail_in == 0) break;
      if (inflateReset(&z) != Z_OK) good = false;  // a further member follows
    } else if (r != Z_OK && !(r == Z_BUF_ERROR && z.avail_out == 0)) {
      good = false;
    }
  }
  inflateEnd(&z);
  out.resize(used);
  return good;
}

// Writes the n bytes to the memory file open on fd.
bool writeAllTo(int fd, const unsigned char* bytes, std::size_t n) {
  std::size_t put = 0;
  while (put < n) {
    const ssize_t w = ::write(fd, bytes + put, n - put);
    if (w > 0)
      put += static_cast<std::size_t>(w);
    else if (w < 0 && errno == EINTR)
      continue;
    else
      return false;
  }
  return true;
}

// CFITSIO's entry points, from its library loaded when the first file needs
// it: every other start of the programs goes without it and the network
// libraries it brings.
struct Cfitsio {
  decltype(&ffomem) openMemfile = nullptr;
  decltype(&ffimem) createMemfile = nullptr;
  decltype(&ffflus) flushFile = nullptr;
  decltype(&ffclos) closeFile = nullptr;
  decltype(&ffghadll) hduAddresses = nullptr;
  decltype(&ffgiet) imageEquivalentType = nullptr;
  decltype(&ffgidm) imageDimensions = nullptr;
  decltype(&ffgiszll) imageSize = nullptr;
  decltype(&ffmahd) moveToHdu = nullptr;
  decltype(&ffcopy) copyHdu = nullptr;
  decltype(&fits_is_compressed_image) isCompressedImage = nullptr;
  decltype(&fits_img_decompress) decompressImage = nullptr;
};

// The entry points, or nullptr when the library or one of them is missing.
// Loaded once, in the calling process (before a decoding child is forked).
const Cfitsio* cfitsio() {
  static const Cfitsio* loaded = []() -> const Cfitsio* {
    void* library = ::dlopen(VV_CFITSIO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Cfitsio c;
    bool all = true;
    auto take = [&](auto& entry, const char* name) {
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(::dlsym(library, name));
      all = all && entry != nullptr;
    };
    take(c.openMemfile, "ffomem");
    take(c.createMemfile, "ffimem");
    take(c.flushFile, "ffflus");
    take(c.closeFile, "ffclos");
    take(c.hduAddresses, "ffghadll");
    take(c.imageEquivalentType, "ffgiet");
    take(c.imageDimensions, "ffgidm");
    take(c.imageSize, "ffgiszll");
    take(c.moveToHdu, "ffmahd");
    take(c.copyHdu, "ffcopy");
    take(c.isCompressedImage, "fits_is_compressed_image");
    take(c.decompressImage, "fits_img_decompress");
    return all ? &c : nullptr;
  }();
  return loaded;
}

// CFITSIO's memory files grow through this.
void* growBuffer(void* p, std::size_t n) { return std::realloc(p, n); }

// The first image HDU with an axis of bytes, written as a primary HDU into the
// memory file open on target. False with *failure set when there is none or
// it cannot be decoded.
bool firstImageOf(std::vector<unsigned char>& bytes, int target, std::string* failure) {
  *failure = kErrorLoadingFitsFile;
  if (cfitsio() == nullptr) return false;
  const Cfitsio& c = *cfitsio();
  void* memory = bytes.data();
  std::size_t memorySize = bytes.size();
  fitsfile* in = nullptr;
  int status = 0;
  if (c.openMemfile(&in, "image", READONLY, &memory, &memorySize, 0, nullptr, &status)) {
    return false;
  }
  bool found = false;
  LONGLONG lastEnd = 0;  // where the HDUs read so far end
  for (int hdu = 1; !found; ++hdu) {
    int type = 0;
    if (c.moveToHdu(in, hdu, &type, &status)) break;
    LONGLONG headStart = 0, dataStart = 0;
    c.hduAddresses(in, &headStart, &dataStart, &lastEnd, &status);
    int naxis = 0;
    found = type == IMAGE_HDU && c.imageDimensions(in, &naxis, &status) == 0 && naxis >= 1;
  }
  if (!found) {
    // Only a file that ends where its last whole HDU ends has no image; one
    // that ends inside an HDU is damaged.
    if (status == END_OF_FILE && static_cast<std::size_t>(lastEnd) >= bytes.size())
      *failure = kNoImageInFile;
    status = 0;
    c.closeFile(in, &status);
    return false;
  }
  status = 0;
  // The decoded samples must fit in memory: the declared size is checked
  // before anything is decoded.
  int bitpix = 0, naxis = 0;
  LONGLONG axes[9] = {};
  c.imageEquivalentType(in, &bitpix, &status);
  c.imageDimensions(in, &naxis, &status);
  c.imageSize(in, std::min(naxis, 9), axes, &status);
  double declared = std::abs(bitpix) / 8.0;
  for (int k = 0; k < std::min(naxis, 9); ++k) declared *= static_cast<double>(axes[k]);
  if (status != 0 || naxis > 9 || declared > static_cast<double>(decodedLimit())) {
    status = 0;
    c.closeFile(in, &status);
    return false;
  }
  std::size_t outSize = kBlock;
  void* out = std::malloc(outSize);
  fitsfile* plain = nullptr;
  bool written = false;
  if (out != nullptr &&
      c.createMemfile(&plain, &out, &outSize, kBlock * 64, growBuffer, &status) == 0) {
    if (c.isCompressedImage(in, &status))
      c.decompressImage(in, plain, &status);
    else
      c.copyHdu(in, plain, 0, &status);
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    c.flushFile(plain, &status);
    c.moveToHdu(plain, 1, nullptr, &status);
    c.hduAddresses(plain, &headStart, &dataStart, &dataEnd, &status);
    if (status == 0 && dataEnd > 0 && static_cast<std::size_t>(dataEnd) <= outSize)
      written =
          writeAllTo(target, static_cast<unsigned char*>(out), static_cast<std::size_t>(dataEnd));
    int closing = 0;
    c.closeFile(plain, &closing);
  }
  std::free(out);
  status = 0;
  c.closeFile(in, &status);
  return written;
}

std::mutex decoding;  // CFITSIO's memory drivers are process-wide

// The file decoded last, kept so that a load that follows (the histogram
// pass, every scroll event) does not decode it again. Guarded by decoding.
struct DecodedFile {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified{}, changed{};
  int fd = -1;  // the memory file; readers get duplicates (they read with pread)
  bool sameAs(const struct stat& st) const {
    return fd >= 0 && st.st_dev == device && st.st_ino == inode && st.st_size == size &&
           st.st_mtim.tv_sec == modified.tv_sec && st.st_mtim.tv_nsec == modified.tv_nsec &&
           st.st_ctim.tv_sec == changed.tv_sec && st.st_ctim.tv_nsec == changed.tv_nsec;
  }
};
DecodedFile lastDecoded;

// The decoding itself, into the memory file open on target.
bool decodeFile(int fd, int target, std::string* failure) {
  std::vector<unsigned char> bytes;
  if (!readWhole(fd, bytes)) return false;
  if (isGzip(bytes.data(), bytes.size())) {
    std::vector<unsigned char> inflated;
    if (!gunzip(bytes, inflated)) return false;
    bytes.swap(inflated);
  }
  if (!primaryHoldsNoImage(bytes.data(), bytes.size()))
    return writeAllTo(target, bytes.data(), bytes.size());
  return firstImageOf(bytes, target, failure);
}

// How a decoding child ends: its exit status.
constexpr int kDecoded = 0, kNoImage = 3, kUndecodable = 4;
// The longest a decoding may take [s]; a legitimate file of 100 million
// samples decodes in a few seconds.
constexpr int kDecodeSeconds = 60;

// decodeFile in a child process, so that a decoder that crashes or runs away
// on a damaged file costs the load, never the process: the child writes into
// the memory file (shared with it) and tells by its exit status how it went.
// Returns the memory file's descriptor, or -1 with *failure set.
int decodeInChild(int fd, std::string* failure) {
  const int target = ::memfd_create("veskavue-plain-image", MFD_CLOEXEC);
  if (target < 0) return -1;
  // The child holds the pipe's write end until it ends: its end is the
  // parent's wake-up.
  int ended[2];
  if (::pipe2(ended, O_CLOEXEC) != 0) {
    ::close(target);
    return -1;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(target);
    ::close(ended[0]);
    ::close(ended[1]);
    return -1;
  }
  if (child == 0) {
    ::close(ended[0]);
    std::string why;
    int status = kUndecodable;
    try {
      if (decodeFile(fd, target, &why))
        status = kDecoded;
      else if (why == kNoImageInFile)
        status = kNoImage;
    } catch (...) {
    }
    ::_exit(status);
  }
  ::close(ended[1]);
  pollfd end{ended[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDecodeSeconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int r = ::poll(&end, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (r >= 0 || errno != EINTR) break;
  }
  ::close(ended[0]);
  int ws = 0;
  pid_t done = ::waitpid(child, &ws, WNOHANG);
  if (done == 0) ::kill(child, SIGKILL);  // still at work when the time ran out
  while (done <= 0 && (done = ::waitpid(child, &ws, 0)) < 0 && errno == EINTR) {
  }
  if (done > 0 && WIFEXITED(ws) && WEXITSTATUS(ws) == kDecoded) return target;
  if (done > 0 && WIFEXITED(ws) && WEXITSTATUS(ws) == kNoImage) *failure = kNoImageInFile;
  ::close(target);
  return -1;
}
}  // namespace

bool needsPlainImage(int fd) {
  unsigned char block[kBlock];
  const std::size_t got = readAt(fd, block, sizeof block, 0);
  return isGzip(block, got) || primaryHoldsNoImage(block, got);
}

int decodeToPlainImage(int fd, std::string* failure) {
  *failure = kErrorLoadingFitsFile;
  try {
    std::lock_guard<std::mutex> lock(decoding);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    if (!lastDecoded.sameAs(st)) {
      if (lastDecoded.fd >= 0) ::close(lastDecoded.fd);
      lastDecoded = DecodedFile{};
      cfitsio();  // loaded here, so the child has it without a dlopen after fork
      const int decoded = decodeInChild(fd, failure);
      if (decoded < 0) return -1;
      lastDecoded = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, decoded};
    }
    const int copy = ::fcntl(lastDecoded.fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) failure->clear();
    return copy;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace vv
