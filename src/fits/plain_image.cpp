#include "fits/plain_image.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fitsio.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/row_reader.h"
#include "fits/tile_header.h"

namespace vv {

namespace {

constexpr std::size_t kCard = 80, kBlock = 2880;

std::atomic<std::uint64_t> decodeLimitSet{0};  // 0: kDefaultDecodeMemoryLimit
std::atomic<long long> decodeDeadlineSet{0};   // [ms]; 0: kDecodeSeconds

// Room for what a decoding child maps and allocates beside the decoded bytes
// (the libraries, the compressed input's tiles, CFITSIO's buffers).
constexpr std::uint64_t kChildMargin = std::uint64_t{512} << 20;

std::size_t decodedLimit() { return static_cast<std::size_t>(decodeMemoryLimit()); }

std::uint64_t rounded(std::uint64_t n, std::uint64_t unit) { return (n + unit - 1) / unit * unit; }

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

// The bytes of a HDU (header and data, each padded to whole blocks) as the
// header at p (n bytes, up to and with its END card) declares them, or
// nullopt when it has no END card within n bytes. Random groups and tables
// count with PCOUNT and GCOUNT as the standard says.
std::optional<std::uint64_t> declaredHduBytes(const unsigned char* p, std::size_t n) {
  double bitpix = 0, naxis = 0, pcount = 0, gcount = 1;
  double axes[1000] = {};
  for (std::size_t at = 0; at + kCard <= n; at += kCard) {
    const char* card = reinterpret_cast<const char*>(p) + at;
    if (std::memcmp(card, "END     ", 8) == 0) {
      double samples = naxis > 0 ? 1 : 0;
      for (int k = 1; k <= static_cast<int>(std::min(naxis, 999.0)); ++k) samples *= axes[k];
      const double data = std::fabs(bitpix) / 8 * gcount * (pcount + samples);
      const double total =
          static_cast<double>(rounded(at + kCard, kBlock)) +
          static_cast<double>(
              rounded(static_cast<std::uint64_t>(std::min(std::max(data, 0.0), 1e18)), kBlock));
      return static_cast<std::uint64_t>(std::min(total, 1e18));
    }
    const double v = ReadCardNumber(card);
    const double value = std::isfinite(v) ? v : 0;
    if (std::memcmp(card, "BITPIX  =", 9) == 0) bitpix = value;
    if (std::memcmp(card, "NAXIS   =", 9) == 0) naxis = value;
    if (std::memcmp(card, "PCOUNT  =", 9) == 0) pcount = value;
    if (std::memcmp(card, "GCOUNT  =", 9) == 0) gcount = value;
    if (std::memcmp(card, "NAXIS", 5) == 0 && card[5] >= '1' && card[5] <= '9') {
      int k = 0;
      std::size_t c = 5;
      for (; c < 8 && card[c] >= '0' && card[c] <= '9'; ++c) k = k * 10 + (card[c] - '0');
      if (k < 1000 && (c == 8 || card[c] == ' ')) axes[k] = std::max(value, 0.0);
    }
  }
  return std::nullopt;
}

// Writes the n bytes to the file open on fd at its offset.
bool writeAllTo(int fd, const unsigned char* bytes, std::size_t n);

// Inflates the gzip members of the file open on fd, one after the other, into
// the memory file open on out, a chunk at a time: the inflated bytes are held
// once, in out. Refused (false) when the primary header inflated first
// declares more than limit bytes, or the bytes inflated pass limit, or the
// stream is damaged.
bool gunzipInto(int fd, int out, std::size_t limit) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::vector<unsigned char> in(kChunk), chunk(kChunk);
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
  std::uint64_t offset = 0, made = 0;
  bool good = true, checked = false, ended = false;
  std::vector<unsigned char> head;  // the primary header, until its END card is seen
  while (good && !ended) {
    if (z.avail_in == 0) {
      const std::size_t got = readAt(fd, in.data(), in.size(), offset);
      offset += got;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(got);
    }
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    const int r = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - z.avail_out;
    made += produced;
    if (made > limit) good = false;
    if (good && !checked && head.size() < kMaxHeaderCards * kCard) {
      head.insert(head.end(), chunk.data(),
                  chunk.data() + std::min(produced, kMaxHeaderCards * kCard - head.size()));
      if (const auto declared = declaredHduBytes(head.data(), head.size())) {
        checked = true;
        if (!primaryHoldsNoImage(head.data(), head.size()) && *declared > limit) good = false;
        std::vector<unsigned char>().swap(head);
      }
    }
    if (good && produced > 0) good = writeAllTo(out, chunk.data(), produced);
    if (!good) break;
    if (r == Z_STREAM_END) {
      if (z.avail_in == 0) {
        const std::size_t got = readAt(fd, in.data(), in.size(), offset);
        offset += got;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(got);
      }
      if (z.avail_in == 0)
        ended = true;
      else if (inflateReset(&z) != Z_OK)  // a further member follows
        good = false;
    } else if (r != Z_OK && !(r == Z_BUF_ERROR && z.avail_out == 0)) {
      good = false;
    } else if (r == Z_BUF_ERROR || (r == Z_OK && produced == 0 && z.avail_in == 0)) {
      // No progress and no more input: the stream ends inside a member.
      if (z.avail_in == 0 && readAt(fd, in.data(), 1, offset) == 0) good = false;
    }
  }
  inflateEnd(&z);
  return good;
}

// The first up to n inflated bytes of the gzip file open on fd; fewer when
// it inflates to fewer or is damaged there.
std::size_t gunzipStart(int fd, unsigned char* dst, std::size_t n) {
  unsigned char in[kBlock];
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return 0;
  z.next_out = dst;
  z.avail_out = static_cast<uInt>(n);
  std::uint64_t offset = 0;
  for (int r = Z_OK; r == Z_OK && z.avail_out > 0;) {
    const std::size_t got = readAt(fd, in, sizeof in, offset);
    if (got == 0) break;
    offset += got;
    z.next_in = in;
    z.avail_in = static_cast<uInt>(got);
    while (z.avail_in > 0 && z.avail_out > 0 && (r = inflate(&z, Z_NO_FLUSH)) == Z_OK) {
    }
  }
  const std::size_t made = n - z.avail_out;
  inflateEnd(&z);
  return made;
}

// The n bytes of the file open on fd mapped read-only, followed by zeros to a
// whole number of FITS blocks (CFITSIO reads a file by blocks, also its last
// one), or nullptr.
struct MappedBytes {
  unsigned char* bytes = nullptr;
  std::size_t size = 0;    // the bytes of the file
  std::size_t padded = 0;  // to whole blocks
  std::size_t mapped = 0;  // the mapping's length
  ~MappedBytes() {
    if (bytes != nullptr) ::munmap(bytes, mapped);
  }
};
bool mapPadded(int fd, std::size_t n, MappedBytes& m) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  m.size = n;
  m.padded = static_cast<std::size_t>(rounded(std::max<std::size_t>(n, 1), kBlock));
  m.mapped = static_cast<std::size_t>(rounded(m.padded, page));
  // Zeros for the whole length, the file's pages over their start.
  void* all = ::mmap(nullptr, m.mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (all == MAP_FAILED) return false;
  m.bytes = static_cast<unsigned char*>(all);
  if (n > 0 && ::mmap(all, n, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED)
    return false;
  return true;
}

// Writes the n bytes to the file open on fd at its offset.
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
  decltype(&ffgkys) readKeyText = nullptr;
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
    take(c.readKeyText, "ffgkys");
    return all ? &c : nullptr;
  }();
  return loaded;
}

// The decoded image's memory file as CFITSIO writes into it: mapped, and
// grown (through growBuffer) by growing the file and its mapping, so the
// decoded bytes are held once, in the file the caller reads. One per
// decoding child.
struct GrowingOutput {
  int fd = -1;
  void* base = nullptr;
  std::size_t size = 0;
  std::size_t limit = 0;
};
GrowingOutput output;

// The reallocation of a memory file of CFITSIO's own (not the output).
void* reallocBuffer(void* p, std::size_t n) { return std::realloc(p, n); }

void* growBuffer(void* p, std::size_t n) {
  if (p != output.base || n > output.limit || ::ftruncate(output.fd, static_cast<off_t>(n)) != 0)
    return nullptr;
  void* moved = ::mremap(output.base, output.size, n, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return nullptr;
  output.base = moved;
  output.size = n;
  return moved;
}

// The first image HDU with an axis of bytes, written as a primary HDU into the
// memory file open on target. False with *failure set when there is none or
// it cannot be decoded.
bool firstImageOf(const MappedBytes& bytes, int target, std::string* failure) {
  *failure = kErrorLoadingFitsFile;
  if (cfitsio() == nullptr) return false;
  const Cfitsio& c = *cfitsio();
  void* memory = bytes.bytes;
  std::size_t memorySize = bytes.padded;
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
    if (status == END_OF_FILE && static_cast<std::size_t>(lastEnd) >= bytes.size)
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
  // Tile parameters that CFITSIO would trust to a crash are refused first.
  if (c.isCompressedImage(in, &status)) {
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    c.hduAddresses(in, &headStart, &dataStart, &dataEnd, &status);
    const auto head = static_cast<std::size_t>(headStart),
               data = static_cast<std::size_t>(dataStart);
    if (status != 0 || head > data || data > bytes.size ||
        tileCompressionRefusal(bytes.bytes + head, data - head, bytes.bytes + data,
                               bytes.size - data) != nullptr) {
      status = 0;
      c.closeFile(in, &status);
      return false;
    }
  }
  // The decoded image goes straight into target, mapped and grown in place.
  output = GrowingOutput{target, nullptr, kBlock, decodedLimit() + kBlock * 64};
  if (::ftruncate(target, kBlock) != 0) return false;
  void* mapped = ::mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_SHARED, target, 0);
  if (mapped == MAP_FAILED) return false;
  output.base = mapped;
  void* out = mapped;
  std::size_t outSize = kBlock;
  fitsfile* plain = nullptr;
  bool written = false;
  // A compressed extension (ZTENSION) decompresses after an empty primary HDU
  // that fits_img_decompress writes before it: it is decompressed into a
  // memory file of its own first, and its image copied on as the primary HDU.
  const bool compressed = c.isCompressedImage(in, &status);
  char ztension[FLEN_VALUE] = "";
  int keyStatus = 0;
  fitsfile* unpacked = nullptr;
  std::size_t unpackedSize = kBlock;
  void* unpackedBytes = nullptr;
  if (compressed && c.readKeyText(in, "ZTENSION", ztension, nullptr, &keyStatus) == 0) {
    unpackedBytes = std::malloc(unpackedSize);
    int type = 0, axes = 0;
    if (unpackedBytes == nullptr || c.createMemfile(&unpacked, &unpackedBytes, &unpackedSize,
                                                    kBlock * 64, reallocBuffer, &status) != 0)
      status = status ? status : MEMORY_ALLOCATION;
    else if (c.decompressImage(in, unpacked, &status) == 0 &&
             c.moveToHdu(unpacked, 1, &type, &status) == 0 &&
             c.imageDimensions(unpacked, &axes, &status) == 0 && axes == 0)
      c.moveToHdu(unpacked, 2, &type, &status);
  }
  if (status == 0 &&
      c.createMemfile(&plain, &out, &outSize, kBlock * 64, growBuffer, &status) == 0) {
    if (unpacked)
      c.copyHdu(unpacked, plain, 0, &status);
    else if (compressed)
      c.decompressImage(in, plain, &status);
    else
      c.copyHdu(in, plain, 0, &status);
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    c.flushFile(plain, &status);
    c.moveToHdu(plain, 1, nullptr, &status);
    c.hduAddresses(plain, &headStart, &dataStart, &dataEnd, &status);
    int closing = 0;
    c.closeFile(plain, &closing);
    written = status == 0 && dataEnd > 0 && static_cast<std::size_t>(dataEnd) <= output.size &&
              ::ftruncate(target, dataEnd) == 0;
  }
  ::munmap(output.base, output.size);
  output = GrowingOutput{};
  if (unpacked) {
    int closing = 0;
    c.closeFile(unpacked, &closing);
  }
  std::free(unpackedBytes);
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
// A gzip file is inflated into target; when its primary HDU holds no image,
// target then holds the inflated file only until its first image is decoded
// into a memory file of its own, which takes target's place.
bool decodeFile(int fd, int target, std::string* failure) {
  unsigned char first[kBlock];
  const std::size_t got = readAt(fd, first, sizeof first, 0);
  int source = fd, inflated = -1;
  if (isGzip(first, got)) {
    // A plain image inflates straight into target; a file with extensions
    // into a memory file of its own, for its first image to be decoded from.
    const std::size_t start = gunzipStart(fd, first, sizeof first);
    if (!primaryHoldsNoImage(first, start)) return gunzipInto(fd, target, decodedLimit());
    inflated = ::memfd_create("veskavue-inflated", MFD_CLOEXEC);
    if (inflated < 0 || !gunzipInto(fd, inflated, decodedLimit())) {
      if (inflated >= 0) ::close(inflated);
      return false;
    }
    source = inflated;
  }
  struct stat st {};
  MappedBytes bytes;
  const bool made = ::fstat(source, &st) == 0 &&
                    mapPadded(source, static_cast<std::size_t>(st.st_size), bytes) &&
                    firstImageOf(bytes, target, failure);
  if (inflated >= 0) ::close(inflated);
  return made;
}

// The decoding child's address space: what it has mapped at its start, the
// decoded image, the input mapped, and a margin; a decoder that allocates
// beyond fails there instead of pushing the machine into its OOM killer. Not
// under the address sanitizer, whose shadow memory takes terabytes of
// address space.
void limitAddressSpace() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
  return;
#endif
#endif
  std::uint64_t mapped = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    unsigned long long pages = 0;
    if (std::fscanf(f, "%llu", &pages) == 1)
      mapped = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::fclose(f);
  }
  // The input is mapped too: at most a decoded image's worth (an inflated
  // file) or the file itself, which the limit's image cannot exceed much.
  const std::uint64_t room = mapped + 2 * decodeMemoryLimit() + kChildMargin;
  const struct rlimit limit { static_cast<rlim_t>(room), static_cast<rlim_t>(room) };
  ::setrlimit(RLIMIT_AS, &limit);
#endif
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
    limitAddressSpace();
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
  const long long setMs = decodeDeadlineSet.load(std::memory_order_relaxed);
  const auto deadline = std::chrono::steady_clock::now() +
                        (setMs > 0 ? std::chrono::milliseconds(setMs)
                                   : std::chrono::milliseconds(kDecodeSeconds * 1000));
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

std::uint64_t decodeMemoryLimit() {
  const std::uint64_t set = decodeLimitSet.load(std::memory_order_relaxed);
  const std::uint64_t chosen = set != 0 ? set : kDefaultDecodeMemoryLimit;
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return chosen;
  return std::min(chosen,
                  static_cast<std::uint64_t>(pages) / 4 * static_cast<std::uint64_t>(pageSize));
}

void setDecodeDeadline(std::chrono::milliseconds deadline) {
  decodeDeadlineSet.store(deadline.count(), std::memory_order_relaxed);
}

void setDecodeMemoryLimit(std::uint64_t bytes) {
  decodeLimitSet.store(bytes, std::memory_order_relaxed);
}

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
