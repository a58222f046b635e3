// Reads a DS9 region file with the viewer's reader and saves it with its
// writer: region_file_copy IN OUT. Exit 1 with the reader's message on
// standard error when IN is refused.
#include <cstdio>

#include "viewer/region_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: region_file_copy IN OUT\n");
    return 2;
  }
  try {
    const vv::RegionFile file = vv::readDs9RegionFile(argv[1]);
    if (const vv::Result written = vv::writeDs9RegionFile(argv[2], file); !written) {
      std::fprintf(stderr, "%s\n", written.message.c_str());
      return 1;
    }
  } catch (const vv::RegionFileError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
