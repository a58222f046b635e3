// The tile parameters of a compressed image, checked before CFITSIO sees
// them: an fpack-like header passes, and each way of breaking it is refused
// by name.
#include "fits/tile_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fits_bytes.h"

namespace vv {
namespace {

using test::card;

// A 100 x 30 image in tiles of 100 x 10: 3 rows of 8-byte descriptors, each
// 16 heap bytes on from the last, in a heap of 48 bytes.
struct Tiles {
  std::vector<std::string> cards = {
      card("XTENSION= 'BINTABLE'"),           card("BITPIX  =                    8"),
      card("NAXIS   =                    2"), card("NAXIS1  =                    8"),
      card("NAXIS2  =                    3"), card("PCOUNT  =                   48"),
      card("GCOUNT  =                    1"), card("TFIELDS =                    1"),
      card("TTYPE1  = 'COMPRESSED_DATA'"),    card("TFORM1  = '1PB(16) '"),
      card("ZIMAGE  =                    T"), card("ZBITPIX =                   16"),
      card("ZNAXIS  =                    2"), card("ZNAXIS1 =                  100"),
      card("ZNAXIS2 =                   30"), card("ZTILE1  =                  100"),
      card("ZTILE2  =                   10"), card("ZCMPTYPE= 'RICE_1  '")};
  std::string data = std::string("\0\0\0\x10\0\0\0\0", 8) + std::string("\0\0\0\x10\0\0\0\x10", 8) +
                     std::string("\0\0\0\x10\0\0\0\x20", 8) + std::string(48, '\x55');
  void set(std::string keyword, const std::string& replacement) {
    keyword.resize(8, ' ');
    for (std::string& c : cards)
      if (c.compare(0, 8, keyword) == 0) c = card(replacement);
  }
  const char* refusal() const {
    const std::string h = test::header(cards);
    return tileCompressionRefusal(reinterpret_cast<const unsigned char*>(h.data()), h.size(),
                                  reinterpret_cast<const unsigned char*>(data.data()), data.size());
  }
};

TEST(TileHeader, SoundParametersPassAndEachFaultIsNamed) {
  EXPECT_EQ(Tiles().refusal(), nullptr);
  struct Case {
    const char* name;
    const char* keyword;
    const char* replacement;
    const char* refusal;
  } cases[] = {
      {"tile width 0 (a division by zero)", "ZTILE1", "ZTILE1  =                    0", "ZTILEn"},
      {"negative tile", "ZTILE2", "ZTILE2  =                   -3", "ZTILEn"},
      {"a tile of 2^40 pixels", "ZTILE1", "ZTILE1  =        1099511627776", "ZTILEn"},
      {"image axis 0", "ZNAXIS2", "ZNAXIS2 =                    0", "ZNAXISn"},
      {"axis count past 999", "ZNAXIS", "ZNAXIS  =                 1000", "ZNAXIS"},
      {"odd ZBITPIX", "ZBITPIX", "ZBITPIX =                    7", "ZBITPIX"},
      {"ZBITPIX 4.4E59", "ZBITPIX", "ZBITPIX =               4.4E59", "ZBITPIX"},
      {"unknown method", "ZCMPTYPE", "ZCMPTYPE= 'LZW_9   '", "ZCMPTYPE"},
      {"fewer rows than tiles", "NAXIS2", "NAXIS2  =                    2", "NAXIS2"},
      {"heap past the file", "PCOUNT", "PCOUNT  =                 4800", "data"},
      {"descriptor not a P or Q column", "TFORM1", "TFORM1  = '1JB     '", "TFORM1"},
  };
  for (const Case& c : cases) {
    Tiles t;
    t.set(c.keyword, c.replacement);
    const char* got = t.refusal();
    EXPECT_STREQ(got ? got : "(none)", c.refusal) << c.name;
  }
  Tiles past;  // the last tile's bytes run past the heap
  past.data[23] = '\x28';
  EXPECT_STREQ(past.refusal(), "descriptor");
  Tiles shortFile;
  shortFile.data.resize(20);
  EXPECT_STREQ(shortFile.refusal(), "data");
}

}  // namespace
}  // namespace vv
