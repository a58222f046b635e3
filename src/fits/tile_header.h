// The checks a tile-compressed image passes before CFITSIO decodes it: its
// tile parameters against its header and the table and heap the file holds.
// CFITSIO trusts them (a tile size of 0 divides by zero, a descriptor past
// the heap is read from), so a file that breaks them is refused here.
#pragma once

#include <cstddef>

namespace vv {

// Why the tile-compressed image HDU cannot be decoded safely, or nullptr.
// header holds its cards (whole cards, up to END); data the bytes the file
// holds from the HDU's data on (the table, then its heap; fewer than the
// header declares when the file is short). Checked: ZBITPIX one of 8, 16,
// 32, 64, -32, -64; ZNAXIS 1 to 999 and each ZNAXISn at least 1; each ZTILEn
// (ZTILE1 = ZNAXIS1 and 1 for the others when missing) at least 1, a tile
// at most 2^31 - 1 pixels; ZCMPTYPE a known method; one table row a tile (NAXIS2); the
// table (NAXIS1 x NAXIS2) and its heap (PCOUNT) in the file; and, where the
// compressed tiles are the table's first column (as fpack writes them), each
// row's descriptor inside the heap.
const char* tileCompressionRefusal(const unsigned char* header, std::size_t headerBytes,
                                   const unsigned char* data, std::size_t dataBytes);

}  // namespace vv
