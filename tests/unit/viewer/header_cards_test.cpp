// "All header cards...": every card of the header as the reader hands it out,
// the decoded header of a gzip or extension file, and the search.
#include "viewer/header_cards.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fits/fits_reader.h"
#include "support/fits_bytes.h"
#include "support/temp_dir.h"

namespace vv {
namespace {

using test::card;
using test::fixedCard;

std::vector<std::string> cardsOf(const std::string& headerBytes) {
  std::vector<std::string> list;
  for (std::size_t i = 0; i + 80 <= headerBytes.size(); i += 80) {
    list.push_back(headerBytes.substr(i, 80));
    if (list.back().compare(0, 8, "END     ") == 0) break;
  }
  return list;
}

TEST(HeaderCards, EveryCardUpToEnd) {
  test::TempDir dir;
  // ENDTIME does not end the header here: the whole header is shown.
  const std::vector<std::string> extra = {card("ENDTIME = '23:59:59'"),
                                          card("COMMENT a comment with / a slash"), card("HISTORY"),
                                          fixedCard("EXPOSURE", 1800)};
  const std::string file = test::imageFile(16, 2, 2, {1, 2, 3, 4}, extra);
  const HeaderCards h = readHeaderCards(dir.write("m31.fit", file));
  EXPECT_EQ(h.failure, "");
  EXPECT_TRUE(h.ended);
  EXPECT_FALSE(h.decoded);
  EXPECT_EQ(h.cards, cardsOf(file));
  ASSERT_EQ(h.cards.size(), 10u);
  EXPECT_EQ(h.cards.back(), card("END"));
  EXPECT_EQ(headerCardsCountText(10, h), "10 of 10 cards");
  EXPECT_EQ(headerCardsCaption("/data/dss/m31.fit", h), "All header cards of m31.fit");

  // A header of more than one block.
  std::vector<std::string> many;
  for (int i = 0; i < 50; ++i) many.push_back(fixedCard("KEY" + std::to_string(i), i));
  const std::string big = test::imageFile(8, 1, 1, {7}, many);
  EXPECT_EQ(readHeaderCards(dir.write("big.fit", big)).cards, cardsOf(big));
}

TEST(HeaderCards, DamagedHeaders) {
  test::TempDir dir;
  // No END: every card the file holds, the last one cut short as it stands.
  const std::string noEnd =
      test::card("SIMPLE  =                    T") + card("BITPIX  =  8") + "NAXIS  =";
  HeaderCards h = readHeaderCards(dir.write("noend.fit", noEnd));
  EXPECT_EQ(h.failure, "");
  EXPECT_FALSE(h.ended);
  ASSERT_EQ(h.cards.size(), 3u);
  EXPECT_EQ(h.cards[2], "NAXIS  =");
  EXPECT_EQ(headerCardsCountText(1, h), "1 of 3 cards, no END card");

  // Bytes outside printable ASCII show as '?'.
  std::string odd = card("OBJECT  = 'M31'");
  odd[20] = '\0';
  odd[21] = '\t';
  odd[22] = '\xe9';
  h = readHeaderCards(
      dir.write("odd.fit", test::header({card("SIMPLE  =                    T"), odd})));
  ASSERT_EQ(h.cards.size(), 3u);
  EXPECT_EQ(h.cards[1].substr(0, 24), "OBJECT  = 'M31'     ??? ");

  h = readHeaderCards((dir.path() / "missing.fit").string());
  EXPECT_EQ(h.failure, kErrorLoadingFitsFile);
  EXPECT_TRUE(h.cards.empty());
  h = readHeaderCards(dir.path().string());
  EXPECT_EQ(h.failure, kNotRegularFile);
}

TEST(HeaderCards, DecodedFilesShowTheDecodedHeader) {
  test::TempDir dir;
  const std::string plain =
      test::imageFile(16, 3, 2, {1, 2, 3, 4, 5, 6}, {card("OBJECT  = 'M31     '")});
  const std::string plainPath = dir.write("plain.fits", plain);
  ASSERT_EQ(std::system(("gzip -k '" + plainPath + "'").c_str()), 0);
  const HeaderCards gz = readHeaderCards(plainPath + ".gz");
  EXPECT_EQ(gz.failure, "");
  EXPECT_TRUE(gz.decoded);
  EXPECT_EQ(gz.cards, cardsOf(plain));
  EXPECT_EQ(headerCardsCaption(plainPath + ".gz", gz),
            "All header cards of plain.fits.gz (decoded)");

  // An image behind an empty primary HDU: the extension's cards, XTENSION
  // made SIMPLE, not the primary's.
  const std::string primary = test::header({fixedCard("SIMPLE", "T"), fixedCard("BITPIX", 8),
                                            fixedCard("NAXIS", 0), fixedCard("EXTEND", "T")});
  const std::string extension =
      test::header({card("XTENSION= 'IMAGE   '"), fixedCard("BITPIX", 16), fixedCard("NAXIS", 2),
                    fixedCard("NAXIS1", 3), fixedCard("NAXIS2", 2), fixedCard("PCOUNT", 0),
                    fixedCard("GCOUNT", 1), card("OBJECT  = 'M31     '")}) +
      test::padToBlock(test::samples(16, {1, 2, 3, 4, 5, 6}), '\0');
  const HeaderCards ext = readHeaderCards(dir.write("ext.fits", primary + extension));
  EXPECT_EQ(ext.failure, "");
  EXPECT_TRUE(ext.decoded);
  ASSERT_FALSE(ext.cards.empty());
  EXPECT_EQ(ext.cards.front().substr(0, 8), "SIMPLE  ");
  EXPECT_TRUE(ext.ended);
  EXPECT_TRUE(cardsMatching(ext.cards, "XTENSION=").empty());
  EXPECT_EQ(cardsMatching(ext.cards, "NAXIS   =                    2").size(), 1u);
  EXPECT_EQ(cardsMatching(ext.cards, "'M31").size(), 1u);
}

TEST(HeaderCards, Search) {
  const std::vector<std::string> cards = {card("SIMPLE  =                    T"),
                                          card("DATE-OBS= '1953-10-02'"),
                                          card("PLTLABEL= 'E198    '           / plate label"),
                                          card("COMMENT Date of scan"), card("END")};
  struct Case {
    const char* filter;
    std::vector<std::size_t> shown;
  } cases[] = {
      {"", {0, 1, 2, 3, 4}}, {"   ", {0, 1, 2, 3, 4}}, {"date", {1, 3}},
      {"DATE-OBS", {1}},     {"  e198 ", {2}},         {"plate label", {2}},
      {"/ plate", {2}},      {"no such", {}},          {"=", {0, 1, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cardsMatching(cards, c.filter), c.shown) << '"' << c.filter << '"';
  HeaderCards one;
  one.cards = {card("END")};
  one.ended = true;
  EXPECT_EQ(headerCardsCountText(0, one), "0 of 1 card");
}

}  // namespace
}  // namespace vv
