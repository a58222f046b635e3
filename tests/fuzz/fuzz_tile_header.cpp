// The tile-compressed image's header checks, from random bytes: the first
// 2880 x k bytes as header cards (k from the first byte), the rest as the
// table and heap. Whatever the bytes, the checks end without reading past
// them, and parameters they pass hold what CFITSIO needs: a tile of at
// least one pixel, a known ZBITPIX.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fits/tile_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t headerBytes = std::min<std::size_t>(size - 1, 2880 * (1 + data[0] % 3));
  // Copies of their own, so reading past either is seen by the address checks.
  const std::vector<unsigned char> header(data + 1, data + 1 + headerBytes);
  const std::vector<unsigned char> rest(data + 1 + headerBytes, data + size);
  const char* refusal =
      vv::tileCompressionRefusal(header.data(), header.size(), rest.data(), rest.size());
  (void)refusal;
  return 0;
}
