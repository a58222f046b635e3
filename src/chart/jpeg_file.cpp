#include "chart/jpeg_file.h"

#include <turbojpeg.h>

#include <memory>

#include "fits/atomic_file.h"

namespace vv {
namespace {

constexpr int kHighestQuality = 95;

struct Compressor {
  tjhandle handle = tjInitCompress();
  ~Compressor() {
    if (handle) tjDestroy(handle);
  }
};

// The JPEG of the pixels at quality q; empty with error set on failure.
std::vector<unsigned char> encoded(const Compressor& c, const std::uint8_t* bgrx, int width,
                                   int height, std::size_t stride, int q, std::string& error) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int status = tjCompress2(c.handle, bgrx, width, static_cast<int>(stride), height, TJPF_BGRX,
                                 &out, &size, TJSAMP_420, q, TJFLAG_ACCURATEDCT);
  std::vector<unsigned char> bytes;
  if (status == 0 && out) bytes.assign(out, out + size);
  if (status != 0) error = std::string("the JPEG encoder: ") + tjGetErrorStr2(c.handle);
  tjFree(out);
  return bytes;
}

}  // namespace

JpegEncoded jpegWithin(const std::uint8_t* bgrx, int width, int height, std::size_t stride,
                       std::size_t maxBytes) {
  JpegEncoded result;
  const Compressor c;
  if (!c.handle) {
    result.error = "the JPEG encoder cannot start";
    return result;
  }
  auto at = [&](int q) { return encoded(c, bgrx, width, height, stride, q, result.error); };
  std::vector<unsigned char> best = at(kHighestQuality);
  if (best.empty()) return result;
  if (maxBytes == 0 || best.size() <= maxBytes) {
    result.bytes = std::move(best);
    result.quality = kHighestQuality;
    return result;
  }
  std::vector<unsigned char> lowest = at(kJpegLowestQuality);
  if (lowest.empty()) return result;
  if (lowest.size() > maxBytes) {
    result.error = "even JPEG quality " + std::to_string(kJpegLowestQuality) + " takes " +
                   std::to_string(lowest.size()) + " bytes, more than the limit of " +
                   std::to_string(maxBytes);
    return result;
  }
  // lo fits, hi does not.
  int lo = kJpegLowestQuality, hi = kHighestQuality;
  best = std::move(lowest);
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    std::vector<unsigned char> b = at(mid);
    if (b.empty()) return result;
    if (b.size() <= maxBytes) {
      lo = mid;
      best = std::move(b);
    } else {
      hi = mid;
    }
  }
  result.bytes = std::move(best);
  result.quality = lo;
  return result;
}

Result writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  AtomicFile file(path);
  if (file.ok()) file.write(bytes.data(), bytes.size());
  if (!file.commit()) return Result::failed(file.errorCode(), file.error());
  return Result::done();
}

}  // namespace vv
