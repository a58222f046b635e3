// The floor of a whole-process render: a program that only makes a picture of
// WIDTH x HEIGHT in memory and writes it as a 24-bit BMP file (temporary file
// and rename, as the viewer writes), through the viewer's own BMP writer.
//   write_bmp_floor WIDTH HEIGHT OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fits/bmp.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: write_bmp_floor WIDTH HEIGHT OUT\n", stderr);
    return 2;
  }
  vv::Raster picture = vv::Raster::forOverwrite(std::atoi(argv[1]), std::atoi(argv[2]));
  for (int y = 0; y < picture.height(); ++y) std::memset(picture.row(y), y & 0xFF, picture.width());
  const vv::Result written = vv::writeBmp(picture, argv[3]);
  if (!written) std::fprintf(stderr, "write_bmp_floor: %s\n", written.message.c_str());
  return written ? 0 : 1;
}
