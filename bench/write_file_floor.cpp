// The floor of a whole-process 8-bit conversion: a program that only writes a
// file of BYTES bytes from memory (temporary file and rename).
//   write_file_floor BYTES OUT
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fits/atomic_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: write_file_floor BYTES OUT\n", stderr);
    return 2;
  }
  std::size_t left = std::strtoull(argv[1], nullptr, 10);
  std::vector<unsigned char> block(1 << 20, 0x5A);
  vv::AtomicFile file(argv[2]);
  while (left > 0 && file.ok()) {
    const std::size_t n = left < block.size() ? left : block.size();
    file.write(block.data(), n);
    left -= n;
  }
  file.commit();
  if (!file.ok()) std::fprintf(stderr, "write_file_floor: %s\n", file.error().c_str());
  return file.ok() ? 0 : 1;
}
